// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/FileCriteria.h"
#include "engine/FolderWalker.h"
#include "engine/run/CRemotePinger.h"
#include "engine/run/SearchNetwork.h"
#include "engine/SearchAgain.h"
#include "engine/run/SlotTable.h"
#include "engine/run/TargetList.h"
#include "results/ResultRecordList.h"
#include "settings/ProgramSettings.h"

namespace fendrake {

class MessageSink;
class SearchOptions;

// One search run from start to end: the targets, the host probe, the dispatcher that hands
// each share of each probed host to a worker thread while at most MaxThreads walks run, the
// records found, and the messages posted to the main window (see MessageSink).
//
// Threads of a run: the search thread (dispatcher), one probe thread with its pool
// (HostProbe), one worker thread per share, and at the end one after-search thread.
// Stop never waits on the network: it clears the running flag, ends every SMB call in flight
// and returns; the end line, the status message and the after-search work follow on the
// engine's own threads once the last worker has ended.
//
// Thread safety. The user-interface thread calls Start, Stop, IsSearching and the readers;
// Start REQUIRES !IsSearching(). Owned by the user-interface thread and constant during a
// run: the options reference, the targets' length, the settings snapshot, the prepared
// criteria. Atomic: the running flag, found (the record list's count), active workers, the
// times and the ended flag. The slot table and the record list carry their own locks.
class SearchEngine {
public:
    // Runs on the after-search thread once per run, after the run's threads have ended; the
    // report and the after-search actions go here. The network stays usable during it.
    using AfterSearchWork = std::function<void(SearchEngine&)>;

    // mainWindow receives every posted message; with null nothing is posted. settings null:
    // ProgramSettings::global(). network null: SMB through helper processes.
    // mainWindow and settings must outlive the engine.
    SearchEngine(MessageSink* mainWindow, bool scheduled, ProgramSettings* settings = nullptr,
                 std::shared_ptr<SearchNetwork> network = nullptr);
    // Stops a run still going and waits for every thread of the engine.
    ~SearchEngine();
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    // Begins a run over options, which must live and stay unchanged until the run has ended
    // (PrepareCriteria may shorten its FileName). Returns at once. Does nothing for null.
    void Start(SearchOptions* options);
    // Begins a run over what the last run could not search (items, see SearchAgainFrom) with
    // that run's options, which must still live and be unchanged. Its records are added to the
    // last run's, which stay; its ledger counts what it searches, and holds besides its own
    // failures the items' notRetried entries and unnamed counts, so that it tells what the
    // list of records as a whole still lacks. The after-search work sees only the records this
    // run found (runRecords). Returns at once; false, doing nothing, while a run is going,
    // before any run, or for an empty list.
    bool SearchAgain(const SearchAgainList& items);
    // True while the run going (or the last one) is one begun by SearchAgain.
    bool searchingAgain() const { return again_; }
    // Ends the run: clears the running flag and ends every SMB call in flight. The first Stop
    // of a run (or the natural end) starts the after-search work; with stopFlag the run is
    // marked ended and WM_SEARCH_STATUS is posted. A Stop when no run is active does nothing.
    // Returns within a few hundred milliseconds, whatever the hosts do.
    void Stop(bool stopFlag);
    // True while the search thread or the after-search thread exists.
    bool IsSearching() const;

    quint32 Found() const { return quint32(records_.count()); }
    qint64 startTime() const { return startTime_.load(); }
    qint64 endTime() const { return endTime_.load(); }
    bool ended() const { return ended_.load(); }
    bool scheduled() const { return scheduled_; }
    // "%02ld:%02ld:%02ld" of end (or now) minus start (or now).
    QString ElapsedText() const;

    qint16 AcquireSlot() { return slots_.AcquireSlot(); }
    void ReleaseSlot(qint16 slot);
    bool AnySlotBusy() const { return slots_.AnySlotBusy(); }

    // The records of the last run, in the order found; stable until the next Start.
    const ResultRecordList& records() const { return records_; }
    // The records the last run found itself: all of records() but after SearchAgain.
    std::vector<const ResultRecord*> runRecords() const;
    const TargetList& targets() const { return targets_; }
    // What the last run searched and could not search; complete once the run has ended.
    const CoverageLedger& coverage() const { return coverage_; }
    const SearchOptions* options() const { return options_; }
    const QString& tempFolder() const { return tempFolder_; }
    SearchNetwork& network() { return *network_; }

