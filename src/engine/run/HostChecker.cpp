// SPDX-License-Identifier: MIT
#include "engine/run/HostChecker.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace fendrake {

namespace {

constexpr quint16 kSmbPort = 445;
// How long a host may wait for the system to accept its first request.
constexpr auto kMaxSendDelay = std::chrono::seconds(5);
constexpr auto kSendRetry = std::chrono::milliseconds(2);
// Descriptors left to the rest of the program when the window is sized to the limit.
constexpr rlim_t kFilesReserve = 256;
// The epoll key of the ICMP socket; host tokens are indexes and never reach it.
constexpr quint64 kIcmpKey = ~quint64(0);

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
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) {
        // Nothing could be waited for: every host counts as offline.
        config_.probeSmbPort = false;
        return;
    }
    if (icmp_.open()) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kIcmpKey;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, icmp_.fd(), &event);
    }
}

HostChecker::~HostChecker() {
    abandon();
    if (epoll_ >= 0) ::close(epoll_);
}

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
    for (auto& [token, host] : flight_) closeTcp(host);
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
        host.connectDue = config_.probeSmbPort;
        flight_.emplace(host.token, std::move(host));
    }
}

void HostChecker::sendDue(Clock::time_point) {
    if (!icmp_.isOpen()) return;
    const auto timeout = std::chrono::milliseconds(config_.timeoutMs);
    const auto span = std::chrono::milliseconds(std::max(1, config_.attempts) * config_.timeoutMs);
    for (auto& [token, host] : flight_) {
        if (host.result.pingAnswered || host.sent >= config_.attempts) continue;
        // Sending to thousands of hosts takes a while; each host's time counts from its own
        // request, not from the start of the loop.
        const auto now = Clock::now();
        if (now < host.nextSend) continue;
        const quint16 sequence = nextSequence_++;
        const int error = icmp_.send(host.address, sequence);
        if (IsTransientSendError(error) && now - host.started < kMaxSendDelay) {
            // Not an attempt: the host's time starts once a request goes out.
            host.nextSend = now + kSendRetry;
            if (host.sent == 0) host.deadline = std::max(host.deadline, now + kSendRetry + span);
            continue;
        }
        sequences_[sequence] = host.token;
        host.sequences.push_back(sequence);
        if (host.sent++ == 0) host.deadline = std::max(host.deadline, now + span);
        host.nextSend = now + timeout;
        if (error != 0) ++host.sendFailures;
    }
}

// After the echo requests: the requests are out before the slower connection set-up starts.
void HostChecker::connectDue() {
    for (auto& [token, host] : flight_) {
        if (!host.connectDue) continue;
        host.connectDue = false;
        host.tcp = StartConnect(host.address, &host.result.port);
        if (host.tcp < 0) continue;
        epoll_event event{};
        event.events = EPOLLOUT;
        event.data.u64 = host.token;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, host.tcp, &event);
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
        const auto host = flight_.find(it->second);
        if (host != flight_.end() && host->second.address == reply->address) host->second.result.pingAnswered = true;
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
    return pingSettled && host.tcp < 0 && !host.connectDue;
}

void HostChecker::finish(Token token, const Done& done) {
    const auto it = flight_.find(token);
    Host host = std::move(it->second);
    flight_.erase(it);
    closeTcp(host);
    for (quint16 sequence : host.sequences) {
        const auto found = sequences_.find(sequence);
        if (found != sequences_.end() && found->second == host.token) sequences_.erase(found);
    }
    host.result.online = host.result.pingAnswered || host.result.port == SmbPortState::Open;
    done(host.token, host.result);
}

void HostChecker::step(int maxWaitMs, const Done& done) {
    auto now = Clock::now();
    startQueued(now);
    sendDue(now);
    connectDue();

    auto wake = now + std::chrono::milliseconds(std::max(0, maxWaitMs));
    bool anyDecided = false;
    for (const auto& [token, host] : flight_) {
        wake = std::min(wake, host.deadline);
        if (!host.result.pingAnswered && host.sent < config_.attempts) wake = std::min(wake, host.nextSend);
        anyDecided = anyDecided || decided(host, now);
    }
    const auto waitUs = std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
    const int waitMs = anyDecided ? 0 : int(std::max<qint64>(0, (waitUs + 999) / 1000));
    if (epoll_ >= 0) {
        epoll_event events[256];
        const int ready = ::epoll_wait(epoll_, events, 256, waitMs);
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.u64 == kIcmpKey) {
                readReplies();
                continue;
            }
            const auto it = flight_.find(events[i].data.u64);
            if (it != flight_.end() && it->second.tcp >= 0) readPort(it->second);
        }
    } else if (waitMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }

    now = Clock::now();
    std::vector<Token> finished;
    for (const auto& [token, host] : flight_) {
        if (decided(host, now)) finished.push_back(token);
    }
    for (Token token : finished) finish(token, done);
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
