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
// The epoll keys of the ICMP socket and the ARP channel; host tokens are indexes and never
// reach them.
constexpr quint64 kIcmpKey = ~quint64(0);
constexpr quint64 kArpKey = ~quint64(0) - 1;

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

// How fast hosts may start: the table size less a quarter for the rest of the system, over
// the time an unresolved entry stays (plus a margin for the kernel's timer slack).
SendPacer::Limits PacerLimits(const LinkPaths& paths, int* resolveMs) {
    SendPacer::Limits limits;
    NeighbourLimits neighbours;
    *resolveMs = 0;
    for (const LinkPaths::Interface& i : paths.interfaces()) {
        if (i.loopback || i.noArp) continue;
        const NeighbourLimits device = NeighbourLimits::Read(i.name);
        neighbours.tableSize = device.tableSize;
        *resolveMs = std::max(*resolveMs, device.resolveMs);
    }
    if (*resolveMs == 0) *resolveMs = neighbours.resolveMs;
    limits.neighbourBudget = std::max(16, neighbours.tableSize * 3 / 4);
    limits.neighbourLifetime = std::chrono::milliseconds(*resolveMs + 500);
    return limits;
}

}  // namespace

HostChecker::HostChecker(Config config)
    : config_(config),
      paths_(LinkPaths::Current()),
      pacer_(PacerLimits(paths_, &resolveMs_), Clock::now()) {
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
        // Requests to addresses being resolved wait in the kernel, charged to the socket's
        // send buffer: no more such hosts at once than it holds requests for.
        pacer_.limitNeighbourBudget(icmp_.sendBufferPackets());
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

void HostChecker::add(Token token, quint32 address) { queue_.push_back({token, address, 0, false}); }

bool HostChecker::arpUsable() {
    if (!config_.arp) return false;
    if (!arpTried_) {
        arpTried_ = true;
        arp_ = ArpChannel::Open();
        if (arp_ && epoll_ >= 0) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = kArpKey;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, arp_->fd(), &event);
        }
    }
    return arp_ && !arp_->failed();
}

void HostChecker::pumpArp(Clock::time_point now) {
    if (!arp_ || arpHosts_.empty()) return;
    std::vector<ArpScanner::Answer> answers;
    arp_->pump(now, answers);
    std::vector<Token> requeue;
    for (const ArpScanner::Answer& answer : answers) {
        const auto [begin, end] = arpHosts_.equal_range(answer.address);
        for (auto it = begin; it != end; ++it) {
            const auto host = flight_.find(it->second);
            if (host == flight_.end()) continue;
            if (answer.verdict == ArpScanner::Verdict::NotOnLink) {
                // The routes and the interfaces disagree (a /32 route, a device without a
                // hardware address): the kernel's own way decides.
                requeue.push_back(it->second);
                continue;
            }
            host->second.arpDone = true;
            host->second.result.askedByArp = true;
            host->second.result.arpAnswered = answer.verdict == ArpScanner::Verdict::Online;
        }
        arpHosts_.erase(begin, end);
    }
    if (arp_->failed()) {
        for (const auto& [address, token] : arpHosts_) requeue.push_back(token);
        arpHosts_.clear();
        if (epoll_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, arp_->fd(), nullptr);
    }
    requeueArpHosts(requeue);
}

// Hosts the ARP path gave back start again, first in the queue, the other way.
void HostChecker::requeueArpHosts(const std::vector<Token>& tokens) {
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        const auto host = flight_.find(*it);
        if (host == flight_.end()) continue;
        queue_.push_front({host->second.token, host->second.address, 0, true});
        flight_.erase(host);
    }
}

bool HostChecker::onLink(quint32 address) const { return paths_.pathTo(address).kind == PathKind::OnLink; }

// One request to a host on the local segment: it waits in the kernel while the kernel asks for
// the address itself, several times; a second request would only wait beside it.
int HostChecker::attemptsOf(const Host& host) const { return host.onLink ? std::min(1, config_.attempts) : config_.attempts; }

