// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <mutex>

#include "engine/MessageSink.h"
#include "shell/LogEntry.h"

namespace fendrake {

// The main window of the command-line tool: a queue from the engine's threads to the main
// thread, which sleeps in poll() on wakeFd() and takes the messages with take().
// Thread safety: the post* calls are safe from any thread; take() belongs to one thread.
class CliSink : public MessageSink {
public:
    struct Message {
        int number = 0;    // WM_RESULT_FOUND, WM_LOG_SEARCHING_IN, WM_SEARCH_STATUS, WM_LOG_ENTRY, WM_COMMAND
        qint16 slot = -1;  // worker number; -1 for none
        const ResultRecord* record = nullptr;  // WM_RESULT_FOUND: owned by the engine
        QString text;                          // the folder of WM_LOG_SEARCHING_IN
        LogEntry entry;                        // WM_LOG_ENTRY
    };

    CliSink();
    ~CliSink() override;
    CliSink(const CliSink&) = delete;
    CliSink& operator=(const CliSink&) = delete;

    void postResultFound(qint16 slot, const ResultRecord* record) override;
    void postSearchingIn(qint16 slot, std::unique_ptr<QString> path) override;
    void postSearchStatus(const SearchEngine* engine) override;
    void postLogEntry(std::unique_ptr<LogEntry> entry) override;
    void postStopSearch() override;

    // Readable while messages wait (an eventfd).
    int wakeFd() const { return wakeFd_; }
    // Every waiting message, oldest first; clears the wake-up.
    std::deque<Message> take();

private:
    void add(Message message);

    const int wakeFd_;
    std::mutex mutex_;
    std::deque<Message> queue_;  // guarded by mutex_
};

}  // namespace fendrake
