// SPDX-License-Identifier: MIT
#include "engine/run/ArpChannel.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "arp/ArpHelperLoop.h"

namespace fendrake {

namespace {

// How long the helper may take to say whether it could open its socket.
constexpr int kStartTimeoutMs = 3000;
// The wake time when nothing is queued to send. Answers still arrive through fd(), so this only
// bounds the caller's wait.
constexpr auto kIdleWake = std::chrono::seconds(1);

// Runs the ARP checks on this process's own packet socket and forwards each call to the ArpScanner
// it owns.
class InProcessChannel : public ArpChannel {
public:
    explicit InProcessChannel(std::unique_ptr<ArpScanner> scanner) : scanner_(std::move(scanner)) {}
    int fd() const override { return scanner_->fd(); }
    void add(quint32 address) override { scanner_->add(address); }
    void pump(Clock::time_point now, std::vector<ArpScanner::Answer>& out) override { scanner_->pump(now, out); }
    Clock::time_point nextWake(Clock::time_point now) const override {
        // An idle scanner has nothing timed, so the caller is woken after kIdleWake instead of at
        // a scanner deadline.
        return scanner_->idle() ? now + kIdleWake : scanner_->nextWake(now);
    }
    bool failed() const override { return false; }
    bool inProcess() const override { return true; }

private:
    std::unique_ptr<ArpScanner> scanner_;
};

// Talks to the helper over one socket pair end that is its stdin and stdout. It sends one address
// line per host and reads one answer line per decided host. failed_ is set for good once the
// socket breaks or a line cannot be parsed.
class HelperChannel : public ArpChannel {
public:
    HelperChannel(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
    // The socket is closed first so the helper reads end-of-input. It is then sent SIGTERM and
    // reaped. waitpid blocks until it exits.
    ~HelperChannel() override {
        ::close(socket_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Reads the helper's first line: true when it could open its socket.
    bool awaitReady() {
        // The deadline is fixed once. Each pass waits only for the time left, so a poll
        // interrupted or timed out is retried until the full 3000 ms are spent.
        const auto end = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        while (!failed_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{socket_, POLLIN, 0};
            // readSome may set failed_ when the helper closed its end, and that ends the loop.
            if (::poll(&p, 1, int(left)) <= 0) continue;
            readSome();
            // Until a full line arrives, the partial text waits in input_ for the next pass.
            const auto newline = input_.find('\n');
            if (newline == std::string::npos) continue;
            const std::string first = input_.substr(0, newline);
            // Bytes after the first line stay in input_ for pump to parse.
            input_.erase(0, newline + 1);
            // Any first line other than exactly "ready" counts as a refusal.
            return first == "ready";
        }
        return false;
    }

    int fd() const override { return socket_; }
    // Queues the line and sends at once what the socket takes. Any rest stays in output_ for the
    // next add or pump.
    void add(quint32 address) override {
        output_ += ArpAddressLine(address);
        flush();
    }
    // Ignores the time: the helper keeps its own pace. It parses only complete lines and leaves a
    // trailing partial line for the next call.
    void pump(Clock::time_point, std::vector<ArpScanner::Answer>& out) override {
        flush();
        readSome();
        std::size_t start = 0;
        for (std::size_t end; (end = input_.find('\n', start)) != std::string::npos; start = end + 1) {
            const auto answer = ParseArpAnswer(input_.substr(start, end - start));
            // At a bad line parsing stops. The lines after it stay unread, and failed() tells the
            // caller no more answers will come.
            if (!answer) {
                failed_ = true;
                break;
            }
            out.push_back(*answer);
        }
        // Drops exactly the parsed lines, including the bad one when there was one.
        input_.erase(0, start);
    }
    Clock::time_point nextWake(Clock::time_point now) const override {
        // While output is pending the caller is woken after 2 ms to retry flush, since the socket
        // never signals room to write.
        return output_.empty() ? now + kIdleWake : now + std::chrono::milliseconds(2);
    }
    bool failed() const override { return failed_; }
    bool inProcess() const override { return false; }

private:
    void flush() {
        while (!output_.empty() && !failed_) {
            // MSG_DONTWAIT keeps the loop from ever blocking. MSG_NOSIGNAL turns a write to a
            // closed peer into an error rather than a signal.
            const ssize_t n = ::send(socket_, output_.data(), output_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;  // the helper is busy; the rest goes later
            // A zero send or any error other than EINTR and EAGAIN breaks the channel.
            if (n <= 0) {
                failed_ = true;
                return;
            }
            output_.erase(0, std::size_t(n));
        }
    }
    void readSome() {
        char chunk[4096];
        for (;;) {
            // Drains everything buffered until EAGAIN. A zero return means the helper closed its
            // end.
            const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n <= 0) {
                failed_ = true;  // the helper ended before answering everything
                return;
            }
            input_.append(chunk, std::size_t(n));
        }
    }

    pid_t pid_;
    int socket_;  // both directions
    std::string output_;
    std::string input_;
    bool failed_ = false;
};

// Gives nothing for an empty name or for a path that is not an executable regular file.
std::unique_ptr<ArpChannel> StartHelper(const QString& program) {
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable()) return nullptr;
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    // A socket pair rather than pipes: a write to a helper that has ended then fails with
    // EPIPE instead of raising SIGPIPE in this process.
    int pair[2];
    // Both ends are close-on-exec. dup2 clears that flag on the copies, so only stdin and stdout
    // reach the helper.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    // argv is built before fork, so the child allocates nothing.
    char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (::dup2(pair[1], STDIN_FILENO) < 0 || ::dup2(pair[1], STDOUT_FILENO) < 0) ::_exit(127);
        ::execv(path.constData(), argv);
        ::_exit(127);
    }
    ::close(pair[1]);
    // The child's end is already closed here. Without that, the parent would never see
    // end-of-input when the helper exits.
    if (pid < 0) {
        ::close(pair[0]);
        return nullptr;
    }
    // The channel now owns pid and socket. If awaitReady fails, destroying it terminates and reaps
    // the helper.
    auto channel = std::make_unique<HelperChannel>(pid, pair[0]);
    if (!channel->awaitReady()) return nullptr;  // no capability, or not our helper
    return channel;
}

}  // namespace

// A set but empty variable yields an empty path, and StartHelper then refuses it.
QString ArpChannel::HelperPath() {
    if (qEnvironmentVariableIsSet("FENDRAKE_PROBE_HELPER")) return qEnvironmentVariable("FENDRAKE_PROBE_HELPER");
    // The canonical path resolves symlinks, so the helper is looked for beside the real binary.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString beside = QFileInfo(self.canonicalFilePath()).dir().filePath(QStringLiteral("fendrake-probe"));
    if (QFileInfo(beside).isExecutable()) return beside;
#ifdef FENDRAKE_PROBE_HELPER_BUILD_PATH
    return QStringLiteral(FENDRAKE_PROBE_HELPER_BUILD_PATH);
#else
    return QString();
#endif
}

// The in-process socket is tried first with a default ArpScanner::Config. The helper is started
// only when that socket cannot be opened.
std::unique_ptr<ArpChannel> ArpChannel::Open(const QString& helper) {
    auto scanner = std::make_unique<ArpScanner>(ArpScanner::Config{});
    if (scanner->open()) return std::make_unique<InProcessChannel>(std::move(scanner));
    return StartHelper(helper.isEmpty() ? HelperPath() : helper);
}

}  // namespace fendrake