    // Set before Start; read by the run's threads.
    void setAfterSearchWork(AfterSearchWork work) { afterSearchWork_ = std::move(work); }
    void setExtensionLookup(FileCriteria::ExtensionLookup lookup) { extensionLookup_ = std::move(lookup); }
    // Logins for the runs that follow instead of the stored accounts, which are otherwise read
    // again at each run's start (one run's credentials from a command line).
    void setAccountsOverride(std::optional<AccountSettings> accounts) { accountsOverride_ = std::move(accounts); }

    // Waits until IsSearching() is false or the timeout passes; true when idle. For the
    // scheduler, the program's exit and tests; never called on an engine thread.
    bool WaitUntilIdle(int timeoutMs);

    // Tests only: called at the steps where Stop and the end of the run meet, so a test can
    // force an order of them: "stop-requested" (Stop, once the request is registered, before it
    // ends the calls in flight), "search-ending" (search thread, before it looks for a stop
    // request) and "search-decided" (search thread, once it has). Set before Start.
    using OrderingHook = std::function<void(const char* step)>;
    void setOrderingHook(OrderingHook hook) { orderingHook_ = std::move(hook); }

    // The nice value of a worker thread for a Priority index 0..6 (idle .. time critical).
    static int WorkerNiceValue(int priorityIndex);

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    // What one worker searches: a share, a folder below one, or one file or archive.
    struct WalkJob {
        enum class Kind { Share, Folder, Entry } kind = Kind::Share;
        QString path;
        QStringList members;  // Entry: only these archive members
    };

    void begin(SearchOptions* options, const SearchAgainList* again);
    void dispatchAgain();
    void searchThreadMain();
    void probeThreadMain();
    void dispatch();
    bool dispatchJob(const WalkJob& job);
    void startWorker(qint16 slot, const WalkJob& job);
    void workerMain(qint16 slot, const WalkJob& job, Worker* self);
    void reapWorkers(bool all);
    void waitForWorkers();
    void finishStop();
    void onProbed(std::size_t index);
    void post(qint32 level, const QString& text, qint32 image, quint32 colour) const;
    void notifyAll();
    void reach(const char* step) const {
        if (orderingHook_) orderingHook_(step);
    }
    bool isRunning() const { return running_.load(std::memory_order_relaxed); }

    // Constant after construction.
    MessageSink* const sink_;
    const bool scheduled_;
    ProgramSettings& settings_;
    const std::shared_ptr<SearchNetwork> network_;
    CRemotePinger pinger_;
    AfterSearchWork afterSearchWork_;
    FileCriteria::ExtensionLookup extensionLookup_;
    std::optional<AccountSettings> accountsOverride_;
    OrderingHook orderingHook_;

    // Set by Start on the user-interface thread before the search thread exists; then only read.
    SearchOptions* options_ = nullptr;
    TargetList targets_;
    PerformanceSettings performance_;
    FileCriteria criteria_;
    WalkShared walkShared_;
    QString tempFolder_;
    bool again_ = false;
    quint64 firstRecord_ = 0;        // records_ held before this run
    std::vector<WalkJob> againJobs_; // SearchAgain: the places other than whole hosts

    std::atomic<bool> running_{false};  // polled by every loop of the run
    ResultRecordList records_;
    CoverageLedger coverage_;
    SlotTable slots_;
    std::atomic<qint64> startTime_{0};
    std::atomic<qint64> endTime_{0};
    std::atomic<bool> ended_{false};
    std::atomic<bool> probing_{false};
    std::atomic<int> activeWorkers_{0};

    // Wake-ups of the dispatcher and of the wait for the workers.
    mutable std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::deque<std::size_t> probedQueue_;  // guarded by wakeMutex_: probed, not yet dispatched
    quint64 releases_ = 0;                 // guarded by wakeMutex_: slots released so far

    // End of the run: exactly one of Stop and the search thread finishes it (finishStop).
    mutable std::mutex controlMutex_;
    std::condition_variable controlChanged_;
    bool runActive_ = false;      // guarded by controlMutex_: Start .. first Stop
    bool stopRequested_ = false;  // guarded by controlMutex_
    bool stopFlag_ = false;       // guarded by controlMutex_
    bool searchDone_ = false;     // guarded by controlMutex_
    bool aborting_ = false;       // guarded by controlMutex_: Stop is ending the calls in flight

    std::atomic<bool> searchAlive_{false};
    std::atomic<bool> afterAlive_{false};
    std::thread searchThread_;
    std::thread afterThread_;
    std::list<std::unique_ptr<Worker>> workers_;  // the search thread's alone
};

}  // namespace fendrake
