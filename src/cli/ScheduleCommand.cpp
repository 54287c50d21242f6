// SPDX-License-Identifier: MIT
#include "cli/ScheduleCommand.h"

#include <poll.h>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>

#include "cli/CliAfterSearch.h"
#include "cli/CliSink.h"
#include "cli/RunConsole.h"
#include "cli/SearchCommand.h"
#include "cli/SignalWatcher.h"
#include "filetypes/FileTypeCatalogue.h"
#include "options/SearchOptions.h"
#include "shell/ScheduleCheck.h"
#include "shell/ScheduledRunLock.h"

namespace fendrake {

namespace {

// Runs the scheduled search from the command line. The loop wakes at least every kPumpMs. Every
// kScheduleTickMs it re-reads the scheduling settings from the store and hands a copy to
// ScheduleCheck, which calls back into CliScheduledHost to ask whether a run is busy, start a due
// run or save the next start. A run starts only after ScheduledRunLock is acquired; a failed
// options load releases the lock at once, and each tick passes the lock the time and whether the
// engine still searches. A signal stops a running search and ends the loop once the engine is
// idle.
constexpr int kScheduleTickMs = 5000;
constexpr int kPumpMs = 200;

qint64 Now() { return QDateTime::currentSecsSinceEpoch(); }

// The program side of the schedule check: the scheduled engine, its options record and the
// lock shared with the desktop program.
class CliScheduledHost : public ScheduledSearchHost {
public:
    // options is the scheduled options record; it and engine must outlive every run.
    CliScheduledHost(SearchEngine& engine, SearchOptions& options, LoadedSettings& settings, ScheduledRunLock& lock,
                     RunConsole& console)
        : engine_(engine), options_(options), settings_(settings), lock_(lock), console_(console) {}

    bool IsScheduledSearchBusy() const override { return engine_.IsSearching(); }

    // Returns false without starting when the lock is held elsewhere or the options file fails.
    // lockNoted_ and lastError_ keep later ticks from printing the same message again, and both
    // reset once a start gets past that step.
    bool StartScheduledSearch(const QString& soFile) override {
        if (!lock_.acquire(Now())) {
            if (!lockNoted_)
                console_.note(QStringLiteral("The scheduled search is due, but another scheduler holds %1; "
                                             "it runs there.")
                                  .arg(lock_.path()));
            lockNoted_ = true;
            return false;
        }
        lockNoted_ = false;
        QString error;
        if (!LoadCliOptions(soFile, options_, &error)) {
            // Later ticks inside the window try again; say so once per window.
            if (error != lastError_) PrintError(error);
            lastError_ = error;
            lock_.release();
            return false;
        }
        lastError_.clear();
        // The store was synced on this tick, so reloading the performance section picks up changes
        // made since the previous run.
        settings_.settings->loadPerformance();
        // A search by type needs the catalogue; it is built on the first run that needs it, while
        // its groups are still empty.
        if (options_.Type && FileTypeCatalogue::global().groups().isEmpty()) FileTypeCatalogue::global().build();
        // The engine gets a pointer to options_, the one record every run reloads into.
        engine_.Start(&options_);
        return true;
    }

    void SaveScheduling(const SchedulingSettings& scheduling) override {
        settings_.settings->scheduling = scheduling;
        if (!settings_.settings->saveScheduling())
            PrintError(QStringLiteral("the next start of the schedule could not be stored in the settings"));
    }

private:
    SearchEngine& engine_;
    SearchOptions& options_;
    LoadedSettings& settings_;
    ScheduledRunLock& lock_;
    RunConsole& console_;
    QString lastError_;
    bool lockNoted_ = false;
};

}  // namespace

int RunScheduleCommand(const CliArguments& args, SignalWatcher& watcher) {
    QString error;
    std::optional<LoadedSettings> loaded = LoadCliSettings(args, &error);
    if (!loaded) {
        PrintError(error);
        return kExitBadInput;
    }
    ScheduledRunLock lock(ScheduledRunLock::PathFor(loaded->store->filePath()));

    CliSink sink;
    SearchOptions options;  // declared before the engine, which reads it until its threads end
    SearchEngine engine(&sink, true, loaded->settings.get());
    // No outcome record is passed here, and the exit code of this command depends only on whether
    // a signal stopped a run.
    engine.setAfterSearchWork(MakeCliAfterSearchWork(&sink, nullptr));

    RunConsole::Options consoleOptions;
    consoleOptions.format = args.format;
    consoleOptions.logLevel = args.logLevel.value_or(loaded->settings->performance.LogLevel);
    // The live progress line stays off in this command, whatever the arguments say.
    consoleOptions.progress = false;
    RunConsole console(engine, sink, consoleOptions);
    CliScheduledHost host(engine, options, *loaded, lock, console);
    ScheduleCheck check;

    const SchedulingSettings& s = loaded->settings->scheduling;
    console.note(s.Enabled ? QStringLiteral("Waiting for the scheduled search of %1 (settings %2); Ctrl+C ends.")
                                 .arg(s.SoFile, loaded->store->filePath())
                           : QStringLiteral("The scheduled search is not enabled in %1; waiting for it to be "
                                            "enabled. Ctrl+C ends.")
                                 .arg(loaded->store->filePath()));

    bool stopping = false, stoppedRun = false;
    // Zero makes the first pass tick at once, so a run that is already due starts without a
    // five-second wait.
    qint64 nextTickMs = 0;
    for (;;) {
        const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
        // After a signal no tick runs, so no new run can start while the loop waits for the engine
        // to go idle.
        if (!stopping && nowMs >= nextTickMs) {
            nextTickMs = nowMs + kScheduleTickMs;
            // Done before the check on each tick, so the lock learns that a run has ended before
            // the check may try to start another.
            lock.releaseWhenDone(Now(), engine.IsSearching());
            // Another program may have changed the schedule, or moved its start on.
            loaded->store->sync();
            loaded->settings->loadScheduling();
            SchedulingSettings scheduling = loaded->settings->scheduling;
            check.Tick(Now(), scheduling, host);
        }
        pollfd fds[2] = {{sink.wakeFd(), POLLIN, 0}, {watcher.fd(), POLLIN, 0}};
        ::poll(fds, watcher.fd() >= 0 ? 2 : 1, kPumpMs);
        // take() returning zero means no signal was pending; a signal after stopping is ignored.
        if ((fds[1].revents & POLLIN) && watcher.take() != 0 && !stopping) {
            stopping = true;
            // With no run going, stoppedRun stays false and the loop ends on this pass with exit
            // code 0.
            if (engine.IsSearching()) {
                stoppedRun = true;
                console.note(QStringLiteral("Stopping the scheduled search; its report and after-search action "
                                            "still run..."));
                engine.Stop(true);
            }
        }
        console.pump();
        // Leaves only after a signal and once the engine is idle, which lets a stopped run finish
        // its report and after-search action.
        if (stopping && !engine.IsSearching()) break;
    }
    // A last pump prints messages posted between the final poll and the break.
    console.pump();
    console.finish();
    return stoppedRun ? kExitStopped : kExitDone;
}

}  // namespace fendrake
