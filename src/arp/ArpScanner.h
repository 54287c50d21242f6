// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace fendrake {

// An IPv4 interface that resolves addresses by ARP: its segment, its own address there (the
// only sender address our requests ever carry) and its hardware address.
struct ArpLink {
    std::string name;
    int ifindex = 0;
    std::uint32_t address = 0;  // host order
    std::uint32_t mask = 0;     // host order
    std::array<std::uint8_t, 6> mac{};

    bool holds(std::uint32_t target) const {
        return (target & mask) == (address & mask) && target != address && mask != 0xFFFFFFFFu;
    }
};

// Asks hosts on the local Ethernet segments directly by ARP whether they are there: one
// broadcast request per attempt from a packet socket, without the kernel's neighbour table
// (which holds about a thousand entries and keeps one for every silent address for seconds).
// A host that answers is online; one that answered none of `attempts` requests, each given
// waitMs, is offline (on a segment, a host that does not answer ARP cannot be reached by any
// other protocol either).
//
// Requests go out at a paced rate that halves when the system refuses a send for the moment
// or drops received packets for a full queue, and recovers to the configured rate while
// neither happens. Needs CAP_NET_RAW for the socket; nothing else.
// Thread safety: one thread per object.
class ArpScanner {
public:
    using Clock = std::chrono::steady_clock;
    struct Config {
        double rate = 5000;  // requests per second at most
        double minRate = 100;
        int attempts = 2;
        int waitMs = 500;    // after each request
    };
    enum class Verdict : char { Online = '+', Offline = '-', NotOnLink = '?' };
    struct Answer {
        std::uint32_t address = 0;
        Verdict verdict = Verdict::Offline;
    };

    explicit ArpScanner(Config config);
    ArpScanner(Config config, std::vector<ArpLink> links);  // a fixed interface table
    ~ArpScanner();
    ArpScanner(const ArpScanner&) = delete;
    ArpScanner& operator=(const ArpScanner&) = delete;

    // Opens the packet socket; false with errno set (EPERM without CAP_NET_RAW).
    bool open();
    int fd() const { return fd_; }

    // Queues a host (host order). One not on any ARP segment is answered NotOnLink at the
    // next pump(); one already pending is not asked twice.
    void add(std::uint32_t address);
    // Sends the requests that are due, reads the replies that arrived, and appends every host
    // decided meanwhile to out.
    void pump(Clock::time_point now, std::vector<Answer>& out);
    // When pump() next has something to do if no packet arrives first.
    Clock::time_point nextWake(Clock::time_point now) const;
    bool idle() const { return hosts_.empty() && notOnLink_.empty(); }
    // Hosts added and not answered yet.
    std::size_t pending() const { return hosts_.size() + notOnLink_.size(); }
    double rate() const { return rate_; }

    // The up, ARP-capable IPv4 interfaces of this network namespace.
    static std::vector<ArpLink> Links();
    // The link whose segment holds target; null when none does.
    static const ArpLink* LinkFor(const std::vector<ArpLink>& links, std::uint32_t target);
    // The ARP payload of a request from link for target (RFC 826, Ethernet and IPv4).
    static std::array<std::uint8_t, 28> Request(const ArpLink& link, std::uint32_t target);
    // The sender address of an ARP packet that proves its sender present: a reply, or a
    // request of its own. Nothing for anything else or a malformed packet.
    static std::optional<std::uint32_t> Sender(const std::uint8_t* packet, std::size_t length);

private:
    struct Host {
        int sent = 0;
        const ArpLink* link = nullptr;
    };
    struct Due {
        Clock::time_point at;
        std::uint32_t address = 0;
    };

    void sendDue(Clock::time_point now);
    bool sendOne(Clock::time_point now, std::uint32_t address, Host& host);
    void readReplies(std::vector<Answer>& out);
    void expire(Clock::time_point now, std::vector<Answer>& out);
    void noteDrops(Clock::time_point now);
    void refill(Clock::time_point now);

    Config config_;
    std::vector<ArpLink> links_;
    int fd_ = -1;
    double rate_;
    double tokens_ = 1;
    Clock::time_point lastRefill_{};
    Clock::time_point lastSetback_{};
    Clock::time_point blockedUntil_{};  // a send was refused: nothing before then
    std::unordered_map<std::uint32_t, Host> hosts_;  // pending, by address
    std::deque<std::uint32_t> fresh_;                // not asked yet, in order
    std::deque<Due> waiting_;                        // asked; due for the next request or the verdict
    std::vector<std::uint32_t> notOnLink_;
};

}  // namespace fendrake
