// SPDX-License-Identifier: MIT
#pragma once

namespace fendrake {

// Turns SIGINT, SIGTERM and SIGHUP into readable events of a file descriptor (signalfd), so
// that no work ever runs in a signal handler. Construct it first thing in main, before any
// thread exists: the signals are blocked in the constructing thread and every thread and
// child process started after it inherits the block, so only the watcher sees them. (The SMB
// helper processes thus survive a Ctrl+C sent to the terminal's process group and stay
// available for the report and the after-search work; they end when the tool ends.)
// SIGPIPE is ignored: a closed standard output shows as a failed write instead.
// Thread safety: one owner thread.
class SignalWatcher {
public:
    SignalWatcher();
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // -1 when the watcher could not be set up (then the signals keep their defaults).
    int fd() const { return fd_; }
    // The signal number waiting, or 0 when none.
    int take();

private:
    int fd_ = -1;
};

}  // namespace fendrake
