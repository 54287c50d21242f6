// SPDX-License-Identifier: MIT
#include "cli/CoverageText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdint>

namespace fendrake {

namespace {

struct KindWords {
    const char* one;
    const char* many;
};

// In the order of CoverageKind.
constexpr KindWords kKindWords[kCoverageKindCount] = {
    {"host offline", "hosts offline"},
    {"host without SMB", "hosts without SMB"},
    {"login failed", "logins failed"},
    {"share list not read", "share lists not read"},
    {"host not reached", "hosts not reached"},
    {"share denied", "shares denied"},
    {"share skipped by rule", "shares skipped by rule"},
    {"folder not listed", "folders not listed"},
    {"file unreadable", "files unreadable"},
    {"archive not opened", "archives not opened"},
    {"archive member not tested", "archive members not tested"},
};

QString Counted(quint64 n, const char* one, const char* many) {
    return GroupedNumber(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

qint64 JsonNumber(quint64 n) { return qint64(std::min<quint64>(n, quint64(INT64_MAX))); }

QJsonObject TotalsObject(const CoverageLedger::Totals& t) {
    QJsonObject totals;
    totals.insert(QStringLiteral("hosts"), JsonNumber(t.hosts));
    totals.insert(QStringLiteral("hostsOnline"), JsonNumber(t.hostsOnline));
    totals.insert(QStringLiteral("hostsListed"), JsonNumber(t.hostsListed));
    totals.insert(QStringLiteral("sharesSearched"), JsonNumber(t.sharesSearched));
    totals.insert(QStringLiteral("foldersListed"), JsonNumber(t.foldersListed));
    totals.insert(QStringLiteral("filesTested"), JsonNumber(t.filesTested));
    totals.insert(QStringLiteral("bytesRead"), JsonNumber(t.bytesRead));
    totals.insert(QStringLiteral("archivesTested"), JsonNumber(t.archivesTested));
    totals.insert(QStringLiteral("membersTested"), JsonNumber(t.membersTested));
    QJsonObject notSearched;
    for (std::size_t i = 0; i < kCoverageKindCount; ++i)
        notSearched.insert(QLatin1String(CoverageKindName(CoverageKind(i))), JsonNumber(t.notSearched[i]));
    totals.insert(QStringLiteral("notSearched"), notSearched);
    totals.insert(QStringLiteral("entriesDropped"), JsonNumber(t.entriesDropped));
    return totals;
}

QJsonObject EntryObject(const CoverageEntry& e) {
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QLatin1String(CoverageKindName(e.kind)));
    o.insert(QStringLiteral("where"), e.where);
    o.insert(QStringLiteral("reason"), e.reason);
    o.insert(QStringLiteral("error"), e.error);
    return o;
}

}  // namespace

QString GroupedNumber(quint64 n) {
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return digits;
}

QString ByteSizeText(quint64 bytes) {
    if (bytes < 1024) return Counted(bytes, "byte", "bytes");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString CoverageSummaryLine(const CoverageLedger::Totals& t) {
    QString line = QStringLiteral("Searched %1, %2, %3, %4 read; not searched: ")
                       .arg(Counted(t.hostsListed, "host", "hosts"), Counted(t.sharesSearched, "share", "shares"),
                            Counted(t.foldersListed, "folder", "folders"), ByteSizeText(t.bytesRead));
    QStringList parts;
    for (std::size_t i = 0; i < kCoverageKindCount; ++i) {
        if (t.notSearched[i] != 0) parts << Counted(t.notSearched[i], kKindWords[i].one, kKindWords[i].many);
    }
    return line + (parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", ")));
}

QByteArray CoverageJsonObject(const CoverageLedger& ledger) {
    QJsonObject coverage = TotalsObject(ledger.totals());
    QJsonArray entries;
    for (const CoverageEntry& e : ledger.entries()) entries.append(EntryObject(e));
    coverage.insert(QStringLiteral("entries"), entries);
    coverage.insert(QStringLiteral("partial"), ledger.partial());
    QJsonObject root;
    root.insert(QStringLiteral("coverage"), coverage);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

ReportCoverage ReportCoverageOf(const CoverageLedger& ledger) {
    const CoverageLedger::Totals totals = ledger.totals();
    ReportCoverage coverage;
    if (std::all_of(totals.notSearched.begin(), totals.notSearched.end(), [](quint64 n) { return n == 0; })) return coverage;
    coverage.summary = CoverageSummaryLine(totals);
    if (totals.entriesDropped != 0)
        coverage.summary += QStringLiteral(" (the first %1 are listed)").arg(GroupedNumber(CoverageLedger::kMaxEntries));
    for (const CoverageEntry& e : ledger.entries())
        coverage.rows.push_back({e.where, QLatin1String(kKindWords[std::size_t(e.kind)].one), e.reason});
    return coverage;
}

QByteArray CoverageJsonLines(const CoverageLedger& ledger) {
    QByteArray out;
    for (const CoverageEntry& e : ledger.entries()) out += QJsonDocument(EntryObject(e)).toJson(QJsonDocument::Compact) + '\n';
    QJsonObject totals = TotalsObject(ledger.totals());
    totals.insert(QStringLiteral("partial"), ledger.partial());
    QJsonObject last;
    last.insert(QStringLiteral("totals"), totals);
    out += QJsonDocument(last).toJson(QJsonDocument::Compact) + '\n';
    return out;
}

}  // namespace fendrake
