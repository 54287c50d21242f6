// SPDX-License-Identifier: MIT
#include "engine/run/HostProbe.h"

#include <algorithm>
#include <cerrno>

#include "engine/CoverageLedger.h"
#include "engine/MessageSink.h"
#include "engine/run/CRemotePinger.h"
#include "engine/run/ErrorText.h"
#include "engine/run/IpRange.h"
#include "engine/run/LanNameResolver.h"
#include "engine/run/SearchNetwork.h"
#include "shell/LogEntry.h"

namespace fendrake {

// A window below 1 is raised to 1: with 0, checker.pending() < window could never hold and
// ProbeHosts would add no address at all.
HostProbe::HostProbe(ProbeContext context) : context_(std::move(context)) {
    checkConfig_.attempts = context_.pingAttempts;
    checkConfig_.timeoutMs = context_.pingTimeoutMs;
    checkConfig_.probeSmbPort = context_.probeSmbPort;
    checkConfig_.arp = context_.probeArp;
    checkConfig_.window = std::max(1, context_.checkWindow);
}

HostProbe::~HostProbe() { stopPool(); }

// A relaxed load is enough for a stop flag that is only polled and orders no other data.
bool HostProbe::running() const { return context_.running->load(std::memory_order_relaxed); }

void HostProbe::log(qint32 level, const QString& text, qint32 image, quint32 colour) const {
    if (context_.sink) context_.sink->postLogEntry(std::make_unique<LogEntry>(level, text, image, colour));
}

void HostProbe::logOnline(const Target& target, bool online, bool askedByArp) const {
    if (context_.coverage && online)
        context_.coverage->hostOnline();
    else if (context_.coverage)
        context_.coverage->notSearched(CoverageKind::HostOffline, target.name,
                                       askedByArp ? QStringLiteral("no answer to the online check (ARP)")
                                                  : QStringLiteral("no answer to the online check (ping, SMB port)"));
    if (online)
        log(kLogLevelInfo, QStringLiteral("Host %1 is online").arg(target.name), kLogImageHostOnline, kLogColourGreen);
    else
        log(kLogLevelInfo, QStringLiteral("Host %1 is offline").arg(target.name), kLogImageHostOffline, kLogColourDarkRed);
}

// The release store makes writes to the target made before it, such as its shares, visible to a
// thread that reads the flag with acquire.
void HostProbe::markProbed(std::size_t index) {
    (*context_.targets)[index].probed.store(true, std::memory_order_release);
    if (context_.onProbed) context_.onProbed(index);
}

void HostProbe::ProbeHosts() {
    TargetList& targets = *context_.targets;
    if (targets.empty()) return;
    // Pool threads are capped by the target count and by maxProbes clamped to 1..256: 3 targets
    // with maxProbes 500 start 3 threads.
    startPool(std::min(targets.size(), std::size_t(std::clamp(context_.maxProbes, 1, 256))));

    HostChecker checker(checkConfig_);
    // This runs on this thread inside checker.step. An offline host is marked probed at once; an
    // online one becomes a pool job carrying its address and port state.
    const auto onChecked = [this, &targets](HostChecker::Token token, const HostChecker::Result& result) {
        const std::size_t index = std::size_t(token);
        logOnline(targets[index], result.online, result.askedByArp);
        if (!result.online) {
            markProbed(index);
            return;
        }
        Job job;
        job.index = index;
        // Tokens are indices of targets whose names parsed when they were added, so parsing again
        // yields a value.
        job.address = *ParseInetAddr(targets[index].hostName());
        job.port = result.port;
        push(job);
    };

    std::size_t next = 0;
    while (running()) {
        // Addresses go to the checker a window at a time, so each "Checking host" line
        // appears when its check starts; names go to the pool threads.
        while (next < targets.size() && checker.pending() < std::size_t(checkConfig_.window)) {
            Target& target = targets[next];
            if (const auto address = ParseInetAddr(target.hostName())) {
                log(kLogLevelDetail, QStringLiteral("Checking host %1...").arg(target.name), kLogImageCheckingHost,
                    kLogColourDefault);
                checker.add(next, *address);
            } else {
                Job job;
                job.index = next;
                job.byName = true;
                push(job);
            }
            ++next;
        }
        if (!checker.idle()) {
            // step waits at most 20 ms, then the loop refills the window from the targets.
            checker.step(20, onChecked);
            continue;
        }
        if (next < targets.size()) continue;
        // Once every target is handed on, the loop waits until no job is queued or running. The 50
        // ms timed wait lets a stop be noticed even without a notify.
        std::unique_lock lock(mutex_);
        if (jobs_.empty() && busy_ == 0) break;
        jobDone_.wait_for(lock, std::chrono::milliseconds(50));
    }
    // On a stop, hosts still in the checker or still queued are dropped and never marked probed.
    checker.abandon();
    stopPool();
}

void HostProbe::startPool(std::size_t threads) {
    {
        std::lock_guard lock(mutex_);
        // closing_ is reset before the threads start, so a pool stopped earlier can be started
        // again.
        closing_ = false;
    }
    for (std::size_t i = 0; i < threads; ++i) pool_.emplace_back([this] { poolLoop(); });
}

void HostProbe::stopPool() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        // Threads in the middle of a job finish it before join returns. The destructor calls this
        // again, which with an empty pool_ only sets closing_.
        jobs_.clear();  // hosts not started stay unprobed
    }
    jobReady_.notify_all();
    for (std::thread& thread : pool_) thread.join();
    pool_.clear();
}

void HostProbe::push(const Job& job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
    }
    // Notifying after the lock is released saves the woken thread from blocking on mutex_ at once.
    jobReady_.notify_one();
}

