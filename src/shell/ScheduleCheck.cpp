// SPDX-License-Identifier: MIT
#include "shell/ScheduleCheck.h"

namespace fendrake {

namespace {

constexpr qint64 kLargestStoredTime = 0xFFFFFFFFLL;

bool inside(qint64 from, qint64 window, qint64 now) { return from < now && now < from + window; }

}  // namespace

bool ScheduleCheck::IsDue(const SchedulingSettings& scheduling, qint64 now)
{
    const qint64 period = ProgramSettings::periodSecondsFor(scheduling.Period);
    const qint64 window = period != 0 ? kPeriodicWindow : kOnceWindow;
    // StartDate 0 stands for "now", which is never strictly after itself.
    const qint64 start = scheduling.StartDate != 0 ? scheduling.StartDate : now;
    const qint64 next = start + period;
    return inside(start, window, now) || (next != 0 && inside(next, window, now));
}

qint64 ScheduleCheck::NextStartAfter(qint64 startDate, qint64 period, qint64 now)
{
    if (period <= 0 || startDate <= 0)
        return startDate;
    const qint64 steps = now < startDate ? 1 : (now - startDate) / period + 1;
    const qint64 next = startDate + steps * period;
    return next > kLargestStoredTime ? startDate : next;
}

bool ScheduleCheck::rearm(SchedulingSettings& scheduling, qint64 after)
{
    const qint64 next = NextStartAfter(scheduling.StartDate, ProgramSettings::periodSecondsFor(scheduling.Period), after);
    if (next == scheduling.StartDate)
        return false;
    scheduling.StartDate = next;
    return true;
}

ScheduleCheck::Outcome ScheduleCheck::Tick(qint64 now, SchedulingSettings& scheduling, ScheduledSearchHost& host)
{
    if (running_) {
        if (host.IsScheduledSearchBusy())
            return Outcome::Busy;
        running_ = false;
        return Outcome::Finished;
    }
    if (!scheduling.Enabled)
        return Outcome::Idle;
    const qint64 period = ProgramSettings::periodSecondsFor(scheduling.Period);
    if (!IsDue(scheduling, now)) {
        // Both windows passed while the program was not running: a periodic schedule would
        // never be due again, so it moves on to its next start; a start whose window is still
        // open counts, so that the next tick runs it.
        const bool bothPassed = scheduling.StartDate != 0 && now >= scheduling.StartDate + period + kPeriodicWindow;
        if (period != 0 && bothPassed && rearm(scheduling, now - kPeriodicWindow))
            host.SaveScheduling(scheduling);
        return Outcome::Idle;
    }
    if (!host.StartScheduledSearch(scheduling.SoFile))
        return Outcome::LoadFailed;
    runStart_ = now;
    running_ = true;
    if (period != 0 && rearm(scheduling, now))
        host.SaveScheduling(scheduling);
    return Outcome::Started;
}

}  // namespace fendrake