HostChecker::Clock::duration HostChecker::spanOf(bool onLink) const {
    const auto span = std::chrono::milliseconds(std::max(1, config_.attempts) * config_.timeoutMs);
    // A request to a new neighbour waits in the kernel while the address is resolved; the
    // reply can only come after that.
    if (onLink) return std::max<Clock::duration>(span, std::chrono::milliseconds(resolveMs_ + config_.timeoutMs));
    return span;
}

void HostChecker::abandon() {
    for (auto& [token, host] : flight_) closeTcp(host);
    flight_.clear();
    arpHosts_.clear();
    queue_.clear();
    sequences_.clear();
}

void HostChecker::closeTcp(Host& host) {
    if (host.tcp >= 0) ::close(host.tcp);
    host.tcp = -1;
}

void HostChecker::startQueued(Clock::time_point now) {
    while (!queue_.empty() && int(flight_.size()) < config_.window) {
        const Pending next = queue_.front();
        const bool local = onLink(next.address);
        if (local && !next.noArp && arpUsable()) {
            // ARP has its own pace and makes no neighbour entries.
            queue_.pop_front();
            Host host;
            host.token = next.token;
            host.address = next.address;
            host.onLink = true;
            host.viaArp = true;
            host.started = now;
            host.nextSend = Clock::time_point::max();
            host.deadline = Clock::time_point::max();
            arp_->add(next.address);
            arpHosts_.emplace(next.address, next.token);
            flight_.emplace(host.token, std::move(host));
            continue;
        }
        if (!pacer_.mayStart(now, local)) break;
        pacer_.started(now, local);
        queue_.pop_front();
        Host host;
        host.token = next.token;
        host.address = next.address;
        host.round = next.round;
        host.noArp = next.noArp;
        host.onLink = local;
        host.started = now;
        host.nextSend = now;
        host.deadline = now + spanOf(local);
        host.connectDue = config_.probeSmbPort && host.result.port == SmbPortState::Unknown;
        flight_.emplace(host.token, std::move(host));
    }
}

