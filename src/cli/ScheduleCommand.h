// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CliArguments.h"

namespace fendrake {

class SignalWatcher;

// fendrake-cli schedule: the scheduled search of the settings without the desktop program.
// Every 5 seconds it reads the Scheduling section again (a change made meanwhile counts at
// the next tick, as in the desktop program) and runs the schedule check; a due run loads
// SoFile and starts the scheduled engine, whose log lines, report and after-search action are
// those of the desktop program's scheduled search. A run starts only under the
// ScheduledRunLock of the settings store, so the desktop program and this command never start
// the same run twice.
// Runs until a signal: returns 0 when no run was going, 2 when the signal stopped one (its
// report and after-search action are still done before the return); 1 for bad settings.
int RunScheduleCommand(const CliArguments& args, SignalWatcher& watcher);

}  // namespace fendrake
