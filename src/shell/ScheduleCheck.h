// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include "settings/ProgramSettings.h"

namespace fendrake {

// What the schedule check needs of the program: the scheduled engine and the settings store.
class ScheduledSearchHost {
public:
    virtual ~ScheduledSearchHost() = default;

    // The scheduled engine's IsSearching.
    virtual bool IsScheduledSearchBusy() const = 0;
    // Loads the options file into the scheduled options record and starts the scheduled
    // engine with it; false, starting nothing, when the file cannot be loaded.
    virtual bool StartScheduledSearch(const QString& soFile) = 0;
    // Stores the Scheduling section after the check moved StartDate on.
    virtual void SaveScheduling(const SchedulingSettings& scheduling) = 0;
};

// The scheduled search's timer tick (every 5 seconds on the user-interface thread), with the
// clock and the program given from outside so that every window can be tested.
//
// A run is due when now lies strictly inside the window after StartDate, or after StartDate
// plus one period; the window is 30 seconds for a periodic schedule and 7 for "only once".
// StartDate 0 is never due. A periodic schedule re-arms itself: once a run has started, and
// whenever both windows have passed unused (the program was not running), StartDate moves on
// by whole periods to the next start still to come and is stored, so the schedule keeps
// running every period and one window never starts two runs.
// REQUIRES: external synchronisation (the user-interface thread).
class ScheduleCheck {
public:
    enum class Outcome {
        Idle,         // nothing due, or the schedule is off
        Busy,         // a scheduled run is still going
        Finished,     // the scheduled run has ended; nothing else on this tick
        Started,      // a run was started
        LoadFailed,   // due, but the options file could not be loaded; later ticks retry
    };

    static constexpr qint64 kPeriodicWindow = 30;
    static constexpr qint64 kOnceWindow = 7;

    // One tick at now (seconds since 1970 UTC). scheduling may be changed (StartDate re-armed);
    // host.SaveScheduling is then called with it.
    Outcome Tick(qint64 now, SchedulingSettings& scheduling, ScheduledSearchHost& host);

    bool running() const { return running_; }
    // Start time of the current (or last) scheduled run.
    qint64 runStart() const { return runStart_; }

    // Whether the schedule is due at now (Enabled is not looked at).
    static bool IsDue(const SchedulingSettings& scheduling, qint64 now);
    // The first start S + k*P (k >= 1) that lies after now; startDate itself when the schedule
    // is not periodic or the result would not fit in the store's 32 bits.
    static qint64 NextStartAfter(qint64 startDate, qint64 period, qint64 now);

private:
    // Moves StartDate to the first start after the given time; false when it stays.
    static bool rearm(SchedulingSettings& scheduling, qint64 after);

    bool running_ = false;
    qint64 runStart_ = 0;
};

}  // namespace fendrake
