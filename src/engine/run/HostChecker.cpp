// SPDX-License-Identifier: MIT
#include "engine/run/HostChecker.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace fendrake {

namespace {

constexpr quint16 kSmbPort = 445;
// How long a host may wait for the system to accept its first request.
constexpr auto kMaxSendDelay = std::chrono::seconds(5);
constexpr auto kSendRetry = std::chrono::milliseconds(2);
// Descriptors left to the rest of the program when the window is sized to the limit.
constexpr rlim_t kFilesReserve = 256;

// Errors of a send that say "not now" rather than "never": buffers or the neighbour table
// are full.
bool IsTransientSendError(int error) {
    return error == ENOBUFS || error == EAGAIN || error == ENOMEM || error == EINVAL;
}

// Starts a non-blocking connection to port 445; returns the socket, or -1 with *state set
// when the attempt ended at once.
int StartConnect(quint32 address, SmbPortState* state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kSmbPort);
    to.sin_addr.s_addr = htonl(address);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        *state = SmbPortState::Open;
        ::close(fd);
        return -1;
    }
    if (errno == EINPROGRESS) return fd;
    *state = errno == ECONNREFUSED ? SmbPortState::Refused : SmbPortState::Unreachable;
    ::close(fd);
    return -1;
}

}  // namespace

HostChecker::HostChecker(Config config) : config_(config) {
    config_.window = std::max(1, config_.window);
    config_.attempts = std::max(0, config_.attempts);
    config_.timeoutMs = config_.timeoutMs > 0 ? config_.timeoutMs : 30;
    if (config_.probeSmbPort) config_.window = FitWindowToOpenFiles(config_.window);
    icmp_.open();
}

HostChecker::~HostChecker() { abandon(); }

int HostChecker::FitWindowToOpenFiles(int window) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return window;
    const rlim_t wanted = rlim_t(window) + kFilesReserve;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        // Raising the soft limit up to the hard one needs no privilege.
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return window;
    return int(std::max<rlim_t>(1, limit.rlim_cur > 2 * kFilesReserve ? limit.rlim_cur - kFilesReserve : limit.rlim_cur / 2));
}

void HostChecker::add(Token token, quint32 address) { queue_.emplace_back(token, address); }

void HostChecker::abandon() {
    for (Host& host : flight_) closeTcp(host);
    flight_.clear();
    queue_.clear();
    sequences_.clear();
}

void HostChecker::closeTcp(Host& host) {
    if (host.tcp >= 0) ::close(host.tcp);
    host.tcp = -1;
}

void HostChecker::startQueued(Clock::time_point now) {
    const auto span = std::chrono::milliseconds(std::max(1, config_.attempts) * config_.timeoutMs);
    while (!queue_.empty() && int(flight_.size()) < config_.window) {
        Host host;
        host.token = queue_.front().first;
        host.address = queue_.front().second;
        queue_.pop_front();
        host.started = now;
        host.nextSend = now;
        host.deadline = now + span;
        if (config_.probeSmbPort) host.tcp = StartConnect(host.address, &host.result.port);
        flight_.push_back(host);
    }
}

void HostChecker::sendDue(Clock::time_point now) {
    if (!icmp_.isOpen()) return;
    for (Host& host : flight_) {
        if (host.result.pingAnswered || host.sent >= config_.attempts || now < host.nextSend) continue;
        const quint16 sequence = nextSequence_++;
        const int error = icmp_.send(host.address, sequence);
        if (IsTransientSendError(error) && now - host.started < kMaxSendDelay) {
            // Not an attempt: the host's time starts again once a request goes out.
            host.nextSend = now + kSendRetry;
            if (host.sent == 0) {
                host.deadline = now + kSendRetry + std::chrono::milliseconds(std::max(1, config_.attempts) * config_.timeoutMs);
            }
            continue;
        }
        sequences_[sequence] = host.token;
        host.sequences.push_back(sequence);
        ++host.sent;
        host.nextSend = now + std::chrono::milliseconds(config_.timeoutMs);
        if (error != 0) ++host.sendFailures;
    }
}

void HostChecker::readReplies() {
    for (;;) {
        const auto reply = icmp_.receive();
        if (!reply) {
            if (icmp_.wouldBlock()) return;
            continue;
        }
        const auto it = sequences_.find(reply->sequence);
        if (it == sequences_.end()) continue;
        for (Host& host : flight_) {
            if (host.token == it->second && host.address == reply->address) {
                host.result.pingAnswered = true;
                break;
            }
        }
    }
}

void HostChecker::readPort(Host& host) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(host.tcp, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == EINPROGRESS || error == EALREADY) return;
    host.result.port = error == 0              ? SmbPortState::Open
                       : error == ECONNREFUSED ? SmbPortState::Refused
                                               : SmbPortState::Unreachable;
    closeTcp(host);
}

bool HostChecker::decided(const Host& host, Clock::time_point now) const {
    if (host.result.port == SmbPortState::Open || now >= host.deadline) return true;
    const bool pingSettled = host.result.pingAnswered || !icmp_.isOpen() ||
                             (host.sent >= config_.attempts && host.sendFailures == host.sent);
    return pingSettled && host.tcp < 0;
}

void HostChecker::finish(std::size_t index, const Done& done) {
    Host host = flight_[index];
    flight_[index] = flight_.back();
    flight_.pop_back();
    closeTcp(host);
    for (quint16 sequence : host.sequences) {
        const auto it = sequences_.find(sequence);
        if (it != sequences_.end() && it->second == host.token) sequences_.erase(it);
    }
    host.result.online = host.result.pingAnswered || host.result.port == SmbPortState::Open;
    done(host.token, host.result);
}

void HostChecker::step(int maxWaitMs, const Done& done) {
    auto now = Clock::now();
    startQueued(now);
    sendDue(now);

    auto wake = now + std::chrono::milliseconds(std::max(0, maxWaitMs));
    std::vector<pollfd> fds;
    fds.reserve(flight_.size() + 1);
    if (icmp_.isOpen()) fds.push_back({icmp_.fd(), POLLIN, 0});
    for (const Host& host : flight_) {
        wake = std::min(wake, host.deadline);
        if (!host.result.pingAnswered && host.sent < config_.attempts) wake = std::min(wake, host.nextSend);
        if (host.tcp >= 0) fds.push_back({host.tcp, POLLOUT, 0});
    }
    bool anyDecided = false;
    for (const Host& host : flight_) anyDecided = anyDecided || decided(host, now);
    const auto waitUs = std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
    const int waitMs = anyDecided ? 0 : int(std::max<qint64>(0, (waitUs + 999) / 1000));
    if (!fds.empty() || waitMs > 0) ::poll(fds.data(), fds.size(), waitMs);

    std::size_t next = 0;
    if (icmp_.isOpen()) {
        if (fds[0].revents & POLLIN) readReplies();
        next = 1;
    }
    for (Host& host : flight_) {
        if (host.tcp < 0) continue;
        if (next < fds.size() && fds[next].fd == host.tcp && fds[next].revents) readPort(host);
        ++next;
    }

    now = Clock::now();
    for (std::size_t i = flight_.size(); i-- > 0;) {
        if (decided(flight_[i], now)) finish(i, done);
    }
    startQueued(now);
}

HostChecker::Result HostChecker::CheckOne(quint32 address, const Config& config) {
    HostChecker checker(config);
    Result result;
    checker.add(0, address);
    while (!checker.idle()) checker.step(1000, [&result](Token, const Result& r) { result = r; });
    return result;
}

}  // namespace fendrake
