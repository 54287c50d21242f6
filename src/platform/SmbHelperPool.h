// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/IoStatus.h"
#include "platform/SmbHelperProcess.h"

namespace fendrake {

class SmbHelperPool;

// Exclusive use of one helper process. Given back to the pool when destroyed; a lease marked
// broken (the helper died, hung or garbled a reply) ends its process instead.
// REQUIRES: external synchronisation (one thread uses a lease at a time).
class SmbHelperLease {
public:
    SmbHelperLease(std::shared_ptr<SmbHelperPool> pool, std::unique_ptr<SmbHelperProcess> helper);
    ~SmbHelperLease();
    SmbHelperLease(const SmbHelperLease&) = delete;
    SmbHelperLease& operator=(const SmbHelperLease&) = delete;

    SmbHelperProcess& helper() { return *helper_; }
    void markBroken() { broken_ = true; }
    bool broken() const { return broken_; }

private:
    std::shared_ptr<SmbHelperPool> pool_;
    std::unique_ptr<SmbHelperProcess> helper_;
    bool broken_ = false;
};

struct SmbHelperPoolOptions {
    QString program;
    int smbTimeoutMs = 20000;
    std::chrono::milliseconds idleTimeout{30000};
    int maxHelpers = 160;
    bool sharedReads = true;
    // How long acquire() waits for a helper when maxHelpers are busy.
    std::chrono::milliseconds acquireWait{60000};
};

// The helper processes of one SMB client. A call borrows a helper (the most recently idle one,
// whose connections are warm, else a new process) and gives it back; a helper idle longer than
// idleTimeout is ended by a reaper thread.
// Thread safety: safe for concurrent use.
class SmbHelperPool : public std::enable_shared_from_this<SmbHelperPool> {
public:
    static std::shared_ptr<SmbHelperPool> create(const SmbHelperPoolOptions& options);
    ~SmbHelperPool();

    // A helper for the caller alone; nullptr with *status set when stopped (ECANCELED), when the
    // program cannot be started, or when every allowed helper stayed busy for acquireWait.
    std::unique_ptr<SmbHelperLease> acquire(IoStatus* status);

    // Kills every helper at once, busy or idle: calls in flight fail at once and every later
    // acquire fails with ECANCELED until reset(). Returns without waiting for anything.
    void abortAll();
    void reset();
    bool stopped() const;
    // True when abortAll ran after the helper was started: its end was ours, even if reset()
    // came since.
    bool aborted(const SmbHelperProcess& helper) const;

    // For tests and measurements: the PIDs of all helpers, busy ones first.
    QList<qint64> helperPids() const;
    int idleCount() const;
    // The most helper processes that lived at once.
    int peakCount() const;
    // For tests: called on the borrowing thread with every helper lent, under the pool's lock
    // (it may kill the helper; it must not call the pool).
    void setLendObserver(std::function<void(SmbHelperProcess&)> observer);

private:
    friend class SmbHelperLease;
    explicit SmbHelperPool(const SmbHelperPoolOptions& options);
    void giveBack(std::unique_ptr<SmbHelperProcess> helper, bool broken);
    void reaperLoop();
    std::unique_ptr<SmbHelperLease> lend(std::unique_ptr<SmbHelperProcess> helper);  // REQUIRES: mutex_ held

    // Constant after construction.
    const SmbHelperPoolOptions options_;

    // State below is protected by mutex_.
    mutable std::mutex mutex_;
    std::condition_variable changed_;      // a helper came back, or the pool stopped
    std::condition_variable reaperWake_;  // the pool is going away
    std::vector<std::unique_ptr<SmbHelperProcess>> idle_;  // most recently used last
    std::set<SmbHelperProcess*> busy_;
    int peak_ = 0;
    std::function<void(SmbHelperProcess&)> lendObserver_;
    int starting_ = 0;
    bool stopped_ = false;
    quint64 generation_ = 0;  // counts abortAll calls; older helpers are never reused
    bool shuttingDown_ = false;

    std::thread reaper_;
};

}  // namespace fendrake
