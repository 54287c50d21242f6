// SPDX-License-Identifier: MIT
#include "arp/ArpScanner.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace fendrake {

namespace {

// ARP header values for Ethernet hardware and IPv4 protocol addresses, and the two operation
// codes.
constexpr std::uint16_t kHardwareEthernet = 1;
constexpr std::uint16_t kProtocolIPv4 = 0x0800;
constexpr std::uint16_t kOpRequest = 1;
constexpr std::uint16_t kOpReply = 2;
// A refused send (a full device queue) is tried again after this.
constexpr auto kSendBackoff = std::chrono::milliseconds(2);
// The rate recovers by a quarter per this much time without trouble.
constexpr auto kRecovery = std::chrono::milliseconds(200);

// Writes in network byte order, most significant byte first.
void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = std::uint8_t(value >> 8);
    at[1] = std::uint8_t(value);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, std::uint16_t(value >> 16));
    Put16(at + 2, std::uint16_t(value));
}

// Reads big-endian, the inverse of Put16.
std::uint16_t Get16(const std::uint8_t* at) { return std::uint16_t(at[0] << 8 | at[1]); }

std::uint32_t Get32(const std::uint8_t* at) { return std::uint32_t(Get16(at)) << 16 | Get16(at + 2); }

// Errors that mean the system is short of room for the moment; sendOne() backs off on these
// instead of counting the attempt.
bool Transient(int error) { return error == ENOBUFS || error == EAGAIN || error == ENOMEM; }

}  // namespace

// Uses the interfaces of this namespace as they are at construction; later changes are not seen.
ArpScanner::ArpScanner(Config config) : ArpScanner(config, Links()) {}

ArpScanner::ArpScanner(Config config, std::vector<ArpLink> links)
    : config_(config), links_(std::move(links)), rate_(std::max(config.minRate, config.rate)) {
    // At least one request and a wait of at least 1 ms per host, whatever the config says.
    config_.attempts = std::max(1, config_.attempts);
    config_.waitMs = std::max(1, config_.waitMs);
}

ArpScanner::~ArpScanner() {
    if (fd_ >= 0) ::close(fd_);
}

// Calling again once open keeps the existing socket.
bool ArpScanner::open() {
    if (fd_ >= 0) return true;
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ARP));
    if (fd_ < 0) return false;
    // The socket would also see every request it sends, thousands a second, and they would
    // crowd the replies out of the receive queue.
    const int on = 1;
    ::setsockopt(fd_, SOL_PACKET, PACKET_IGNORE_OUTGOING, &on, sizeof on);
    // Thousands of hosts may answer within a second (the forced size needs CAP_NET_ADMIN; the
    // helper gets what the system allows).
    const int buffer = 4 << 20;
    // The forced size fails without CAP_NET_ADMIN; the plain option then gives as much as the
    // system limit allows.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    return true;
}

// Two passes: the first collects the hardware address of each Ethernet interface by name, the
// second pairs each IPv4 address with the hardware address of the interface of the same name.
std::vector<ArpLink> ArpScanner::Links() {
    std::vector<ArpLink> links;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return links;
    std::vector<std::pair<std::string, std::array<std::uint8_t, 6>>> macs;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_name || !it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        // Only 6-byte Ethernet addresses fit the requests Request() builds.
        if (ll->sll_hatype != ARPHRD_ETHER || ll->sll_halen != 6) continue;
        std::array<std::uint8_t, 6> mac{};
        std::memcpy(mac.data(), ll->sll_addr, 6);
        macs.emplace_back(it->ifa_name, mac);
    }
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_name || !it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_netmask) continue;
        const unsigned flags = it->ifa_flags;
        // Down, loopback, no-ARP and point-to-point interfaces are left out.
        if (!(flags & IFF_UP) || (flags & (IFF_LOOPBACK | IFF_NOARP | IFF_POINTOPOINT))) continue;
        const auto mac = std::find_if(macs.begin(), macs.end(), [&](const auto& m) { return m.first == it->ifa_name; });
        if (mac == macs.end()) continue;
        ArpLink link;
        link.name = it->ifa_name;
        link.ifindex = int(::if_nametoindex(it->ifa_name));
        link.address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        link.mask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
        link.mac = mac->second;
        // An index of 0 means the name no longer resolves, and packets could not be sent on it.
        if (link.ifindex > 0) links.push_back(link);
    }
    ::freeifaddrs(list);
    // The narrowest segment that holds a target is the one the kernel's route would pick.
    std::stable_sort(links.begin(), links.end(), [](const ArpLink& a, const ArpLink& b) { return a.mask > b.mask; });
    return links;
}

