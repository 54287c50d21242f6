// SPDX-License-Identifier: MIT
#include "ui/shell/GuiMessageSink.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>

#include "shell/LogLine.h"

namespace fendrake {

namespace {

template <typename Queue, typename T>
void Push(Queue& queue, T&& message) {
    if (queue.blocks.empty() || queue.blocks.back().size() == GuiMessageSink::kChunk) {
        if (!queue.spare.empty()) {
            queue.blocks.push_back(std::move(queue.spare.back()));
            queue.spare.pop_back();
        } else {
            queue.blocks.emplace_back();
            queue.blocks.back().reserve(GuiMessageSink::kChunk);
        }
    }
    queue.blocks.back().push_back(std::forward<T>(message));
}

// Keeps a block the receiver has emptied for a poster to fill again, up to a few per shard.
template <typename Queue, typename Block>
void Recycle(Queue& staged, Block&& block) {
    if (staged.spare.size() >= GuiMessageSink::kSpareBlocks) return;
    block.clear();
    staged.spare.push_back(std::move(block));
}

// Moves a shard's blocks to the receiver's side of it. The receiver never waits for the lock:
// a poster in a tight loop takes it again before a woken waiter runs, which kept the window
// waiting for a second in a flood. The lock is free most of the time (a poster formats its
// texts outside it), so a few tries nearly always get it; when they do not, the shard waits
// for the next call (false). With wait, the lock is waited for.
template <typename Queue>
bool Pull(std::mutex& mutex, Queue& from, std::atomic<qsizetype>& count, bool wait, Queue& to, qsizetype& toCount,
          qsizetype& unaccounted, std::atomic<qsizetype>& backlog) {
    if (count.load(std::memory_order_acquire) == 0) return true;
    std::unique_lock lock(mutex, std::try_to_lock);
    for (int tries = 1; !wait && !lock.owns_lock() && tries < 4; ++tries) {
        std::this_thread::yield();
        lock.try_lock();
    }
    if (wait && !lock.owns_lock()) lock.lock();
    if (!lock.owns_lock()) return false;
    // Messages taken are counted into the backlog before the taker counts them out.
    if (unaccounted != 0) backlog.fetch_add(std::exchange(unaccounted, 0), std::memory_order_relaxed);
    toCount += count.exchange(0, std::memory_order_relaxed);
    for (auto& block : from.blocks) to.blocks.push_back(std::move(block));
    from.blocks.clear();
    while (!to.spare.empty() && from.spare.size() < GuiMessageSink::kSpareBlocks) {
        from.spare.push_back(std::move(to.spare.back()));
        to.spare.pop_back();
    }
    return true;
}

qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <typename Queue>
const auto& Head(const Queue& queue) {
    return queue.blocks.front()[queue.front];
}

template <typename Queue>
void PopHead(Queue& queue) {
    if (++queue.front == queue.blocks.front().size()) {
        Recycle(queue, std::move(queue.blocks.front()));
        queue.blocks.pop_front();
        queue.front = 0;
    }
}

}  // namespace

QEvent::Type TakeNowEventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

GuiMessageSink::GuiMessageSink(QObject* receiver) : receiver_(receiver) {}

GuiMessageSink::~GuiMessageSink() = default;

GuiMessageSink::Shard& GuiMessageSink::shardOfThisThread() {
    // Threads are numbered in the order they first post; a run's threads come one after the
    // other, so they spread over the shards.
    static std::atomic<unsigned> threads{0};
    thread_local const unsigned number = threads.fetch_add(1, std::memory_order_relaxed);
    return shards_[number % kShards];
}

void GuiMessageSink::wake(QObject* receiver, QEvent::Type type, std::atomic<bool>* pending) {
    // Read first: in a flood the flag is nearly always set, and writing it for every message
    // made all posters fight over its cache line.
    if (pending && (pending->load(std::memory_order_relaxed) || pending->exchange(true, std::memory_order_acq_rel))) return;
    // postEvent takes its own lock and never waits for the receiving thread.
    QCoreApplication::postEvent(receiver, new QEvent(type));
}

bool GuiMessageSink::account(Shard& shard) {
    if (++shard.unaccounted < kAccountEvery) return false;
    backlog_.fetch_add(std::exchange(shard.unaccounted, 0), std::memory_order_relaxed);
    return true;
}

void GuiMessageSink::waitForRoom() {
    if (backlog_.load(std::memory_order_relaxed) <= kBacklogHigh) return;
    const qint64 lastTake = lastTakeMs_.load(std::memory_order_relaxed);
    if (lastTake < 0 || NowMs() - lastTake > kTakerIdleMs) return;
    QObject* receiver = receiver_.load(std::memory_order_acquire);
    // The window's own thread never waits for itself.
    if (!receiver || receiver->thread() == QThread::currentThread()) return;
    std::unique_lock lock(roomMutex_);
    // Posted under roomMutex_, which setReceiver(nullptr) takes after clearing the receiver, so
    // that no event goes to a receiver going away.
    if (QObject* current = receiver_.load(std::memory_order_acquire);
        current && !takeNowPending_.exchange(true, std::memory_order_acq_rel))
        QCoreApplication::postEvent(current, new QEvent(TakeNowEventType()));
    roomWaiters_.fetch_add(1, std::memory_order_relaxed);
    room_.wait_for(lock, std::chrono::milliseconds(kRoomWaitMs), [this] {
        return backlog_.load(std::memory_order_relaxed) <= kBacklogLow || !receiver_.load(std::memory_order_acquire);
    });
    roomWaiters_.fetch_sub(1, std::memory_order_relaxed);
}

void GuiMessageSink::leftBacklog(qsizetype n) {
    if (n == 0) return;
    const qsizetype left = backlog_.fetch_sub(n, std::memory_order_relaxed) - n;
    if (left <= kBacklogLow && roomWaiters_.load(std::memory_order_relaxed) != 0) {
        std::lock_guard lock(roomMutex_);
        room_.notify_all();
    }
}

void GuiMessageSink::postResultFound(qint16 slot, const ResultRecord* record) {
    if (!record) return;
    Shard& shard = shardOfThisThread();
    bool accounted = false;
    {
        std::lock_guard lock(shard.mutex);
        QObject* receiver = receiver_.load(std::memory_order_acquire);
        if (!receiver) return;
        Push(shard.found, FoundMessage{slot, record});
        shard.foundCount.fetch_add(1, std::memory_order_release);
        accounted = account(shard);
        wake(receiver, kResultFoundEvent, &foundPending_);
    }
    if (accounted) waitForRoom();
}

void GuiMessageSink::postSearchingIn(qint16 slot, std::unique_ptr<QString> path) {
    if (!path) return;
    QString line = SearchingInLineText(slot, *path);
    queueLog(LogMessage{slot, nullptr, std::move(path), std::move(line), 0}, kSearchingInEvent);
}

void GuiMessageSink::queueLog(LogMessage message, QEvent::Type type) {
    Shard& shard = shardOfThisThread();
    bool accounted = false;
    {
        std::lock_guard lock(shard.mutex);
        QObject* receiver = receiver_.load(std::memory_order_acquire);
        if (!receiver) return;
        // Numbered under the shard's lock: a shard's lines are in sequence order, and a number is
        // given only to a line that is queued (a number never queued would hold back all after it).
        message.sequence = nextSequence_.fetch_add(1, std::memory_order_relaxed);
        Push(shard.log, std::move(message));
        shard.logCount.fetch_add(1, std::memory_order_release);
        accounted = account(shard);
        wake(receiver, type, &logPending_);
    }
    if (accounted) waitForRoom();
}

void GuiMessageSink::postSearchStatus(const SearchEngine* engine) {
    if (!engine) return;  // a status message without an engine changes nothing
    std::lock_guard lock(mutex_);
    QObject* receiver = receiver_.load(std::memory_order_acquire);
    if (!receiver) return;
    if (std::find(status_.begin(), status_.end(), engine) == status_.end()) status_.push_back(engine);
    wake(receiver, kSearchStatusEvent, &statusPending_);
}

void GuiMessageSink::postLogEntry(std::unique_ptr<LogEntry> entry) {
    if (!entry) return;
    queueLog(LogMessage{-1, std::move(entry), nullptr, {}, 0}, kLogEntryEvent);
}

void GuiMessageSink::postStopSearch() {
    std::lock_guard lock(mutex_);
    QObject* receiver = receiver_.load(std::memory_order_acquire);
    if (!receiver) return;
    ++stopCommands_;
    wake(receiver, kStopSearchEvent, nullptr);
}

std::vector<FoundMessage> GuiMessageSink::takeFound(qsizetype max, bool wait) {
    // Cleared before the queues are read: a record queued after this wakes the receiver again.
    foundPending_.store(false, std::memory_order_release);
    takeNowPending_.store(false, std::memory_order_release);
    lastTakeMs_.store(NowMs(), std::memory_order_relaxed);
    for (int i = 0; i < kShards; ++i)
        Pull(shards_[i].mutex, shards_[i].found, shards_[i].foundCount, wait, stagedFound_[i], stagedFoundCount_,
             shards_[i].unaccounted, backlog_);
    const qsizetype count = max < 0 ? stagedFoundCount_ : std::min(max, stagedFoundCount_);
    std::vector<FoundMessage> out;
    out.reserve(std::size_t(count));
    // Shard by shard, each in its poster's order, starting one further each call.
    for (int visited = 0; visited < kShards && qsizetype(out.size()) < count; ++visited) {
        Blocks<FoundMessage>& queue = stagedFound_[(nextFoundShard_ + visited) % kShards];
        while (!queue.empty() && qsizetype(out.size()) < count) {
            std::vector<FoundMessage>& block = queue.blocks.front();
            const std::size_t n = std::min(block.size() - queue.front, std::size_t(count) - out.size());
            std::move(block.begin() + std::ptrdiff_t(queue.front), block.begin() + std::ptrdiff_t(queue.front + n),
                      std::back_inserter(out));
            queue.front += n;
            if (queue.front == block.size()) {
                Recycle(queue, std::move(block));
                queue.blocks.pop_front();
                queue.front = 0;
            }
        }
    }
    nextFoundShard_ = (nextFoundShard_ + 1) % kShards;
    stagedFoundCount_ -= qsizetype(out.size());
    // With records left over the receiver comes back by itself: no poster needs to post an
    // event (postEvent's lock, held by a poster the scheduler has set aside, kept the window
    // waiting in a flood).
    if (stagedFoundCount_ != 0) foundPending_.store(true, std::memory_order_release);
    leftBacklog(qsizetype(out.size()));
    return out;
}

std::vector<LogMessage> GuiMessageSink::takeLog(qsizetype max, bool wait) {
    logPending_.store(false, std::memory_order_release);
    takeNowPending_.store(false, std::memory_order_release);
    lastTakeMs_.store(NowMs(), std::memory_order_relaxed);
    for (int i = 0; i < kShards; ++i)
        Pull(shards_[i].mutex, shards_[i].log, shards_[i].logCount, wait, stagedLog_[i], stagedLogCount_,
             shards_[i].unaccounted, backlog_);
    std::vector<LogMessage> out;
    if (stagedLogCount_ == 0) return out;
    qsizetype popped = 0;
    out.reserve(std::size_t(max < 0 ? stagedLogCount_ : std::min(max, stagedLogCount_)));
    // Each shard's lines are in sequence order: the next line is the least head. Lines
    // numbered below the handed mark were dropped at Start; the rest go out up to the first
    // number not here yet (its poster is still appending it, or it arrived in a shard after
    // that shard was read): it and the lines after it come with a later call.
    while (max < 0 || qsizetype(out.size()) < max) {
        Blocks<LogMessage>* least = nullptr;
        for (Blocks<LogMessage>& queue : stagedLog_)
            if (!queue.empty() && (!least || Head(queue).sequence < Head(*least).sequence)) least = &queue;
        if (!least) break;
        const quint64 sequence = Head(*least).sequence;
        if (sequence > handedSequence_) break;
        if (sequence == handedSequence_) {
            out.push_back(std::move(least->blocks.front()[least->front]));
            ++handedSequence_;
        }
        PopHead(*least);
        --stagedLogCount_;
        ++popped;
    }
    if (stagedLogCount_ != 0) logPending_.store(true, std::memory_order_release);
    leftBacklog(popped);
    return out;
}

std::vector<const SearchEngine*> GuiMessageSink::takeStatus() {
    std::lock_guard lock(mutex_);
    std::vector<const SearchEngine*> out;
    out.swap(status_);
    statusPending_.store(false, std::memory_order_release);
    return out;
}

int GuiMessageSink::takeStopCommands() {
    std::lock_guard lock(mutex_);
    return std::exchange(stopCommands_, 0);
}

bool GuiMessageSink::hasFound() const {
    if (stagedFoundCount_ != 0) return true;
    return std::any_of(shards_.begin(), shards_.end(),
                       [](const Shard& s) { return s.foundCount.load(std::memory_order_acquire) != 0; });
}

bool GuiMessageSink::hasLog() const {
    if (stagedLogCount_ != 0) return true;
    return std::any_of(shards_.begin(), shards_.end(),
                       [](const Shard& s) { return s.logCount.load(std::memory_order_acquire) != 0; });
}

void GuiMessageSink::clearQueues() {
    qsizetype cleared = stagedFoundCount_ + stagedLogCount_;
    for (Shard& shard : shards_) {
        Blocks<FoundMessage> found;
        Blocks<LogMessage> log;
        {
            std::lock_guard lock(shard.mutex);
            std::swap(found, shard.found);
            std::swap(log, shard.log);
            backlog_.fetch_add(std::exchange(shard.unaccounted, 0), std::memory_order_relaxed);
            cleared += shard.foundCount.exchange(0, std::memory_order_relaxed);
            cleared += shard.logCount.exchange(0, std::memory_order_relaxed);
        }
        // The payloads are freed here, outside the lock.
    }
    for (auto& queue : stagedFound_) queue = {};
    for (auto& queue : stagedLog_) queue = {};
    stagedFoundCount_ = stagedLogCount_ = 0;
    // Nothing is left over: the next message wakes the receiver.
    foundPending_.store(false, std::memory_order_release);
    logPending_.store(false, std::memory_order_release);
    // Every number given so far is queued no more or will be dropped as it arrives; read after
    // the queues were emptied, so that no number below it can be left waiting for.
    handedSequence_ = nextSequence_.load(std::memory_order_acquire);
    leftBacklog(cleared);
}

void GuiMessageSink::dropQueued() { clearQueues(); }

void GuiMessageSink::setReceiver(QObject* receiver) {
    receiver_.store(receiver, std::memory_order_release);
    if (!receiver) {
        {
            // Posters waiting for room go on (and find no receiver).
            std::lock_guard lock(roomMutex_);
            room_.notify_all();
        }
        // Taking each lock also waits out a post in progress to the receiver going away.
        clearQueues();
        std::lock_guard lock(mutex_);
        status_.clear();
        stopCommands_ = 0;
    }
    foundPending_ = logPending_ = statusPending_ = takeNowPending_ = false;
}

}  // namespace fendrake
