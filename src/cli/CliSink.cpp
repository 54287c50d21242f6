// SPDX-License-Identifier: MIT
#include "cli/CliSink.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace fendrake {

// The eventfd is non-blocking, so take() can read it even when no message is waiting, and
// close-on-exec keeps it out of started programs.
CliSink::CliSink() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CliSink::~CliSink() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void CliSink::add(Message message) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(message));
    }
    // Each message adds 1 to the eventfd counter; the descriptor stays readable until take() reads
    // the count back to zero.
    const std::uint64_t one = 1;
    // Only the counter's overflow could refuse the write, and then a wake-up is pending anyway.
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CliSink::postResultFound(qint16 slot, const ResultRecord* record) {
    Message m;
    m.number = WM_RESULT_FOUND;
    m.slot = slot;
    m.record = record;
    add(std::move(m));
}

void CliSink::postSearchingIn(qint16 slot, std::unique_ptr<QString> path) {
    Message m;
    m.number = WM_LOG_SEARCHING_IN;
    m.slot = slot;
    if (path) m.text = std::move(*path);
    add(std::move(m));
}

// The engine pointer is not kept; the message only says that the status changed.
void CliSink::postSearchStatus(const SearchEngine*) {
    Message m;
    m.number = WM_SEARCH_STATUS;
    add(std::move(m));
}

void CliSink::postLogEntry(std::unique_ptr<LogEntry> entry) {
    Message m;
    m.number = WM_LOG_ENTRY;
    if (entry) m.entry = std::move(*entry);
    add(std::move(m));
}

void CliSink::postStopSearch() {
    Message m;
    m.number = WM_COMMAND;
    add(std::move(m));
}

std::deque<CliSink::Message> CliSink::take() {
    std::uint64_t count = 0;
    // One read returns and clears the whole count; with nothing pending it fails with EAGAIN and
    // take() still returns the queue as it is.
    while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    return std::exchange(queue_, {});
}

}  // namespace fendrake
