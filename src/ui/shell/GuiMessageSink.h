// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/MessageSink.h"
#include "results/ResultRecord.h"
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
// Posted when posters begin to wait for room: the receiver is to take messages now rather than
// at its next batching tick, or it idles while they wait.
QEvent::Type TakeNowEventType();

// One line for the log pane as it travels: a log entry, or the folder of a "Searching in" line.
struct LogMessage {
    qint16 worker = -1;
    std::unique_ptr<LogEntry> entry;   // WM_LOG_ENTRY
    std::unique_ptr<QString> folder;   // WM_LOG_SEARCHING_IN
    QString line;                      // the message as shown when made by the poster, else empty
    quint64 sequence = 0;              // the order of posting among all log messages
};

struct FoundMessage {
    qint16 worker = -1;
    const ResultRecord* record = nullptr;  // the engine's; valid until its next Start
};

// The desktop program's end of the road from the search run's threads. Every call queues its
// message and returns at once; an event of the message's number is posted to the receiver only
// when none of that number is already waiting, so a flood of a million records costs the event
// loop a handful of events, and the receiver takes the queued messages in batches. No call
// ever waits for the user-interface thread, nor that thread for the posters: each posting
// thread appends to a queue of its own (one of kShards, by thread), so posters never contend
// with each other and the receiver meets at most the one append in progress on a queue. With
// one shared queue, 8 threads flooding it on 2 cores kept its lock so busy that the window
// waited up to 200 ms for it. Log lines carry a sequence number and are handed over in posting
// order, with none missing before them; found records keep each poster's order.
//
// A "Searching in" line's text is made here, on the posting thread, before the lock: the
// window's thread, which shows everything the engines find, only stores it. (A found file's
// size and dates are formatted only when its row is on screen.)
//
// A flood is held back at the source: while more than kBacklogHigh messages wait for a window
// that is taking them, a poster other than the window's own thread waits (at most kRoomWaitMs a
// message) until the window has taken the backlog down to kBacklogLow. Without that, eight threads finding files
// faster than any window can show them kept both processors busy and the window's thread
// waiting for its turn for half a second at a time, and the queues grew without bound. The
// wait is bounded, and posters do not wait at all for a window that has taken nothing for
// kTakerIdleMs (closing, busy, or itself waiting for a Stop): it would only slow them. A
// poster about to wait tells the receiver so (TakeNowEventType(), once until its next take): a
// receiver that collects messages on a slow tick would otherwise sit out the tick while the
// posters sit waiting for it.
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

    // Messages queued so far, oldest first, at most max of them (max < 0: all). Records come in
    // each poster's order; log lines in posting order, with none missing before them (a line
    // not queued yet holds back the lines after it until a later call). Without wait, what a
    // poster is appending to at that moment is left for a later call: the receiver never waits.
    // While messages are left over after a call, none posted wakes the receiver: it is to come
    // back for them by itself.
    std::vector<FoundMessage> takeFound(qsizetype max = -1, bool wait = true);
    std::vector<LogMessage> takeLog(qsizetype max = -1, bool wait = true);
    // Drops everything queued and every log line posted so far that is still on its way (the
    // records and lines of the run that Start replaces).
    void dropQueued();
    // The engines whose status changed since the last call (each once).
    std::vector<const SearchEngine*> takeStatus();
    // Stop Search commands posted since the last call.
    int takeStopCommands();
    bool hasFound() const;
    bool hasLog() const;

    // Null detaches: later messages are dropped (their payloads freed), as for a closed window.
    void setReceiver(QObject* receiver);

    static constexpr int kShards = 16;
    static constexpr qsizetype kBacklogHigh = 32768;
    static constexpr qsizetype kBacklogLow = kBacklogHigh / 2;
    static constexpr int kRoomWaitMs = 20;
    static constexpr int kTakerIdleMs = 100;
    static constexpr std::size_t kChunk = 512;  // messages per block of a queue
    static constexpr std::size_t kSpareBlocks = 8;  // empty blocks kept per queue and side
    static constexpr qsizetype kAccountEvery = 64;

private:
    // A queue in blocks of kChunk messages: the posters fill the last block, the receiver takes
    // whole blocks. Blocks stay small enough for the allocator's free lists, so a flood costs
    // no page faults, and no message is moved again on the way.
    // Emptied blocks travel back to the posters (spare), so that a flood reuses a few dozen
    // blocks instead of allocating one per kChunk messages on the posters and freeing it on the
    // receiver's thread: the allocator's work for that, across threads, cost more than the
    // queuing itself.
    template <typename T>
    struct Blocks {
        std::deque<std::vector<T>> blocks;
        std::size_t front = 0;  // messages of the first block already handed over
        std::vector<std::vector<T>> spare;  // empty blocks with their capacity
        bool empty() const { return blocks.empty(); }
    };
    // One posting thread's queues (threads share a shard only beyond kShards of them).
    struct alignas(64) Shard {
        std::mutex mutex;
        // Guarded by mutex.
        Blocks<FoundMessage> found;
        Blocks<LogMessage> log;
        // How many messages they hold, readable without the lock.
        std::atomic<qsizetype> foundCount{0};
        std::atomic<qsizetype> logCount{0};
        // Queued here and not yet counted into backlog_ (guarded by mutex): posters add to the
        // one shared count only every kAccountEvery messages, because eight of them adding to
        // it for each message spent most of their posting time waiting for its cache line.
        qsizetype unaccounted = 0;
    };
    Shard& shardOfThisThread();
    // Posts an event of type unless one is waiting; with a shard's or mutex_'s lock held, so
    // that setReceiver(nullptr) cannot pass a post to a receiver going away.
    void wake(QObject* receiver, QEvent::Type type, std::atomic<bool>* pending);
    void clearQueues();
    // Queues a log line in this thread's shard with the next sequence number, and wakes the
    // receiver with type.
    void queueLog(LogMessage message, QEvent::Type type);
    // Called by a poster with its shard's lock held, after queuing: whether the shard's
    // messages were counted into backlog_ now (then the poster checks for room).
    bool account(Shard& shard);
    // Called by a poster after queuing: waits while the window has too much to take.
    void waitForRoom();
    // Called by the receiver after messages left the backlog.
    void leftBacklog(qsizetype n);

    std::atomic<QObject*> receiver_;
    std::array<Shard, kShards> shards_;
    std::atomic<quint64> nextSequence_{0};  // of the next log line posted
    std::atomic<bool> foundPending_{false};
    std::atomic<bool> logPending_{false};
    std::atomic<bool> statusPending_{false};
    std::atomic<bool> takeNowPending_{false};
    // Messages posted and neither handed over nor dropped yet, and the posters waiting for room.
    std::atomic<qsizetype> backlog_{0};
    std::atomic<int> roomWaiters_{0};
    std::atomic<qint64> lastTakeMs_{-1};  // steady clock, when the receiver last took messages
    std::mutex roomMutex_;
    std::condition_variable room_;

    // The receiver's side, per shard: taken from the shards, not yet handed over (its thread only).
    std::array<Blocks<FoundMessage>, kShards> stagedFound_;
    std::array<Blocks<LogMessage>, kShards> stagedLog_;
    qsizetype stagedFoundCount_ = 0;
    qsizetype stagedLogCount_ = 0;
    int nextFoundShard_ = 0;      // where the next takeFound starts, so that no shard waits long
    quint64 handedSequence_ = 0;  // lines below this one have been handed over or dropped

    mutable std::mutex mutex_;
    // Guarded by mutex_.
    std::vector<const SearchEngine*> status_;
    int stopCommands_ = 0;
};

}  // namespace fendrake
