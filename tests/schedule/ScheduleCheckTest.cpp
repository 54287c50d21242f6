// SPDX-License-Identifier: MIT
#include "shell/ScheduleCheck.h"

#include <gtest/gtest.h>

#include <vector>

namespace fendrake {
namespace {

// A fixed schedule start in epoch seconds shared by every test.
constexpr qint64 kS = 1796479200;  // 5 December 2026 14:00:00 UTC
// Period index 0 means a single start; index 4 is the hourly period, whose length is kHourSeconds.
constexpr qint32 kOnce = 0;
constexpr qint32 kHour = 4;
constexpr qint64 kHourSeconds = 3600;

using Outcome = ScheduleCheck::Outcome;

// Host that records each start and each saved start date; a successful start marks it busy so the
// next tick sees a running search until the test clears busy, and loads false makes every start
// fail.
class FakeHost : public ScheduledSearchHost {
public:
    bool busy = false;
    bool loads = true;
    std::vector<QString> started;
    std::vector<qint64> saved;

    bool IsScheduledSearchBusy() const override { return busy; }
    bool StartScheduledSearch(const QString& soFile) override
    {
        if (!loads)
            return false;
        started.push_back(soFile);
        busy = true;
        return true;
    }
    void SaveScheduling(const SchedulingSettings& scheduling) override { saved.push_back(scheduling.StartDate); }
};

// Builds an enabled schedule for a fixed file, start time and period index.
SchedulingSettings Schedule(qint64 start, qint32 period)
{
    SchedulingSettings s;
    s.Enabled = true;
    s.SoFile = "/srv/nightly.so";
    s.StartDate = start;
    s.Period = period;
    return s;
}

// Per the cases, a single start is due only when now - start is 1 to 6 seconds, and an hourly one
// only 1 to 29 seconds after its start or the next period's start; the exact start second, the
// window ends, a third period, a negative period and a zero start date are never due. Period index
// 20, beyond the period table, acts like the single start here.
TEST(ScheduleCheckTest, DueOnlyStrictlyInsideTheWindows)
{
    const struct {
        qint32 period;
        qint64 start;
        qint64 offset;  // now - start
        bool due;
    } cases[] = {
        {kOnce, kS, 0, false},   {kOnce, kS, 3, true},     {kOnce, kS, 6, true},    {kOnce, kS, 7, false},
        {kOnce, kS, -1, false},  {kHour, kS, 0, false},    {kHour, kS, 1, true},    {kHour, kS, 29, true},
        {kHour, kS, 30, false},  {kHour, kS, 3600, false}, {kHour, kS, 3601, true}, {kHour, kS, 3629, true},
        {kHour, kS, 3630, false}, {kHour, kS, 7201, false},
        {20, kS, 6, true},       {20, kS, 8, false},       {-1, kS, 29, false},
        {kOnce, 0, 3, false},    {kHour, 0, 3601, false},
    };
    for (const auto& c : cases) {
        // A case with start 0 still measures its offset from kS, so now is a real time while the
        // schedule itself has no date.
        const qint64 now = (c.start ? c.start : kS) + c.offset;
        EXPECT_EQ(ScheduleCheck::IsDue(Schedule(c.start, c.period), now), c.due)
            << "period " << c.period << " start " << c.start << " offset " << c.offset;
    }
}

TEST(ScheduleCheckTest, OneRunAtATimeAndTheFlagClearsOnAnIdleTick)
{
    ScheduleCheck check;
    FakeHost host;
    SchedulingSettings s = Schedule(kS, kOnce);
    s.Enabled = false;
    // A disabled schedule stays idle even inside its window.
    EXPECT_EQ(check.Tick(kS + 3, s, host), Outcome::Idle);
    s.Enabled = true;
    EXPECT_EQ(check.Tick(kS + 3, s, host), Outcome::Started);
    EXPECT_TRUE(check.running());
    // runStart records the tick time at which the run began, not the scheduled start.
    EXPECT_EQ(check.runStart(), kS + 3);
    EXPECT_EQ(host.started, std::vector<QString>{"/srv/nightly.so"});
    // While the host reports a search, ticks report Busy and start nothing.
    EXPECT_EQ(check.Tick(kS + 5, s, host), Outcome::Busy);
    host.busy = false;
    // The first idle tick after a run reports Finished and clears running; it does not start again
    // even though the window is still open.
    EXPECT_EQ(check.Tick(kS + 6, s, host), Outcome::Finished);  // inside the window, yet starts nothing
    EXPECT_FALSE(check.running());
    EXPECT_EQ(check.Tick(kS + 11, s, host), Outcome::Idle);
    EXPECT_EQ(host.started.size(), 1u);
    // A single start leaves StartDate as it is and saves nothing, so once its window passes it
    // stays idle.
    EXPECT_EQ(s.StartDate, kS);  // "only once" keeps its date
    EXPECT_TRUE(host.saved.empty());
}

TEST(ScheduleCheckTest, AFileThatDoesNotLoadIsRetriedInsideTheWindow)
{
    ScheduleCheck check;
    FakeHost host;
    SchedulingSettings s = Schedule(kS, kOnce);
    host.loads = false;
    // A start the host refuses reports LoadFailed and leaves no run marked, so a later tick inside
    // the same window tries again.
    EXPECT_EQ(check.Tick(kS + 1, s, host), Outcome::LoadFailed);
    EXPECT_FALSE(check.running());
    host.loads = true;
    EXPECT_EQ(check.Tick(kS + 6, s, host), Outcome::Started);
}

TEST(ScheduleCheckTest, PeriodicScheduleReArmsAfterEachStart)
{
    ScheduleCheck check;
    FakeHost host;
    SchedulingSettings s = Schedule(kS, kHour);
    qint64 start = kS;
    for (int period = 0; period < 4; ++period) {
        // Starting an hourly run moves StartDate one period on and hands it to the host to save,
        // so the remaining ticks of this window are no longer due.
        EXPECT_EQ(check.Tick(start + 5, s, host), Outcome::Started) << period;
        EXPECT_EQ(s.StartDate, start + kHourSeconds);
        host.busy = false;
        // The idle tick after a quick run reports Finished, and the later ticks are Idle because
        // the moved StartDate is an hour away.
        EXPECT_EQ(check.Tick(start + 10, s, host), Outcome::Finished);
        // A quick run is not started a second time in the same window.
        EXPECT_EQ(check.Tick(start + 15, s, host), Outcome::Idle);
        EXPECT_EQ(check.Tick(start + 20, s, host), Outcome::Idle);
        start += kHourSeconds;
    }
    EXPECT_EQ(host.started.size(), 4u);
    // One save per start, each one period later than the last.
    EXPECT_EQ(host.saved, (std::vector<qint64>{kS + 3600, kS + 7200, kS + 10800, kS + 14400}));
}

TEST(ScheduleCheckTest, MissedPeriodsMoveOnToTheNextStart)
{
    ScheduleCheck check;
    FakeHost host;
    // The program was not running for three periods.
    SchedulingSettings s = Schedule(kS, kHour);
    // Three periods after the start, past the current window, the tick moves StartDate to the next
    // start after now and saves it without starting anything.
    EXPECT_EQ(check.Tick(kS + 3 * kHourSeconds + 100, s, host), Outcome::Idle);
    EXPECT_EQ(s.StartDate, kS + 4 * kHourSeconds);
    EXPECT_EQ(host.saved, std::vector<qint64>{kS + 4 * kHourSeconds});
    // The moved date then opens a normal window, and two seconds in the search starts.
    EXPECT_EQ(check.Tick(kS + 4 * kHourSeconds + 2, s, host), Outcome::Started);

    // Back inside a later period's window: that start still counts.
    ScheduleCheck again;
    SchedulingSettings late = Schedule(kS, kHour);
    // Ten seconds into a later period's window the tick only moves StartDate onto that period's
    // start; the next tick, still inside the window, starts the run.
    EXPECT_EQ(again.Tick(kS + 2 * kHourSeconds + 10, late, host), Outcome::Idle);
    EXPECT_EQ(late.StartDate, kS + 2 * kHourSeconds);
    EXPECT_EQ(again.Tick(kS + 2 * kHourSeconds + 15, late, host), Outcome::Started);

    // Before the second window, nothing is moved.
    SchedulingSettings waiting = Schedule(kS, kHour);
    ScheduleCheck third;
    // Inside the first period, before the second window opens, StartDate is left unchanged.
    EXPECT_EQ(third.Tick(kS + 100, waiting, host), Outcome::Idle);
    EXPECT_EQ(waiting.StartDate, kS);
}

TEST(ScheduleCheckTest, NextStartStaysWithinTheStoredRange)
{
    // The next start is the first start plus a whole number of periods that is later than now and
    // at least one period on: now equal to a start moves to the one after, and a now before the
    // start still gives start + period.
    EXPECT_EQ(ScheduleCheck::NextStartAfter(kS, 900, kS), kS + 900);
    EXPECT_EQ(ScheduleCheck::NextStartAfter(kS, 900, kS + 899), kS + 900);
    EXPECT_EQ(ScheduleCheck::NextStartAfter(kS, 900, kS + 900), kS + 1800);
    EXPECT_EQ(ScheduleCheck::NextStartAfter(kS, 900, kS - 5000), kS + 900);
    // A period of 0 returns the start unchanged.
    EXPECT_EQ(ScheduleCheck::NextStartAfter(kS, 0, kS + 5000), kS);
    // When the next start would not fit the 32 bits the settings store keeps, the start is
    // returned as it is.
    EXPECT_EQ(ScheduleCheck::NextStartAfter(0xFFFFF000LL, 604800, 0xFFFFF010LL), 0xFFFFF000LL);
}

}  // namespace
}  // namespace fendrake