void HostProbe::poolLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // closing_ is checked before the queue, so no queued job runs after a stop.
            if (closing_) return;
            job = jobs_.front();
            jobs_.pop_front();
            // busy_ is raised under the same lock as the pop, so ProbeHosts never sees an empty
            // queue and busy_ at 0 while a job is between the two.
            ++busy_;
        }
        // A job taken after the run stopped is skipped, and its target stays unprobed.
        if (running()) runJob(job);
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        jobDone_.notify_all();
    }
}

void HostProbe::runJob(const Job& job) {
    Target& target = (*context_.targets)[job.index];
    quint32 address = job.address;
    SmbPortState port = job.port;
    if (job.byName) {
        log(kLogLevelDetail, QStringLiteral("Checking host %1...").arg(target.name), kLogImageCheckingHost,
            kLogColourDefault);
        LanNameResolver::Config names;
        names.winsServer = context_.winsServer;
        const auto answer = LanNameResolver::Resolve(target.hostName(), names);
        std::optional<quint32> resolved;
        if (answer) {
            resolved = answer->address;
            // A numeric answer is already an address and is not logged. Other answers are printed
            // high byte first: 0xC0A80001 reads 192.168.0.1.
            if (answer->source != NameSource::Numeric) {
                const quint32 a = answer->address;
                log(kLogLevelDetail,
                    QStringLiteral("Host %1 resolved by %2 to %3.%4.%5.%6")
                        .arg(target.name, LanNameResolver::SourceText(answer->source))
                        .arg(a >> 24)
                        .arg((a >> 16) & 0xFF)
                        .arg((a >> 8) & 0xFF)
                        .arg(a & 0xFF),
                    kLogImageWorking, kLogColourDefault);
            }
        }
        HostChecker::Result result;
        // An unresolved name leaves the result at its default, offline, so it is logged offline
        // and marked probed.
        if (resolved) result = HostChecker::CheckOne(*resolved, checkConfig_);
        logOnline(target, result.online);
        if (!result.online) {
            markProbed(job.index);
            return;
        }
        address = *resolved;
        port = result.port;
    }
    // Every job that reaches here is marked probed, even when the connection or the listing
    // failed.
    connectAndList(target, address, port);
    markProbed(job.index);
}

void HostProbe::connectAndList(Target& target, quint32 address, SmbPortState port) {
    SearchNetwork& network = *context_.network;
    const Credentials credentials = FindCredentials(target.hostName(), context_.accounts);
    HostLogin login;
    if (credentials.found) {
        login = {credentials.account, credentials.password};
        log(kLogLevelDetail, QStringLiteral("Connecting to host %1...").arg(target.name), kLogImageWorking,
            kLogColourDefault);
        const int error = network.connectHost(target.hostName(), address, port, login);
        // An error after a stop is neither counted nor logged.
        if (error != 0 && !running()) return;  // the run was stopped under the call
        if (error != 0) {
            countFailure(target, error, false);
            log(kLogLevelDetail, QStringLiteral("Failed to connect to host %1: ").arg(target.name) + ErrorText(quint32(error)),
                kLogImageFailure, kLogColourRed);
            return;
        }
        // After a successful login the port is known to be open, whatever the check said; without
        // credentials, login stays empty and the checker's port state is passed on.
        port = SmbPortState::Open;
    }
    log(kLogLevelDetail, QStringLiteral("Connected to host %1. Retrieving shared resources...").arg(target.name),
        kLogImageConnected, kLogColourNavy);

    QList<RemoteShare> remote;
    const int error = network.listShares(target.hostName(), address, port, login, &remote);
    if (error != 0 && !running()) return;
    QList<ShareEntry> kept;
    if (error != 0) {
        countFailure(target, error, true);
        log(kLogLevelDetail,
            QStringLiteral("Failed to retrive shared resources(%1): ").arg(quint32(error)) + ErrorText(quint32(error)),
            kLogImageFailure, kLogColourDarkRed);
    } else {
        if (context_.coverage) context_.coverage->hostListed();
        for (const RemoteShare& share : remote) {
            // Shares that ClassifyShare rejects are reported as skipped. An IPC share, judged by
            // the low byte of its type, is left out silently.
            if (auto entry = ClassifyShare(share))
                kept.push_back(*entry);
            else if (context_.coverage && (share.type & 0xFF) != kShareTypeIpc)
                context_.coverage->notSearched(CoverageKind::ShareSkipped, target.name + QLatin1Char('\\') + share.name,
                                               QStringLiteral("not a disk share"));
        }
    }
    // After a failed listing, shares is set to an empty list and the count line below reports 0.
    target.shares = kept;
    log(kLogLevelInfo, QStringLiteral("Host %1 has %2 shared resource(s)").arg(target.name).arg(kept.size()),
        kLogImageShareCount, kLogColourDefault);
}

// Refused credentials (also a refused guest login) and a host without an SMB server are the
// two failures a user can act on differently; anything else while listing is its own kind.
void HostProbe::countFailure(const Target& target, int error, bool listing) const {
    if (!context_.coverage) return;
    // The default is HostNoSmb. EACCES or EPERM means LoginFailed in either phase. While listing,
    // any code other than refused, unreachable or timed out becomes SharesNotListed: ECONNRESET is
    // SharesNotListed while listing but HostNoSmb while connecting.
    CoverageKind kind = CoverageKind::HostNoSmb;
    if (error == EACCES || error == EPERM)
        kind = CoverageKind::LoginFailed;
    else if (listing && error != ECONNREFUSED && error != EHOSTUNREACH && error != ETIMEDOUT && error != ENETUNREACH)
        kind = CoverageKind::SharesNotListed;
    context_.coverage->notSearched(kind, target.name, ErrorText(quint32(error)), error);
}

}  // namespace fendrake
