// SPDX-License-Identifier: MIT
#include "engine/run/SearchEngine.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDateTime>
#include <algorithm>
#include <chrono>

#include "engine/MessageSink.h"
#include "engine/TempFolder.h"
#include "engine/run/HostProbe.h"
#include "engine/run/IpRange.h"
#include "engine/run/ShareRules.h"
#include "engine/run/SmbSearchNetwork.h"
#include "filetypes/FileTypeCatalogue.h"
#include "options/SearchOptions.h"
#include "shell/LocaleTimeText.h"
#include "shell/LogEntry.h"

namespace fendrake {

namespace {

// The longest dispatchJob waits for a slot to come free before it checks the running flag again.
constexpr auto kSlotWait = std::chrono::milliseconds(200);
// How long Stop waits for the search thread to end before returning.
constexpr auto kStopGrace = std::chrono::milliseconds(300);

// Whole seconds since the epoch, the unit of startTime_ and endTime_.
qint64 Now() { return QDateTime::currentSecsSinceEpoch(); }

// The default extension lookup: the extensions of the catalogue group of that name, or nothing
// when no group has that name.
std::optional<QStringList> CatalogueExtensions(const QString& groupName) {
    if (const FileTypeGroup* group = FileTypeCatalogue::global().findByName(groupName)) return group->Extensions;
    return std::nullopt;
}

}  // namespace

int SearchEngine::WorkerNiceValue(int priorityIndex) {
    // The index is clamped first: 3 gives 0, -1 gives 19 (idle) and 9 gives -20.
    static constexpr int kNice[] = {19, 10, 5, 0, -5, -10, -20};
    return kNice[std::clamp(priorityIndex, 0, 6)];
}

// With null settings the reference binds to the global settings; with null network an
// SmbSearchNetwork is made.
SearchEngine::SearchEngine(MessageSink* mainWindow, bool scheduled, ProgramSettings* settings,
                           std::shared_ptr<SearchNetwork> network)
    : sink_(mainWindow),
      scheduled_(scheduled),
      settings_(settings ? *settings : ProgramSettings::global()),
      network_(network ? std::move(network) : std::make_shared<SmbSearchNetwork>()),
      extensionLookup_(CatalogueExtensions) {}

// Order matters: once runActive_ is false a later Stop does nothing, so the search thread cannot
// start the after-search work; the abort and the wake-up end the waits before the threads are
// joined.
SearchEngine::~SearchEngine() {
    {
        std::lock_guard lock(controlMutex_);
        runActive_ = false;  // no after-search work for a run cut short by destruction
    }
    running_.store(false);
    network_->abortAll();
    notifyAll();
    if (searchThread_.joinable()) searchThread_.join();
    if (afterThread_.joinable()) afterThread_.join();
}

// Taking and releasing wakeMutex_ before notifying means a waiter that checked its condition under
// the mutex is already waiting, so the wake-up is not lost.
void SearchEngine::notifyAll() {
    { std::lock_guard lock(wakeMutex_); }
    wake_.notify_all();
}

// With a null sink the message is dropped.
void SearchEngine::post(qint32 level, const QString& text, qint32 image, quint32 colour) const {
    if (sink_) sink_->postLogEntry(std::make_unique<LogEntry>(level, text, image, colour));
}

bool SearchEngine::IsSearching() const { return searchAlive_.load() || afterAlive_.load(); }

// From start to end once ended, otherwise to now; a start of 0 counts as now. For 3725 seconds the
// text is "01:02:05".
QString SearchEngine::ElapsedText() const {
    const qint64 now = Now();
    const qint64 to = ended_.load() ? endTime_.load() : now;
    const qint64 from = startTime_.load() != 0 ? startTime_.load() : now;
    const qint64 seconds = to - from;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

// The counter changes under wakeMutex_ so the wait in dispatchJob sees the release even when it
// comes between its check and its wait.
void SearchEngine::ReleaseSlot(qint16 slot) {
    slots_.ReleaseSlot(slot);
    {
        std::lock_guard lock(wakeMutex_);
        ++releases_;
    }
    wake_.notify_all();
}

void SearchEngine::Start(SearchOptions* options) {
    // A call during a run, or for null options, is ignored.
    if (!options || IsSearching()) return;
    begin(options, nullptr);
}

bool SearchEngine::SearchAgain(const SearchAgainList& items) {
    if (!options_ || items.empty() || IsSearching()) return false;
    begin(options_, &items);
    return true;
}

// Drops the records that were there before this run, the first firstRecord_ of the snapshot; min
// keeps the erase within the list.
std::vector<const ResultRecord*> SearchEngine::runRecords() const {
    std::vector<const ResultRecord*> all = records_.snapshot();
    const std::size_t first = std::min<std::size_t>(all.size(), std::size_t(firstRecord_));
    all.erase(all.begin(), all.begin() + std::ptrdiff_t(first));
    return all;
}

void SearchEngine::begin(SearchOptions* options, const SearchAgainList* again) {
    // IsSearching was false, so the threads of the last run have ended; joining them lets their
    // handles be assigned again.
    if (searchThread_.joinable()) searchThread_.join();
    if (afterThread_.joinable()) afterThread_.join();

    targets_.clear();
    // A run that searches again adds to the records the window already shows.
    if (!again) records_.clear();
    // For a new run the list was just cleared, so this is 0.
    firstRecord_ = records_.count();
    again_ = again != nullptr;
    againJobs_.clear();
    startTime_ = 0;
    endTime_ = 0;
    ended_ = false;

    running_.store(true);
    options_ = options;
    if (again) {
        // A host given as "\\PC1" becomes "PC1".
        for (const QString& host : again->hosts) targets_.AddTarget(host.startsWith(QLatin1String("\\\\")) ? host.mid(2) : host);
        for (const QString& path : again->shares) againJobs_.push_back({WalkJob::Kind::Share, path, {}});
        for (const QString& path : again->folders) againJobs_.push_back({WalkJob::Kind::Folder, path, {}});
        for (const QString& path : again->files) againJobs_.push_back({WalkJob::Kind::Entry, path, {}});
        for (auto it = again->members.cbegin(); it != again->members.cend(); ++it)
            againJobs_.push_back({WalkJob::Kind::Entry, it.key(), it.value()});
    } else {
        targets_.BuildTargets(*options);
    }
    // The ledger is sized for the targets just built.
    coverage_.reset(targets_.size());
    if (again) {
        for (const CoverageEntry& e : again->notRetried) coverage_.carry(e);
        for (std::size_t kind = 0; kind < kCoverageKindCount; ++kind)
            coverage_.notSearchedUnnamed(CoverageKind(kind), again->unnamed[kind]);
    }
    performance_ = settings_.performance;
    slots_.create(performance_.MaxThreads);
    // Start and end are equal at first, so ElapsedText shows 00:00:00 until the search thread
    // posts its end.
    startTime_ = endTime_ = Now();
    criteria_.setCodePage(CodePage::byNameOrDefault(performance_.TextCodePage));
    // The criteria of the run searched again stand as they were: preparing shortens FileName
    // in the options, so a second preparation could read other masks out of it.
    if (!again) criteria_.PrepareCriteria(*options, extensionLookup_);
    tempFolder_ = PrepareTempFolder();

    // Reset for each run and pointed at this run's members; each worker reads it through
    // FolderWalker.
    walkShared_ = WalkShared{};
    walkShared_.criteria = &criteria_;
    walkShared_.running = &running_;
    walkShared_.records = &records_;
    walkShared_.sink = sink_;
    walkShared_.scheduled = scheduled_;
    walkShared_.stopIf = performance_.StopIf;
    // A negative StopCount counts as 0.
    walkShared_.stopCount = quint64(std::max<qint32>(performance_.StopCount, 0));
    walkShared_.readAhead = network_->readAheadBudget();
    walkShared_.coverage = &coverage_;

    // Clears the abort of the last run's Stop, so the network accepts calls again.
    network_->reset();
    {
        std::lock_guard lock(wakeMutex_);
        probedQueue_.clear();
    }
    {
        std::lock_guard lock(controlMutex_);
        runActive_ = true;
        stopRequested_ = false;
        stopFlag_ = false;
        searchDone_ = false;
    }
    // Set before the search thread exists, so dispatch keeps waiting until the probe thread has
    // ended.
    probing_ = true;
    searchAlive_ = true;
    searchThread_ = std::thread([this] { searchThreadMain(); });
}

void SearchEngine::searchThreadMain() {
    // Read once per run and shared with the login callback, which the network keeps and which may
    // be called after this function returns.
    const auto accounts =
        std::make_shared<const AccountSettings>(accountsOverride_ ? *accountsOverride_ : settings_.readAccounts());
    // A host without a matching account gets an empty login.
    network_->setLogins([accounts](const QString& host) {
        const Credentials found = FindCredentials(host, *accounts);
        return found.found ? HostLogin{found.account, found.password} : HostLogin{};
    });

    const QString startText = FormatLocaleDateTime(startTime_.load());
    if (scheduled_)
        post(kLogLevelDetail, QStringLiteral("Scheduled search started on %1").arg(startText), kLogImageSearchStarted,
             kLogColourNavy);
    else
        post(kLogLevelSearch, QStringLiteral("Search started on %1").arg(startText), kLogImageSearchStarted,
             kLogColourBlue);
    if (again_)
        post(kLogLevelSearch,
             QStringLiteral("Searching again %1 place(s) the last search could not search")
                 .arg(qsizetype(targets_.size() + againJobs_.size())),
             kLogImageSearchStarted, kLogColourBlue);
    if (targets_.truncated())
        post(kLogLevelNotice,
             QStringLiteral("Too many IP addresses: only the first %1 are searched").arg(kMaxSearchAddresses),
             kLogImageFailure, kLogColourRed);
    // The code page counts only for a text beyond ASCII; a search must not quietly read the
    // files in another one than the user chose.
    const QString& text = criteria_.options().ContainingStrings;
    const bool beyondAscii = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
    // A notice only when the text test is active, the text goes beyond ASCII, and the code page in
    // use has another name than the one set (byNameOrDefault fell back).
    if (criteria_.textTestActive() && beyondAscii && criteria_.codePage().name() != performance_.TextCodePage.trimmed())
        post(kLogLevelNotice,
             QStringLiteral("Code page %1 is not known here: the text is searched in %2 instead")
                 .arg(performance_.TextCodePage, criteria_.codePage().name()),
             kLogImageFailure, kLogColourRed);

    ProbeContext probe;
    probe.targets = &targets_;
    probe.running = &running_;
    probe.sink = sink_;
    probe.coverage = &coverage_;
    probe.network = network_.get();
    probe.accounts = *accounts;
    probe.maxProbes = ProgramSettings::clampMaxProbes(performance_.MaxProbes);
    probe.probeSmbPort = performance_.ProbeSmbPort;
    probe.probeArp = performance_.ProbeArp;
    // The WINS server is set only when its text parses as an address.
    if (const auto wins = ParseInetAddr(ProgramSettings::normalWinsServer(performance_.WinsServer))) probe.winsServer = *wins;
    probe.onProbed = [this](std::size_t index) { onProbed(index); };
    // probe stays on this stack until the join below, which happens before this function returns.
    std::thread probeThread([this, &probe] {
        HostProbe(probe).ProbeHosts();
        // probing_ is cleared before the wake-up, so dispatch sees that no more indexes will come.
        probing_ = false;
        notifyAll();
    });

    // The places of a SearchAgain run go to workers first, then the shares of each probed host as
    // the probe reports it.
    if (isRunning()) dispatchAgain();
    if (isRunning()) dispatch();
    // Order: the probe ends, the workers counted active end, then every worker thread is joined.
    probeThread.join();
    waitForWorkers();
    reapWorkers(true);
    // A target the probe never reached is recorded, so the ledger accounts for every target.
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        if (!targets_[i].probed.load(std::memory_order_acquire))
            coverage_.notSearched(CoverageKind::HostNotReached, targets_[i].name,
                                  QStringLiteral("the search was stopped before the host was checked"));
    }

    // A host given up in the middle of the run: its remaining shares were not searched, which
    // the user must not have to guess from missing results.
    for (const HostGuardFileSystem::GivenUp& host : network_->hostsGivenUp()) {
        post(kLogLevelNotice,
             QStringLiteral("Host \\\\%1 stopped answering; shares not searched (or cut short): %2")
                 .arg(host.host, host.shares.join(QStringLiteral(", "))),
             kLogImageFailure, kLogColourRed);
    }

    endTime_ = Now();
    const QString endText = FormatLocaleDateTime(endTime_.load());
    if (scheduled_)
        post(kLogLevelDetail, QStringLiteral("Scheduled search ended on %1").arg(endText), kLogImageSearchEnded,
             kLogColourNavy);
    else
        post(kLogLevelSearch, QStringLiteral("Search ended on %1").arg(endText), kLogImageSearchEnded, kLogColourBlue);

    bool finishHere;
    reach("search-ending");
    {
        std::unique_lock lock(controlMutex_);
        searchDone_ = true;
        finishHere = stopRequested_;
        reach("search-decided");
        // A Stop that came first ends the calls in flight before the run is finished: its
        // abort must not reach the network again once the after-search work has it.
        controlChanged_.wait(lock, [this] { return !aborting_; });
    }
    // Three endings: a Stop came first and this thread finishes it; with no window or for a
    // scheduled run, Stop finishes at once because searchDone_ is set; otherwise the window is
    // told, and its own Stop ends the run.
    if (finishHere) {
        finishStop();
    } else if (!sink_ || scheduled_) {
        Stop(true);
    } else {
        sink_->postSearchStatus(this);
        sink_->postStopSearch();
    }
    {
        // Cleared under controlMutex_ so the waits of Stop and WaitUntilIdle cannot miss it.
        std::lock_guard lock(controlMutex_);
        searchAlive_ = false;
    }
    controlChanged_.notify_all();
}

void SearchEngine::onProbed(std::size_t index) {
    {
        std::lock_guard lock(wakeMutex_);
        probedQueue_.push_back(index);
    }
    wake_.notify_all();
}

void SearchEngine::dispatch() {
    for (;;) {
        std::size_t index;
        {
            std::unique_lock lock(wakeMutex_);
            // The wait is bounded because StopIf clears the running flag without a wake-up.
            while (isRunning() && probedQueue_.empty() && probing_.load())
                wake_.wait_for(lock, std::chrono::milliseconds(100));
            // Returns once stopped, or once the queue is empty after the probe has ended.
            if (!isRunning() || probedQueue_.empty()) return;
            index = probedQueue_.front();
            probedQueue_.pop_front();
        }
        Target& target = targets_[index];
        // An index whose target is not marked probed is skipped.
        if (!target.probed.load(std::memory_order_acquire)) continue;
        for (const ShareEntry& share : target.shares) {
            if (!isRunning()) break;
            const QString path = target.name + QLatin1Char('\\') + share.name;
            // Shares left out by the hidden and administrative share settings are recorded as
            // skipped.
            if (!ShareSearched(share, performance_)) {
                coverage_.notSearched(CoverageKind::ShareSkipped, path,
                                      share.special ? QStringLiteral("administrative share (SearchAdmin is off)")
                                                    : QStringLiteral("hidden share (SearchHidden is off)"));
                continue;
            }
            // false means the run was stopped while waiting for a slot; the host's remaining
            // shares are not handed out.
            if (!dispatchJob({WalkJob::Kind::Share, path, {}})) break;
            // Counted only once a worker has the share.
            coverage_.shareSearched();
        }
        target.walked = true;
    }
}

void SearchEngine::dispatchAgain() {
    for (const WalkJob& job : againJobs_) {
        if (!isRunning() || !dispatchJob(job)) return;
        if (job.kind == WalkJob::Kind::Share) coverage_.shareSearched();
    }
}

// Takes a free slot, or waits up to kSlotWait for a slot release or a stop and tries again.
bool SearchEngine::dispatchJob(const WalkJob& job) {
    for (;;) {
        const qint16 slot = slots_.AcquireSlot();
        if (slot >= 0) {
            startWorker(slot, job);
            return true;
        }
        {
            std::unique_lock lock(wakeMutex_);
            // Snapshot of the release count, so the wait ends on any release made after it.
            const quint64 seen = releases_;
            wake_.wait_for(lock, kSlotWait, [&] { return releases_ != seen || !isRunning(); });
        }
        if (!isRunning()) {
            // The window is told to stop the run.
            if (sink_ && !scheduled_) sink_->postStopSearch();
            return false;
        }
    }
}

void SearchEngine::startWorker(qint16 slot, const WalkJob& job) {
    // Finished workers are joined first, so the list holds at most the workers still running.
    reapWorkers(false);
    // Counted before the thread exists, so waitForWorkers cannot see 0 while the worker is being
    // started.
    activeWorkers_.fetch_add(1);
    auto worker = std::make_unique<Worker>();
    Worker* self = worker.get();
    try {
        worker->thread = std::thread([this, slot, job, self] { workerMain(slot, job, self); });
    } catch (const std::system_error&) {
        // No thread to be had: the share is skipped like one that cannot be listed.
        activeWorkers_.fetch_sub(1);
        ReleaseSlot(slot);
        return;
    }
    workers_.push_back(std::move(worker));
}

void SearchEngine::workerMain(qint16 slot, const WalkJob& job, Worker* self) {
    // Raising the priority needs a privilege; without it the worker runs at normal priority.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), WorkerNiceValue(performance_.Priority));
    {
        // The walker is destroyed before the slot is released.
        FolderWalker walker(walkShared_, network_->fileSystem(), slot);
        if (job.kind == WalkJob::Kind::Entry)
            walker.SearchEntry(job.path, job.members);
        else
            walker.WalkFolder(job.path, job.kind == WalkJob::Kind::Share);
    }
    slots_.ReleaseSlot(slot);
    {
        // The release count, the active count and the done flag change together under wakeMutex_,
        // so the dispatcher and waitForWorkers wake on one consistent state.
        std::lock_guard lock(wakeMutex_);
        ++releases_;
        activeWorkers_.fetch_sub(1);
        self->done = true;
    }
    wake_.notify_all();
}

void SearchEngine::reapWorkers(bool all) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        // With all, threads are joined even if not marked done; the search thread calls it only
        // after waitForWorkers.
        if (all || (*it)->done.load()) {
            (*it)->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void SearchEngine::waitForWorkers() {
    std::unique_lock lock(wakeMutex_);
    while (activeWorkers_.load() > 0) wake_.wait_for(lock, std::chrono::milliseconds(100));
}

void SearchEngine::Stop(bool stopFlag) {
    bool finishHere;
    {
        std::lock_guard lock(controlMutex_);
        // Only the first Stop after Start acts; later calls, and calls with no run, return at
        // once.
        if (!runActive_) return;
        runActive_ = false;
        stopRequested_ = true;
        stopFlag_ = stopFlag;
        // When the search thread has already decided, this call finishes the run; otherwise
        // aborting_ makes that thread wait until the calls in flight have been ended.
        finishHere = searchDone_;
        aborting_ = !finishHere;
    }
    running_.store(false);
    if (finishHere) {
        finishStop();
        return;
    }
    reach("stop-requested");
    // Calls waiting on a host that no longer answers end now, so every worker sees the flag.
    // The search thread finishes the run only after this (see aborting_).
    network_->abortAll();
    notifyAll();
    {
        std::lock_guard lock(controlMutex_);
        aborting_ = false;
    }
    controlChanged_.notify_all();
    // A run that ends within a moment has ended before the caller goes on.
    std::unique_lock lock(controlMutex_);
    // Waits at most kStopGrace for the search thread to end; past that the run ends on its own
    // threads.
    controlChanged_.wait_for(lock, kStopGrace, [this] { return !searchAlive_.load(); });
}

// Called by exactly one of Stop and the search thread per run.
void SearchEngine::finishStop() {
    bool stopFlag;
    {
        std::lock_guard lock(controlMutex_);
        stopFlag = stopFlag_;
    }
    slots_.destroy();
    // Only with stopFlag is the run marked ended and the status posted.
    if (stopFlag) {
        ended_ = true;
        if (sink_ && !scheduled_) sink_->postSearchStatus(this);
    }
    // After an abort the network refuses calls; the after-search work needs it again.
    network_->reset();
    // Set before the search thread clears searchAlive_, so IsSearching never turns false between
    // the two.
    afterAlive_ = true;
    // A previous after-search thread is joined before the handle is reused.
    if (afterThread_.joinable()) afterThread_.join();
    afterThread_ = std::thread([this] {
        if (afterSearchWork_) afterSearchWork_(*this);
        // Connections are closed only after the after-search work, which still uses the network.
        network_->closeConnections();
        {
            std::lock_guard lock(controlMutex_);
            afterAlive_ = false;
        }
        controlChanged_.notify_all();
    });
}

// Waits on controlChanged_, which is notified when searchAlive_ or afterAlive_ is cleared; false
// on timeout.
bool SearchEngine::WaitUntilIdle(int timeoutMs) {
    std::unique_lock lock(controlMutex_);
    return controlChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !IsSearching(); });
}

}  // namespace fendrake
