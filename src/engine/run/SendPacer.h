// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <deque>

namespace fendrake {

// Paces the start of host checks to what the path can take:
// - a send rate (token bucket) that halves when the system refuses a send for the moment
//   (ENOBUFS, EAGAIN, a full neighbour table) or when replies were dropped because the
//   receive queue overflowed, and grows again while neither happens;
// - for targets on the local segment, a bound on the hosts started within the time the kernel
//   keeps an unresolved neighbour entry, so that entries for silent addresses never fill
//   the table and push out the requests to live ones. The bound halves on a send refused
//   for a full table (other programs use the table too) and recovers over time.
// Times are passed in, so the pacing is a pure function of the events.
// Thread safety: one thread per object.
class SendPacer {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        double startRate = 20000;  // hosts per second
        double minRate = 50;
        double maxRate = 200000;
        int neighbourBudget = 768;  // new on-link hosts within neighbourLifetime
        Clock::duration neighbourLifetime = std::chrono::milliseconds(3500);
    };

    explicit SendPacer(Limits limits, Clock::time_point now);

    // Whether a host may start now; onLink: it needs a neighbour entry of its own.
    bool mayStart(Clock::time_point now, bool onLink);
    void started(Clock::time_point now, bool onLink);
    // The earliest time at which mayStart could become true (now when it is).
    Clock::time_point nextStart(Clock::time_point now, bool onLink);

    // A send was refused for the moment; tableFull: because no neighbour entry could be made.
    void sendRefused(Clock::time_point now, bool tableFull);
    // Replies were dropped before they could be read.
    void repliesLost(Clock::time_point now);
    // Lowers the bound on on-link hosts within the neighbour lifetime for good.
    void limitNeighbourBudget(int budget);

    double rate() const { return rate_; }
    int neighbourBudget() const { return budget_; }

private:
    void refill(Clock::time_point now);
    void expire(Clock::time_point now);

    Limits limits_;
    double rate_;
    double tokens_;
    int budget_;
    Clock::time_point lastRefill_;
    Clock::time_point lastSetback_;        // of the rate
    Clock::time_point lastBudgetSetback_;
    Clock::time_point lastGrowth_;
    Clock::time_point lastBudgetGrowth_;
    std::deque<Clock::time_point> onLinkStarts_;  // within neighbourLifetime
};

}  // namespace fendrake
