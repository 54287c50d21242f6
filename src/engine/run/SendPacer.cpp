// SPDX-License-Identifier: MIT
#include "engine/run/SendPacer.h"

#include <algorithm>

namespace fendrake {

namespace {
using namespace std::chrono_literals;
// A burst may use the tokens of this long a time.
constexpr double kBurstSeconds = 0.005;
// Growth after this long without a setback.
constexpr auto kGrowthStep = 100ms;
// One setback per this long: a burst of refusals is one event, not a collapse to the minimum.
constexpr auto kSetbackGap = 50ms;
}  // namespace

// The rate starts clamped into minRate..maxRate, with one token so the first host may start at
// once. Both setback times lie an hour back, so the first refusal takes effect at once and, when
// neighbourLifetime is shorter than that hour, budget recovery is not held off.
SendPacer::SendPacer(Limits limits, Clock::time_point now)
    : limits_(limits),
      rate_(std::clamp(limits.startRate, limits.minRate, limits.maxRate)),
      tokens_(1),
      budget_(std::max(1, limits.neighbourBudget)),
      lastRefill_(now),
      lastSetback_(now - 1h),
      lastBudgetSetback_(now - 1h),
      lastGrowth_(now),
      lastBudgetGrowth_(now) {}

void SendPacer::refill(Clock::time_point now) {
    // Growth: multiplicative while calm, so a large range reaches a fast path's rate soon.
    if (now - lastSetback_ >= kGrowthStep && now - lastGrowth_ >= kGrowthStep) {
        rate_ = std::min(limits_.maxRate, rate_ * 1.25);
        lastGrowth_ = now;
    }
    // The budget recovers only after a whole neighbourLifetime without a table-full setback, by an
    // eighth of the limit each quarter lifetime: with 768 and 3500 ms, 96 more every 875 ms.
    if (budget_ < limits_.neighbourBudget && now - lastBudgetSetback_ >= limits_.neighbourLifetime &&
        now - lastBudgetGrowth_ >= limits_.neighbourLifetime / 4) {
        budget_ = std::min(limits_.neighbourBudget, budget_ + std::max(1, limits_.neighbourBudget / 8));
        lastBudgetGrowth_ = now;
    }
    // Tokens accrue by elapsed time times rate, capped at 5 ms worth but at least one: at 20000/s
    // the cap is 100. A time earlier than lastRefill_ adds nothing.
    const double seconds = std::chrono::duration<double>(now - lastRefill_).count();
    const double cap = std::max(1.0, rate_ * kBurstSeconds);
    tokens_ = std::min(cap, tokens_ + std::max(0.0, seconds) * rate_);
    lastRefill_ = now;
}

// Starts are pushed in call order, so with non-decreasing times the oldest are at the front.
void SendPacer::expire(Clock::time_point now) {
    while (!onLinkStarts_.empty() && now - onLinkStarts_.front() >= limits_.neighbourLifetime) onLinkStarts_.pop_front();
}

// This only asks; it takes no token, so each start must be followed by started().
bool SendPacer::mayStart(Clock::time_point now, bool onLink) {
    refill(now);
    if (tokens_ < 1) return false;
    if (!onLink) return true;
    expire(now);
    return int(onLinkStarts_.size()) < budget_;
}

void SendPacer::started(Clock::time_point now, bool onLink) {
    tokens_ -= 1;
    if (onLink) onLinkStarts_.push_back(now);
}

// The token wait is (1 - tokens) / rate: 0.4 tokens at 2000/s gives 0.3 ms. When the on-link
// starts fill the budget, entry size - budget must expire: with 770 starts and budget 768 that is
// the third-oldest, after which 767 remain.
SendPacer::Clock::time_point SendPacer::nextStart(Clock::time_point now, bool onLink) {
    refill(now);
    Clock::time_point next = now;
    if (tokens_ < 1) next = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>((1 - tokens_) / rate_));
    if (onLink) {
        expire(now);
        if (int(onLinkStarts_.size()) >= budget_ && !onLinkStarts_.empty()) {
            const std::size_t freeing = onLinkStarts_.size() - std::size_t(budget_);
            next = std::max(next, onLinkStarts_[std::min(freeing, onLinkStarts_.size() - 1)] + limits_.neighbourLifetime);
        }
    }
    return next;
}

// The limit can only fall and never below 8: with 768, 300 gives 300, 4 gives 8, 1000 keeps 768.
void SendPacer::limitNeighbourBudget(int budget) {
    limits_.neighbourBudget = std::clamp(budget, 8, limits_.neighbourBudget);
    budget_ = std::min(budget_, limits_.neighbourBudget);
}

void SendPacer::sendRefused(Clock::time_point now, bool tableFull) {
    // A setback halves the rate no lower than minRate and drops saved tokens (any debt stays). It
    // also holds growth off for the next 100 ms.
    if (now - lastSetback_ >= kSetbackGap) {
        rate_ = std::max(limits_.minRate, rate_ / 2);
        tokens_ = std::min(tokens_, 0.0);
        lastSetback_ = now;
    }
    if (tableFull && now - lastBudgetSetback_ >= kSetbackGap) {
        // A full table halves the budget no lower than 8: 768, 384, 192.
        budget_ = std::max(8, budget_ / 2);
        lastBudgetSetback_ = now;
    }
}

void SendPacer::repliesLost(Clock::time_point now) { sendRefused(now, false); }

}  // namespace fendrake