// Links must already be sorted narrowest first, as Links() returns them, since the first holding
// link wins.
const ArpLink* ArpScanner::LinkFor(const std::vector<ArpLink>& links, std::uint32_t target) {
    // Our own addresses are no hosts to ask, whichever segment holds them; nor are a
    // segment's network and broadcast addresses.
    for (const ArpLink& link : links)
        if (link.address == target) return nullptr;
    for (const ArpLink& link : links) {
        if (!link.holds(target)) continue;
        const std::uint32_t host = target & ~link.mask;
        if (link.mask < 0xFFFFFFFEu && (host == 0 || host == ~link.mask)) return nullptr;
        return &link;
    }
    return nullptr;
}

// Layout: hardware type, protocol type, address lengths 6 and 4, operation, then sender MAC at 8,
// sender IP at 14, target MAC at 18 and target IP at 24.
std::array<std::uint8_t, 28> ArpScanner::Request(const ArpLink& link, std::uint32_t target) {
    std::array<std::uint8_t, 28> p{};
    Put16(&p[0], kHardwareEthernet);
    Put16(&p[2], kProtocolIPv4);
    p[4] = 6;
    p[5] = 4;
    Put16(&p[6], kOpRequest);
    std::copy(link.mac.begin(), link.mac.end(), p.begin() + 8);
    Put32(&p[14], link.address);
    // Target hardware address: unknown, all zero.
    Put32(&p[24], target);
    return p;
}

// Checks the same fixed header fields that Request() writes before trusting the sender IP at
// offset 14.
std::optional<std::uint32_t> ArpScanner::Sender(const std::uint8_t* p, std::size_t length) {
    if (length < 28 || Get16(p) != kHardwareEthernet || Get16(p + 2) != kProtocolIPv4 || p[4] != 6 || p[5] != 4)
        return std::nullopt;
    const std::uint16_t op = Get16(p + 6);
    if (op != kOpReply && op != kOpRequest) return std::nullopt;
    const std::uint32_t sender = Get32(p + 14);
    if (sender == 0) return std::nullopt;  // an address probe of a host that has none yet
    return sender;
}

void ArpScanner::add(std::uint32_t address) {
    // Duplicates are ignored only while pending; a host already decided is asked again. Addresses
    // not on a link are never entered in hosts_, so each add of one yields its own NotOnLink
    // answer.
    if (hosts_.count(address)) return;
    const ArpLink* link = LinkFor(links_, address);
    if (!link) {
        notOnLink_.push_back(address);
        return;
    }
    // The pointer aims into links_, which is set only by the constructor, so it stays valid for
    // the object's life.
    hosts_[address].link = link;
    fresh_.push_back(address);
}

void ArpScanner::refill(Clock::time_point now) {
    // The first call starts the clock, so no tokens accrue for the time before it.
    if (lastRefill_ == Clock::time_point{}) lastRefill_ = now;
    const double seconds = std::chrono::duration<double>(now - lastRefill_).count();
    lastRefill_ = now;
    // Each recovery step restarts the 200 ms wait: at a configured 5000/s, a halved 2500 climbs to
    // 3125, 3906, 4883, then 5000.
    if (now - lastSetback_ >= kRecovery && rate_ < config_.rate) {
        rate_ = std::min(config_.rate, rate_ * 1.25);
        lastSetback_ = now;
    }
    // At most a few milliseconds' worth at once: bursts are what overflow queues.
    tokens_ = std::min(std::max(1.0, rate_ / 200), tokens_ + seconds * rate_);
}

// Each request is broadcast to ff:ff:ff:ff:ff:ff on the interface that holds the host.
bool ArpScanner::sendOne(Clock::time_point now, std::uint32_t address, Host& host) {
    const auto payload = Request(*host.link, address);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = host.link->ifindex;
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xFF, 6);
    if (::sendto(fd_, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0 &&
        Transient(errno)) {
        // A refused send halves the rate and blocks all sending for kSendBackoff; false keeps the
        // address at the front of fresh_ to be tried first.
        rate_ = std::max(config_.minRate, rate_ / 2);
        lastSetback_ = now;
        blockedUntil_ = now + kSendBackoff;
        return false;
    }
    // Any other failure (the device went down) counts as an attempt that got no answer.
    ++host.sent;
    // expire() looks only at the front of waiting_, which stays in due order because waitMs is
    // fixed and each call passes a later or equal now.
    waiting_.push_back({now + std::chrono::milliseconds(config_.waitMs), address});
    tokens_ -= 1;
    return true;
}

