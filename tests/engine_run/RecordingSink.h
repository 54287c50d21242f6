// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/MessageSink.h"
#include "shell/LogEntry.h"

namespace fendrake::testing {

// Keeps every posted message, in order.
class RecordingSink : public MessageSink {
public:
    // One posted call: number is the WM_ constant it maps to, slot is -1 for calls that carry
    // none, and entry is filled only for log entries.
    struct Message {
        int number = 0;
        qint16 slot = -1;
        QString text;  // log text or folder
        LogEntry entry;
    };

    void postResultFound(qint16 slot, const ResultRecord*) override { add({WM_RESULT_FOUND, slot, {}, {}}); }
    void postSearchingIn(qint16 slot, std::unique_ptr<QString> path) override {
        // The path is copied out before the unique_ptr frees it.
        add({WM_LOG_SEARCHING_IN, slot, *path, {}});
    }
    void postSearchStatus(const SearchEngine*) override { add({WM_SEARCH_STATUS, -1, {}, {}}); }
    void postLogEntry(std::unique_ptr<LogEntry> entry) override { add({WM_LOG_ENTRY, -1, entry->text, *entry}); }
    // A stop request is recorded under WM_COMMAND, the number the tests wait on at the end of a
    // run.
    void postStopSearch() override { add({WM_COMMAND, -1, {}, {}}); }

    // Returns a copy taken under the lock, so callers can walk it while other threads keep
    // posting.
    QList<Message> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    QStringList logTexts() {
        QStringList texts;
        for (const Message& m : messages())
            if (m.number == WM_LOG_ENTRY) texts << m.text;
        return texts;
    }
    // The log lines that name host (for per-host order).
    QStringList linesOf(const QString& host) {
        QStringList texts;
        for (const QString& t : logTexts())
            if (t.contains(host + QLatin1Char('.')) || t.contains(host + QLatin1Char(' ')) || t.contains(host + QLatin1Char(':')))
                texts << t;
        return texts;
    }
    int count(int number) {
        int n = 0;
        for (const Message& m : messages()) n += m.number == number ? 1 : 0;
        return n;
    }
    // Waits until a message of that number has arrived n times.
    bool waitFor(int number, int n = 1, int timeoutMs = 15000) {
        std::unique_lock lock(mutex_);
        // The predicate counts under the lock and is checked again on every notify and spurious
        // wakeup; false means the timeout passed first.
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            int seen = 0;
            for (const Message& m : messages_) seen += m.number == number ? 1 : 0;
            return seen >= n;
        });
    }

private:
    void add(Message m) {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(m));
        // notify_all, so every waiter checks its own number and count again.
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    QList<Message> messages_;
};

}  // namespace fendrake::testing
