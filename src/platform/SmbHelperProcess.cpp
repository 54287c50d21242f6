// SPDX-License-Identifier: MIT
#include "platform/SmbHelperProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/SmbProtocol.h"

extern char** environ;

namespace fendrake {

namespace {

using Clock = std::chrono::steady_clock;

// Converts the time left until deadline into a poll() timeout, clamped to 0 once the deadline has
// passed and capped at 2^30 ms so the value always fits an int; with 1.5 s left it returns 1500.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits until fd is ready for events or the deadline passes. Returns false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, remainingMs(deadline));
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        // Any poll error other than EINTR counts as ready, so the caller's following send or recv
        // hits the failure and reports it as Closed.
        if (errno != EINTR)
            return true;  // the following read or write reports the failure
    }
}

}  // namespace

std::unique_ptr<SmbHelperProcess> SmbHelperProcess::start(const QString& program, int smbTimeoutMs, bool sharedReads,
                                                          int* error)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0) {
        *error = errno;
        return nullptr;
    }
    // Shared memory for read data; without it the data travels inline in the replies.
    char* shared = nullptr;
    // Any failure in creating, sizing or mapping the memfd just leaves shared null, so the helper
    // starts without "--shared" and read data arrives inline in replies.
    const int memfd = sharedReads ? ::memfd_create("fendrake-smb", MFD_CLOEXEC) : -1;
    if (memfd >= 0 && ::ftruncate(memfd, static_cast<off_t>(smbproto::kSharedSize)) == 0) {
        void* p = ::mmap(nullptr, smbproto::kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
        if (p != MAP_FAILED)
            shared = static_cast<char*>(p);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy; the helper's end is never fd 0 of ours unless
    // standard input was closed, and then dup2 onto itself would keep the flag, so move it first.
    int childEnd = fds[1];
    if (childEnd == 0) {
        childEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 3);
        ::close(fds[1]);
    }
    posix_spawn_file_actions_adddup2(&actions, childEnd, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (shared)
        posix_spawn_file_actions_adddup2(&actions, memfd, smbproto::kSharedFd);
    // In the child every descriptor from 3 upward is closed, or from kSharedFd + 1 when the memfd
    // was put on kSharedFd, so only stdin, stdout, stderr and the shared slots survive the exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, shared ? smbproto::kSharedFd + 1 : 3);
    const QByteArray path = program.toLocal8Bit();
    const std::string timeout = std::to_string(smbTimeoutMs);
    // Without shared memory the fourth element is nullptr, which ends argv early, so "--shared" is
    // passed only when the mapping exists.
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>("--timeout-ms"),
                    const_cast<char*>(timeout.c_str()), shared ? const_cast<char*>("--shared") : nullptr, nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    if (memfd >= 0)
        ::close(memfd);
    if (rc != 0) {
        ::close(fds[0]);
        if (shared)
            ::munmap(shared, smbproto::kSharedSize);
        *error = rc;
        return nullptr;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<SmbHelperProcess>(new SmbHelperProcess(pid, fds[0], shared));
}

// The socket is closed before the kill, and waitpid is retried on EINTR until the child is reaped;
// after that the PID may be reused, so kill() must not be called once destruction has begun.
SmbHelperProcess::~SmbHelperProcess()
{
    ::close(fd_);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (shared_)
        ::munmap(shared_, smbproto::kSharedSize);
}

// Slot n starts at n * kMaxRead, so slot 1 begins 8 MiB into the mapping; limiting length to
// kMaxRead keeps the bytes inside their slot.
const char* SmbHelperProcess::sharedData(std::uint32_t slot, std::uint32_t length) const
{
    if (!shared_ || slot >= smbproto::kSharedSlots || length > smbproto::kMaxRead)
        return nullptr;
    return shared_ + std::size_t(slot) * smbproto::kMaxRead;
}

void SmbHelperProcess::kill()
{
    ::kill(pid_, SIGKILL);
}

bool SmbHelperProcess::alive() const
{
    siginfo_t info{};
    // WNOWAIT leaves the ended child reapable, so the destructor's waitpid still collects it;
    // si_pid stays 0 while the child runs.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        return info.si_pid == 0;
    // With SIGCHLD ignored the system reaps children itself and waitid knows none.
    return errno == ECHILD && ::kill(pid_, 0) == 0;
}

QString SmbHelperProcess::endDescription() const
{
    // The socket closes a moment before the process is reported ended.
    for (int i = 0; i < 40; ++i) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
            if (info.si_code == CLD_EXITED)
                return QStringLiteral("exit code %1").arg(info.si_status);
            return QStringLiteral("killed by signal %1").arg(info.si_status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return QStringLiteral("connection closed");
}

// One deadline covers the whole frame, not each partial send. MSG_NOSIGNAL turns a vanished helper
// into EPIPE instead of SIGPIPE, and every error other than EINTR or EAGAIN yields Closed.
SmbHelperProcess::Io SmbHelperProcess::send(const std::string& frame, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const char* p = frame.data();
    std::size_t left = frame.size();
    while (left > 0) {
        const ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_, POLLOUT, deadline))
                return Io::TimedOut;
            continue;
        }
        return Io::Closed;
    }
    return Io::Ok;
}

SmbHelperProcess::Io SmbHelperProcess::readFull(char* p, std::size_t len, Clock::time_point deadline)
{
    while (len > 0) {
        const ssize_t n = ::recv(fd_, p, len, 0);
        if (n > 0) {
            p += n;
            len -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_, POLLIN, deadline))
                return Io::TimedOut;
            continue;
        }
        // recv returning 0 (the helper closed its end) or any other error ends the read as Closed.
        return Io::Closed;
    }
    return Io::Ok;
}

SmbHelperProcess::Io SmbHelperProcess::receive(std::string* body, int timeoutMs)
{
    // The header and the body share one deadline, so timeoutMs bounds the whole frame.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    unsigned char header[4];
    Io io = readFull(reinterpret_cast<char*>(header), sizeof header, deadline);
    if (io != Io::Ok)
        return io;
    const std::uint32_t len = smbproto::frameLength(header);
    // A zero length or one above kMaxFrame (64 MiB) means the stream is out of step, and it is
    // reported as Closed so the caller stops using this helper.
    if (len == 0 || len > smbproto::kMaxFrame)
        return Io::Closed;
    body->resize(len);
    return readFull(body->data(), len, deadline);
}

}  // namespace fendrake