// While a refused send's backoff lasts, refill() is not called, so the blocked time adds tokens
// only at the next refill.
void ArpScanner::sendDue(Clock::time_point now) {
    if (fd_ < 0 || now < blockedUntil_) return;
    refill(now);
    while (tokens_ >= 1 && !fresh_.empty()) {
        const std::uint32_t address = fresh_.front();
        const auto it = hosts_.find(address);
        // A host re-queued for another attempt may answer before its turn comes.
        if (it == hosts_.end()) {  // answered before its turn
            fresh_.pop_front();
            continue;
        }
        if (!sendOne(now, address, it->second)) return;
        fresh_.pop_front();
    }
}

// Drains the non-blocking socket until recvfrom fails, EAGAIN included; only interrupts retry.
void ArpScanner::readReplies(std::vector<Answer>& out) {
    if (fd_ < 0) return;
    // The 28 bytes that Sender() reads fit; longer frames are cut short, which does not matter.
    std::uint8_t packet[128];
    for (;;) {
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Skips the scanner's own requests in case PACKET_IGNORE_OUTGOING was not accepted, since
        // its result is unchecked.
        if (from.sll_pkttype == PACKET_OUTGOING) continue;
        const auto sender = Sender(packet, std::size_t(length));
        if (!sender) continue;
        const auto it = hosts_.find(*sender);
        // A host counts only when heard on the interface it was asked on; packets from addresses
        // not pending are ignored.
        if (it == hosts_.end() || it->second.link->ifindex != from.sll_ifindex) continue;
        hosts_.erase(it);
        out.push_back({*sender, Verdict::Online});
    }
}

// With attempts 2: the first expiry finds sent 1 and puts the host back in front; the second finds
// sent 2 and answers Offline, about 2 × waitMs after the first request.
void ArpScanner::expire(Clock::time_point now, std::vector<Answer>& out) {
    while (!waiting_.empty() && waiting_.front().at <= now) {
        const std::uint32_t address = waiting_.front().address;
        waiting_.pop_front();
        const auto it = hosts_.find(address);
        if (it == hosts_.end()) continue;
        if (it->second.sent < config_.attempts) {
            // Asked again ahead of hosts not asked yet, so its verdict is not held up.
            fresh_.push_front(address);
            continue;
        }
        hosts_.erase(it);
        out.push_back({address, Verdict::Offline});
    }
}

// Any received packet dropped for a full queue since the last call halves the rate, like a refused
// send.
void ArpScanner::noteDrops(Clock::time_point now) {
    tpacket_stats stats{};
    socklen_t length = sizeof stats;
    // Reading the counters resets them.
    if (::getsockopt(fd_, SOL_PACKET, PACKET_STATISTICS, &stats, &length) != 0 || stats.tp_drops == 0) return;
    rate_ = std::max(config_.minRate, rate_ / 2);
    lastSetback_ = now;
}

// Replies are read before expiry, so a host that answered just before its deadline is Online, not
// Offline; sending comes last, after expiry has put repeats in front.
void ArpScanner::pump(Clock::time_point now, std::vector<Answer>& out) {
    for (std::uint32_t address : notOnLink_) out.push_back({address, Verdict::NotOnLink});
    notOnLink_.clear();
    // Without an open socket only the NotOnLink answers are given; the other hosts stay pending.
    if (fd_ < 0) return;
    readReplies(out);
    noteDrops(now);
    expire(now, out);
    sendDue(now);
}

ArpScanner::Clock::time_point ArpScanner::nextWake(Clock::time_point now) const {
    // The loop wakes at least once a second even with nothing due.
    Clock::time_point wake = now + std::chrono::seconds(1);
    // NotOnLink answers can be handed out at once.
    if (!notOnLink_.empty()) return now;
    if (!waiting_.empty()) wake = std::min(wake, waiting_.front().at);
    if (!fresh_.empty()) {
        const double missing = std::max(0.0, 1.0 - tokens_);
        // Time to earn the missing part of one token: with 0.4 tokens at 5000/s, 0.6 / 5000 s =
        // 120 µs.
        const auto refill = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(missing / rate_));
        // A refused send's backoff delays the next send whatever the tokens say.
        wake = std::min(wake, std::max(blockedUntil_, now + refill));
    }
    // Never a time already passed, so the caller's wait is never negative.
    return std::max(now, wake);
}

}  // namespace fendrake
