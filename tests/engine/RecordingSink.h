// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

#include "engine/MessageSink.h"
#include "results/ResultRecord.h"
#include "shell/LogEntry.h"

namespace fendrake::test {

// Keeps every posted message in order, for tests to look at afterwards.
class RecordingSink final : public MessageSink {
public:
    // number holds the WM_ constant of the post, slot is -1 for log entries, record is set only
    // for results, and text holds the result's name, the path or the log text.
    struct Message {
        int number = 0;
        qint16 slot = 0;
        const ResultRecord* record = nullptr;
        QString text;
    };

    // Only the pointer is kept, so the record must outlive any use of messages().
    void postResultFound(qint16 slot, const ResultRecord* record) override {
        add({WM_RESULT_FOUND, slot, record, record->name});
    }
    // Ownership of the path ends here; only a copy of its text is kept.
    void postSearchingIn(qint16 slot, std::unique_ptr<QString> path) override {
        add({WM_LOG_SEARCHING_IN, slot, nullptr, *path});
    }
    void postSearchStatus(const SearchEngine*) override { add({WM_SEARCH_STATUS, 0, nullptr, {}}); }
    void postLogEntry(std::unique_ptr<LogEntry> entry) override { add({WM_LOG_ENTRY, -1, nullptr, entry->text}); }
    void postStopSearch() override { add({WM_COMMAND, 0, nullptr, {}}); }

    // Returns a copy taken under the lock, so a test can walk it while other threads still post.
    std::vector<Message> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Texts of one kind of message in the order they were posted, such as texts(WM_LOG_ENTRY).
    QStringList texts(int number) const {
        QStringList out;
        for (const Message& m : messages())
            if (m.number == number)
                out.append(m.text);
        return out;
    }

private:
    void add(Message m) {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(m));
    }

    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
};

}  // namespace fendrake::test
