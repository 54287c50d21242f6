// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace fendrake {

// One running fendrake-smbhelper and the socket to it.
// REQUIRES: one thread at a time does I/O on an object; kill() may come from any thread, at any
// time until the object is destroyed (it only signals the process, which stays unreaped, so the
// PID cannot be reused meanwhile).
class SmbHelperProcess {
public:
    enum class Io { Ok, Closed, TimedOut };

    // Starts program with one end of a fresh socket pair as its standard input, standard output
    // on /dev/null, the shared read slots (when sharedReads and the system allows) and no other
    // descriptor of ours. nullptr with *error set on failure.
    static std::unique_ptr<SmbHelperProcess> start(const QString& program, int smbTimeoutMs, bool sharedReads,
                                                   int* error);
    // Kills the process and reaps it.
    ~SmbHelperProcess();
    SmbHelperProcess(const SmbHelperProcess&) = delete;
    SmbHelperProcess& operator=(const SmbHelperProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Sends one whole frame. Closed when the helper is gone.
    Io send(const std::string& frame, int timeoutMs);
    // Receives one frame body within timeoutMs.
    Io receive(std::string* body, int timeoutMs);
    void kill();
    // False once the process has ended (checked without reaping).
    bool alive() const;
    // The bytes of a Read reply in shared slot `slot`; nullptr when the slot or length is bad.
    const char* sharedData(std::uint32_t slot, std::uint32_t length) const;
    // How the process ended ("killed by signal 9", "exit code 2"), waiting briefly for it.
    QString endDescription() const;

    // The credentials the helper has selected, as the client's key for them.
    std::string credentialsKey;
    std::chrono::steady_clock::time_point idleSince;
    // The pool's stop generation the process was started in.
    quint64 generation = 0;

private:
    SmbHelperProcess(pid_t pid, int fd, char* shared) : pid_(pid), fd_(fd), shared_(shared) {}
    Io readFull(char* p, std::size_t len, std::chrono::steady_clock::time_point deadline);

    pid_t pid_;
    int fd_;
    char* shared_;  // the shared read slots, or nullptr when the system gave no memfd
};

}  // namespace fendrake
