// SPDX-License-Identifier: MIT
#include "ui/shell/GuiMessageSink.h"

#include <QCoreApplication>
#include <algorithm>

namespace fendrake {

namespace {

template <typename T>
std::vector<T> TakeFront(std::vector<T>& queue, qsizetype max) {
    std::vector<T> out;
    if (max < 0 || std::size_t(max) >= queue.size()) {
        out.swap(queue);
        // A flood goes on at the pace it had: room for as many again spares the posters the
        // regrowth of the queue while they hold its lock.
        queue.reserve(std::min<std::size_t>(out.size(), 1u << 16));
        return out;
    }
    out.reserve(std::size_t(max));
    std::move(queue.begin(), queue.begin() + max, std::back_inserter(out));
    queue.erase(queue.begin(), queue.begin() + max);
    return out;
}

}  // namespace

GuiMessageSink::GuiMessageSink(QObject* receiver) : receiver_(receiver) {}

GuiMessageSink::~GuiMessageSink() = default;

void GuiMessageSink::wake(QEvent::Type type, bool* pending) {
    if (!receiver_ || (pending && *pending)) return;
    if (pending) *pending = true;
    // postEvent takes its own lock and never waits for the receiving thread.
    QCoreApplication::postEvent(receiver_, new QEvent(type));
}

void GuiMessageSink::postResultFound(qint16 slot, const ResultRecord* record) {
    if (!record) return;
    std::lock_guard lock(mutex_);
    if (!receiver_) return;
    found_.push_back({slot, record});
    wake(kResultFoundEvent, &foundPending_);
}

void GuiMessageSink::postSearchingIn(qint16 slot, std::unique_ptr<QString> path) {
    if (!path) return;
    std::lock_guard lock(mutex_);
    if (!receiver_) return;
    log_.push_back({slot, nullptr, std::move(path)});
    wake(kSearchingInEvent, &logPending_);
}

void GuiMessageSink::postSearchStatus(const SearchEngine* engine) {
    if (!engine) return;  // a status message without an engine changes nothing
    std::lock_guard lock(mutex_);
    if (!receiver_) return;
    if (std::find(status_.begin(), status_.end(), engine) == status_.end()) status_.push_back(engine);
    wake(kSearchStatusEvent, &statusPending_);
}

void GuiMessageSink::postLogEntry(std::unique_ptr<LogEntry> entry) {
    if (!entry) return;
    std::lock_guard lock(mutex_);
    if (!receiver_) return;
    log_.push_back({-1, std::move(entry), nullptr});
    wake(kLogEntryEvent, &logPending_);
}

void GuiMessageSink::postStopSearch() {
    std::lock_guard lock(mutex_);
    if (!receiver_) return;
    ++stopCommands_;
    wake(kStopSearchEvent, nullptr);
}

std::vector<FoundMessage> GuiMessageSink::takeFound(qsizetype max) {
    std::lock_guard lock(mutex_);
    auto out = TakeFront(found_, max);
    // A new event is wanted once the queue has been emptied; while something is left the
    // receiver comes back for it by itself.
    foundPending_ = !found_.empty();
    return out;
}

std::vector<LogMessage> GuiMessageSink::takeLog(qsizetype max) {
    std::lock_guard lock(mutex_);
    auto out = TakeFront(log_, max);
    logPending_ = !log_.empty();
    return out;
}

std::vector<const SearchEngine*> GuiMessageSink::takeStatus() {
    std::lock_guard lock(mutex_);
    std::vector<const SearchEngine*> out;
    out.swap(status_);
    statusPending_ = false;
    return out;
}

int GuiMessageSink::takeStopCommands() {
    std::lock_guard lock(mutex_);
    return std::exchange(stopCommands_, 0);
}

bool GuiMessageSink::hasFound() const {
    std::lock_guard lock(mutex_);
    return !found_.empty();
}

bool GuiMessageSink::hasLog() const {
    std::lock_guard lock(mutex_);
    return !log_.empty();
}

void GuiMessageSink::setReceiver(QObject* receiver) {
    std::lock_guard lock(mutex_);
    receiver_ = receiver;
    if (!receiver) {
        found_.clear();
        log_.clear();
        status_.clear();
        stopCommands_ = 0;
    }
    foundPending_ = logPending_ = statusPending_ = false;
}

}  // namespace fendrake