void HostChecker::sendDue(Clock::time_point) {
    if (!icmp_.isOpen()) return;
    const auto timeout = std::chrono::milliseconds(config_.timeoutMs);
    // Replies to a burst arrive while it is still being sent (at once on loopback); reading
    // between bursts keeps the receive queue from overflowing.
    constexpr int kBurst = 32;
    int burst = 0;
    for (auto& [token, host] : flight_) {
        if (host.viaArp || host.result.pingAnswered || host.sent >= attemptsOf(host)) continue;
        // Sending to thousands of hosts takes a while; each host's time counts from its own
        // request, not from the start of the loop.
        const auto now = Clock::now();
        if (now < host.nextSend) continue;
        const quint16 sequence = nextSequence_++;
        const int error = icmp_.send(host.address, sequence);
        if (IsTransientSendError(error) && now - host.started < kMaxSendDelay) {
            // Not an attempt: the host's time starts once a request goes out. The pace drops,
            // and the other hosts wait for the next step.
            // EINVAL is the kernel's answer when no neighbour entry could be made.
            pacer_.sendRefused(now, host.onLink && error == EINVAL);
            host.nextSend = now + kSendRetry;
            if (host.sent == 0) host.deadline = std::max(host.deadline, now + kSendRetry + spanOf(host.onLink));
            break;
        }
        sequences_[sequence] = host.token;
        host.sequences.push_back(sequence);
        if (host.sent++ == 0) host.deadline = std::max(host.deadline, now + spanOf(host.onLink));
        host.nextSend = now + timeout;
        if (error != 0) ++host.sendFailures;
        if (++burst == kBurst) {
            burst = 0;
            readReplies();
        }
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

void HostChecker::noteDrops(Clock::time_point now) {
    if (icmp_.dropped() == dropped_) return;
    dropped_ = icmp_.dropped();
    pacer_.repliesLost(now);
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
    if (host.viaArp) return host.arpDone;
    if (host.result.port == SmbPortState::Open || now >= host.deadline) return true;
    const bool pingSettled = host.result.pingAnswered || !icmp_.isOpen() ||
                             (host.sent >= attemptsOf(host) && host.sendFailures == host.sent);
    return pingSettled && host.tcp < 0 && !host.connectDue;
}

// A host that nothing answered goes to the end of the queue for one more round: a reply lost
// in a crowded moment must not make a live host offline. Hosts on the local segment had
// the kernel's own repeated resolution requests instead, unless the system refused their
// requests (a neighbour table full for longer than a host may wait, also with the entries of
// other programs and namespaces, or the error of an earlier failed resolution reported on
// the shared socket): those never reached the host. For a routed host, a send refused at
// once (no route) is final.
bool HostChecker::retry(Token token) {
    const auto it = flight_.find(token);
    Host& host = it->second;
    if (host.round >= config_.retryRounds || host.result.pingAnswered || host.result.port == SmbPortState::Open)
        return false;
    if (host.onLink && host.sendFailures == 0) return false;
    const bool icmpSilent = icmp_.isOpen() && (host.sent > host.sendFailures || host.onLink);
    const bool portSilent = config_.probeSmbPort && host.result.port == SmbPortState::Unknown;
    if (!icmpSilent && !portSilent) return false;
    closeTcp(host);
    for (quint16 sequence : host.sequences) {
        const auto found = sequences_.find(sequence);
        if (found != sequences_.end() && found->second == host.token) sequences_.erase(found);
    }
    queue_.push_back({host.token, host.address, host.round + 1, host.noArp});
    flight_.erase(it);
    return true;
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
    host.result.online = host.result.pingAnswered || host.result.port == SmbPortState::Open || host.result.arpAnswered;
    done(host.token, host.result);
}

void HostChecker::step(int maxWaitMs, const Done& done) {
    auto now = Clock::now();
    startQueued(now);
    sendDue(now);
    connectDue();

    auto wake = now + std::chrono::milliseconds(std::max(0, maxWaitMs));
    if (!queue_.empty() && int(flight_.size()) < config_.window)
        wake = std::min(wake, std::max(now, pacer_.nextStart(now, onLink(queue_.front().address))));
    bool anyDecided = false;
    if (!arpHosts_.empty()) wake = std::min(wake, arp_->nextWake(now));
    for (const auto& [token, host] : flight_) {
        wake = std::min(wake, host.deadline);
        if (!host.result.pingAnswered && host.sent < attemptsOf(host)) wake = std::min(wake, host.nextSend);
        anyDecided = anyDecided || decided(host, now);
    }
    const auto waitUs = std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
    const int waitMs = anyDecided ? 0 : int(std::max<qint64>(0, (waitUs + 999) / 1000));
    if (epoll_ >= 0) {
        epoll_event events[256];
        const int ready = ::epoll_wait(epoll_, events, 256, waitMs);
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.u64 == kArpKey) continue;  // read below
            if (events[i].data.u64 == kIcmpKey) {
                readReplies();
                noteDrops(Clock::now());
                continue;
            }
            const auto it = flight_.find(events[i].data.u64);
            if (it != flight_.end() && it->second.tcp >= 0) readPort(it->second);
        }
    } else if (waitMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }

    now = Clock::now();
    pumpArp(now);
    std::vector<Token> finished;
    for (const auto& [token, host] : flight_) {
        if (decided(host, now)) finished.push_back(token);
    }
    noteDrops(now);
    for (Token token : finished) {
        if (!retry(token)) finish(token, done);
    }
    startQueued(now);
}

HostChecker::Result HostChecker::CheckOne(quint32 address, const Config& config) {
    // One host needs one neighbour entry, which the kernel's table always has room for.
    Config one = config;
    one.arp = false;
    HostChecker checker(one);
    Result result;
    checker.add(0, address);
    while (!checker.idle()) checker.step(1000, [&result](Token, const Result& r) { result = r; });
    return result;
}

}  // namespace fendrake
