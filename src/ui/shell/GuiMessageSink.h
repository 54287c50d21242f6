// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/MessageSink.h"
#include "shell/LogEntry.h"

class QObject;

namespace fendrake {

// The event types the main window receives; they are the message numbers of the search run
// (all inside Qt's user event range).
inline constexpr QEvent::Type kResultFoundEvent = QEvent::Type(WM_RESULT_FOUND);
inline constexpr QEvent::Type kSearchingInEvent = QEvent::Type(WM_LOG_SEARCHING_IN);
inline constexpr QEvent::Type kSearchStatusEvent = QEvent::Type(WM_SEARCH_STATUS);
inline constexpr QEvent::Type kResultsCompleteEvent = QEvent::Type(1479);
inline constexpr QEvent::Type kLogEntryEvent = QEvent::Type(WM_LOG_ENTRY);
// The Stop Search command as the search thread posts it (WM_COMMAND carrying ID_STOP_SEARCH);
// the command id is the event type because WM_COMMAND itself is below Qt's user range.
inline constexpr QEvent::Type kStopSearchEvent = QEvent::Type(ID_STOP_SEARCH);

// One line for the log pane as it travels: a log entry, or the folder of a "Searching in" line.
struct LogMessage {
    qint16 worker = -1;
    std::unique_ptr<LogEntry> entry;   // WM_LOG_ENTRY
    std::unique_ptr<QString> folder;   // WM_LOG_SEARCHING_IN
};

struct FoundMessage {
    qint16 worker = -1;
    const ResultRecord* record = nullptr;  // the engine's; valid until its next Start
};

// The desktop program's end of the road from the search run's threads. Every call queues its
// message and returns at once; an event of the message's number is posted to the receiver only
// when none of that number is already waiting, so a flood of a million records costs the event
// loop a handful of events, and the receiver takes the queued messages in batches. No call
// ever waits for the user-interface thread (the queue's lock is held only to append or swap).
//
// Ownership: heap payloads (entries, folders) belong to the queue from the call on and to the
// receiver once taken; a found record stays the engine's.
// Thread safety: the post* calls are safe from any thread; take* and setReceiver are called on
// the receiver's thread.
class GuiMessageSink : public MessageSink {
public:
    explicit GuiMessageSink(QObject* receiver);
    ~GuiMessageSink() override;

    void postResultFound(qint16 slot, const ResultRecord* record) override;
    void postSearchingIn(qint16 slot, std::unique_ptr<QString> path) override;
    void postSearchStatus(const SearchEngine* engine) override;
    void postLogEntry(std::unique_ptr<LogEntry> entry) override;
    void postStopSearch() override;

    // Messages queued so far, oldest first, at most max of them (max < 0: all).
    std::vector<FoundMessage> takeFound(qsizetype max = -1);
    std::vector<LogMessage> takeLog(qsizetype max = -1);
    // The engines whose status changed since the last call (each once).
    std::vector<const SearchEngine*> takeStatus();
    // Stop Search commands posted since the last call.
    int takeStopCommands();
    bool hasFound() const;
    bool hasLog() const;

    // Null detaches: later messages are dropped (their payloads freed), as for a closed window.
    void setReceiver(QObject* receiver);

private:
    void wake(QEvent::Type type, bool* pending);  // with mutex_ held

    mutable std::mutex mutex_;
    // State below is guarded by mutex_.
    QObject* receiver_;
    std::vector<FoundMessage> found_;
    std::vector<LogMessage> log_;
    std::vector<const SearchEngine*> status_;
    int stopCommands_ = 0;
    bool foundPending_ = false;
    bool logPending_ = false;
    bool statusPending_ = false;
};

}  // namespace fendrake
