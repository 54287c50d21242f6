// SPDX-License-Identifier: MIT
#include "cli/ResultLineFormat.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdint>

#include "shell/LocaleTimeText.h"

namespace fendrake {

namespace {

// Turns one ResultRecord into the lines the command-line search prints: seven report values, a
// tab-separated line built from them with control characters masked, and a compact JSON object.
// The tab line reuses ResultReportValues, so its columns keep the report order. The JSON line adds
// fields of its own beside the locale-formatted times: the full path, times in ISO 8601 UTC and
// inArchive. IsoUtc renders seconds since the epoch in Qt's ISO date form, in UTC.
QString IsoUtc(qint64 t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate); }

}  // namespace

QStringList ResultReportValues(const ResultRecord& record, const Locale& locale) {
    return {record.name,
            record.location,
            QString::number(record.size),
            record.typeName,
            FormatLocaleDateTime(record.created, locale),
            FormatLocaleDateTime(record.changed, locale),
            AttributeLetters(record)};
}

QString WithoutControlCharacters(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // Each UTF-16 unit is tested alone: C0 controls and DEL through the C1 range become '?',
        // so a name "a\tb" prints as "a?b". Surrogate halves (U+D800 and up) pass untouched.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) c = QLatin1Char('?');
    }
    return text;
}

QString ResultTabLine(const ResultRecord& record, const Locale& locale) {
    QStringList values = ResultReportValues(record, locale);
    for (QString& value : values) value = WithoutControlCharacters(std::move(value));
    return values.join(QLatin1Char('\t'));
}

QByteArray ResultJsonLine(const ResultRecord& record, const Locale& locale) {
    QJsonObject object;
    object.insert(QStringLiteral("name"), record.name);
    object.insert(QStringLiteral("location"), record.location);
    object.insert(QStringLiteral("path"), record.fullPath());
    // The value is cast to qint64, so a size above INT64_MAX is clamped first instead of turning
    // negative.
    object.insert(QStringLiteral("size"), qint64(std::min<quint64>(record.size, quint64(INT64_MAX))));
    object.insert(QStringLiteral("type"), record.typeName);
    object.insert(QStringLiteral("created"), IsoUtc(record.created));
    object.insert(QStringLiteral("changed"), IsoUtc(record.changed));
    object.insert(QStringLiteral("createdText"), FormatLocaleDateTime(record.created, locale));
    object.insert(QStringLiteral("changedText"), FormatLocaleDateTime(record.changed, locale));
    object.insert(QStringLiteral("attributes"), AttributeLetters(record));
    object.insert(QStringLiteral("inArchive"), record.inArchive);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace fendrake
