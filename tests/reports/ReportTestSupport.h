// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "engine/MessageSink.h"
#include "platform/LocaleFixed.h"
#include "shell/LogEntry.h"

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace fendrake::testing {

// 5 December 2026 in UTC: the search end, and the created and changed times of the samples.
constexpr qint64 kEnd = 1796478301;      // 13:45:01
constexpr qint64 kCreated = 1796477822;  // 13:37:02
constexpr qint64 kChanged = 1796478010;  // 13:40:10

// UTC and a day.month.year locale for every date text of a test.
inline void UseFixedClockTexts()
{
    setenv("TZ", "UTC0", 1);
    tzset();
    SetCurrentLocale(std::make_shared<LocaleFixed>(LocaleFixed::english("dd.MM.yyyy", "HH:mm:ss")));
}

inline QByteArray Utf16Le(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

inline QByteArray WithBom(const QString& text) { return QByteArray("\xFF\xFE", 2) + Utf16Le(text); }

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Keeps the log entries posted to it; other messages are not expected.
class CollectingSink : public MessageSink {
public:
    void postResultFound(qint16, const ResultRecord*) override { ++others; }
    void postSearchingIn(qint16, std::unique_ptr<QString>) override { ++others; }
    void postSearchStatus(const SearchEngine*) override { ++others; }
    void postLogEntry(std::unique_ptr<LogEntry> entry) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(*entry);
    }
    void postStopSearch() override { ++others; }

    QStringList texts() const
    {
        QStringList out;
        for (const LogEntry& e : entries)
            out << e.text;
        return out;
    }

    std::mutex mutex;
    std::vector<LogEntry> entries;
    int others = 0;
};

}  // namespace fendrake::testing
