// SPDX-License-Identifier: MIT
#include "cli/SignalWatcher.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace fendrake {

SignalWatcher::SignalWatcher() {
    // Ignoring SIGPIPE makes a write to a closed pipe fail with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // SFD_NONBLOCK lets take return at once when no signal is pending.
    const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) return;
    // When the block fails, the descriptor is closed and fd_ stays -1, so the signals keep their
    // default behavior.
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SignalWatcher::~SignalWatcher() {
    if (fd_ >= 0) ::close(fd_);
}

int SignalWatcher::take() {
    if (fd_ < 0) return 0;
    signalfd_siginfo info{};
    for (;;) {
        const ssize_t n = ::read(fd_, &info, sizeof info);
        // One siginfo record per read. EINTR retries. EAGAIN (nothing pending) and any other
        // failure or short read give 0.
        if (n == ssize_t(sizeof info)) return int(info.ssi_signo);
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

}  // namespace fendrake
