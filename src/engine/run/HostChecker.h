// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <chrono>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/run/IcmpEchoSocket.h"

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
// happened within attempts x timeoutMs. At most `window` hosts are in flight at once, so a
// range of silent hosts costs about one timeout per `window` hosts, not one per host.
// A request the system cannot send for the moment (its neighbour table is full while many
// hosts of the local network are being resolved) is sent again a little later instead of
// counting as an unanswered attempt, so a large window slows down on a crowded network
// rather than calling live hosts offline. With probeSmbPort the window is also kept within
// the process's limit of open files.
// Thread safety: one thread per object.
class HostChecker {
public:
    struct Config {
        int attempts = 2;
        int timeoutMs = 30;
        bool probeSmbPort = true;
        int window = 4096;
    };
    struct Result {
        bool online = false;
        bool pingAnswered = false;
        SmbPortState port = SmbPortState::Unknown;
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
    // Drops every queued and in-flight host without reporting it.
    void abandon();

    // Checks one host to the end (blocking the caller for at most attempts x timeoutMs).
    static Result CheckOne(quint32 address, const Config& config);

private:
    using Clock = std::chrono::steady_clock;
    struct Host {
        Token token = 0;
        quint32 address = 0;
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
    void sendDue(Clock::time_point now);
    void connectDue();
    void readReplies();
    void readPort(Host& host);
    void finish(Token token, const Done& done);
    bool decided(const Host& host, Clock::time_point now) const;
    static int FitWindowToOpenFiles(int window);
    void closeTcp(Host& host);

    Config config_;
    IcmpEchoSocket icmp_;
    quint16 nextSequence_ = 1;
    int epoll_ = -1;  // the ICMP socket and every pending connection
    std::deque<std::pair<Token, quint32>> queue_;
    std::unordered_map<Token, Host> flight_;
    std::unordered_map<quint16, Token> sequences_;  // requests in flight -> host token
};

}  // namespace fendrake
