// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <chrono>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/run/ArpChannel.h"
#include "engine/run/IcmpEchoSocket.h"
#include "engine/run/LinkPaths.h"
#include "engine/run/SendPacer.h"

namespace fendrake {

// What a check found out about port 445 of a host.
enum class SmbPortState {
    Unknown,      // not tried, or no answer yet
    Open,         // a TCP connection was accepted
    Refused,      // the host answered with a reset: it is up, but no SMB server listens
    Unreachable,  // the network said the host cannot be reached
};

// Decides for many IPv4 hosts at once whether they are online: each host gets up to
// `attempts` ICMP echo requests, one every `timeoutMs`, from one shared socket, and (with
// probeSmbPort) at the same moment a TCP connection attempt to port 445. A host is online as
// soon as an echo reply from it arrives or its port 445 accepts; it is offline when neither
// happened within attempts x timeoutMs, and again in a second round (retryRounds) at the end
// of the queue. At most `window` hosts are in flight at once, so a range of silent hosts costs
// about one timeout per `window` hosts, not one per host.
//
// Hosts start at a pace the path can take (SendPacer): a rate that halves when the system
// refuses a send for the moment or drops replies for a full receive queue, and grows while
// neither happens; replies are read between bursts of requests. A target on the local
// segment (LinkPaths) needs a neighbour entry of its own, which stays while the kernel tries
// to resolve a silent address; such targets start only as fast as the kernel's table can
// hold those entries (NeighbourLimits), and they are given the kernel's resolution time
// (its own repeated ARP requests stand for the second round). A request the system cannot
// send for the moment is sent again a little later instead of counting as an unanswered
// attempt. With probeSmbPort the window is also kept within the process's limit of open
// files, and the connection attempts start at the same pace as the echo requests.
//
// With arp, where this process may ask by ARP itself or through its helper (ArpChannel),
// targets on the local segment are asked by ARP instead, bypassing the neighbour table: one
// that answers is online (its port 445 is left to the connection that follows), one that does
// not answer is offline. Should the ARP helper fail, its hosts go the way above.
// Thread safety: one thread per object.
class HostChecker {
public:
    struct Config {
        int attempts = 2;
        int timeoutMs = 30;
        bool probeSmbPort = true;
        int window = 4096;
        int retryRounds = 1;  // further rounds for a host that nothing answered
        bool arp = true;      // ask on-link targets by ARP where the process can
    };
    struct Result {
        bool online = false;
        bool pingAnswered = false;
        SmbPortState port = SmbPortState::Unknown;
        bool askedByArp = false;  // decided by ARP alone
        bool arpAnswered = false;
    };
    using Token = quint64;
    using Done = std::function<void(Token, const Result&)>;

    explicit HostChecker(Config config);
    ~HostChecker();
    HostChecker(const HostChecker&) = delete;
    HostChecker& operator=(const HostChecker&) = delete;

    // False when no ICMP socket could be opened; hosts are then judged by port 445 alone
    // (offline when probeSmbPort is off).
    bool pingAvailable() const { return icmp_.isOpen(); }

    // Queues a host; it starts once a place in the window is free.
    void add(Token token, quint32 address);
    // Sends what is due, waits up to maxWaitMs for answers, and reports every host decided
    // meanwhile through done (on this thread). Returns early once a host was decided.
    void step(int maxWaitMs, const Done& done);
    // Nothing queued and nothing in flight.
    bool idle() const { return queue_.empty() && flight_.empty(); }
    // Hosts queued or in flight.
    std::size_t pending() const { return queue_.size() + flight_.size(); }
    const SendPacer& pacer() const { return pacer_; }
    // Whether on-link targets have been asked by ARP so far (in this process or the helper).
    bool arpInUse() const { return arp_ && !arp_->failed(); }
    bool arpInProcess() const { return arpInUse() && arp_->inProcess(); }
    // Drops every queued and in-flight host without reporting it.
    void abandon();

    // Checks one host to the end (blocking the caller for at most attempts x timeoutMs).
    static Result CheckOne(quint32 address, const Config& config);

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Token token = 0;
        quint32 address = 0;
        int round = 0;
        bool noArp = false;  // the ARP path could not take it
    };
    struct Host {
        Token token = 0;
        quint32 address = 0;
        int round = 0;
        bool onLink = false;        // needs a neighbour entry of its own
        bool viaArp = false;        // asked by ARP; decided by its answer alone
        bool arpDone = false;
        bool noArp = false;
        int sent = 0;               // echo requests sent so far
        int sendFailures = 0;       // requests the network refused at once
        Clock::time_point started;
        Clock::time_point nextSend;
        Clock::time_point deadline;
        std::vector<quint16> sequences;  // of the requests sent
        bool connectDue = false;    // the connection attempt is still to be started
        int tcp = -1;               // socket of the connection attempt, -1 when none is pending
        Result result;
    };

    void startQueued(Clock::time_point now);
    bool arpUsable();
    void pumpArp(Clock::time_point now);
    void requeueArpHosts(const std::vector<Token>& tokens);
    void sendDue(Clock::time_point now);
    void connectDue();
    void readReplies();
    void noteDrops(Clock::time_point now);
    void readPort(Host& host);
    void finish(Token token, const Done& done);
    bool retry(Token token);
    bool decided(const Host& host, Clock::time_point now) const;
    bool onLink(quint32 address) const;
    Clock::duration spanOf(bool onLink) const;
    int attemptsOf(const Host& host) const;
    static int FitWindowToOpenFiles(int window);
    void closeTcp(Host& host);

    Config config_;
    IcmpEchoSocket icmp_;
    quint16 nextSequence_ = 1;
    int epoll_ = -1;  // the ICMP socket and every pending connection
    LinkPaths paths_;
    int resolveMs_ = 0;  // the longest neighbour resolution time of the on-link devices
    SendPacer pacer_;
    quint32 dropped_ = 0;  // replies the ICMP socket had dropped at the last look
    std::deque<Pending> queue_;
    std::unordered_map<Token, Host> flight_;
    std::unordered_map<quint16, Token> sequences_;  // requests in flight -> host token
    std::unique_ptr<ArpChannel> arp_;  // opened when the first on-link target starts
    bool arpTried_ = false;
    std::unordered_multimap<quint32, Token> arpHosts_;  // hosts waiting for an ARP answer
};

}  // namespace fendrake
