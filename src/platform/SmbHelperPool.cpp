// SPDX-License-Identifier: MIT
#include "platform/SmbHelperPool.h"

#include <cerrno>

#include "platform/SmbErrors.h"

namespace fendrake {

using Clock = std::chrono::steady_clock;

// The lease holds a shared_ptr to its pool, so the pool outlives every helper that is out on loan.
SmbHelperLease::SmbHelperLease(std::shared_ptr<SmbHelperPool> pool, std::unique_ptr<SmbHelperProcess> helper)
    : pool_(std::move(pool)), helper_(std::move(helper))
{
}

SmbHelperLease::~SmbHelperLease()
{
    // Hands the helper back together with the broken flag; giveBack decides whether to keep or
    // destroy it.
    pool_->giveBack(std::move(helper_), broken_);
}

std::shared_ptr<SmbHelperPool> SmbHelperPool::create(const SmbHelperPoolOptions& options)
{
    // The pool must be owned by a shared_ptr because lend calls shared_from_this.
    return std::shared_ptr<SmbHelperPool>(new SmbHelperPool(options));
}

SmbHelperPool::SmbHelperPool(const SmbHelperPoolOptions& options) : options_(options)
{
    // The reaper thread runs from construction until the destructor sets shuttingDown_ and joins
    // it.
    reaper_ = std::thread([this] { reaperLoop(); });
}

SmbHelperPool::~SmbHelperPool()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the reaper's loop check sees it once it wakes.
        shuttingDown_ = true;
    }
    reaperWake_.notify_all();
    reaper_.join();
    // Leases keep the pool alive, so no helper is busy here; the idle ones die with idle_.
}

std::unique_ptr<SmbHelperLease> SmbHelperPool::acquire(IoStatus* status)
{
    std::unique_lock lock(mutex_);
    // One deadline covers the whole wait, so repeated wake-ups never extend it.
    const auto giveUp = Clock::now() + options_.acquireWait;
    for (;;) {
        // Checked on each pass, so an abortAll that happens while a caller waits turns its wait
        // into ECANCELED.
        if (stopped_) {
            *status = smbStatus(ECANCELED, QString());
            return nullptr;
        }
        while (!idle_.empty()) {
            std::unique_ptr<SmbHelperProcess> helper = std::move(idle_.back());
            idle_.pop_back();
            // A helper may have died while idle; ending it here keeps the caller's call clean.
            if (helper->generation != generation_ || !helper->alive()) {
                lock.unlock();
                helper.reset();
                lock.lock();
                continue;
            }
            return lend(std::move(helper));
        }
        // Processes still starting count against maxHelpers, so concurrent acquires cannot
        // overshoot it while the lock is released.
        if (static_cast<int>(busy_.size()) + starting_ < options_.maxHelpers)
            break;
        // Woken by giveBack, abortAll or a failed start; if the deadline passes first, the caller
        // gets EAGAIN.
        if (changed_.wait_until(lock, giveUp) == std::cv_status::timeout) {
            *status = smbStatus(EAGAIN, QString());
            return nullptr;
        }
    }
    ++starting_;
    // The generation is noted before unlocking; starting a process is slow and happens outside the
    // lock.
    const quint64 generation = generation_;
    lock.unlock();
    int error = 0;
    std::unique_ptr<SmbHelperProcess> helper = SmbHelperProcess::start(options_.program, options_.smbTimeoutMs, options_.sharedReads, &error);
    lock.lock();
    --starting_;
    if (!helper) {
        // starting_ has dropped, so a waiting acquire may now have room to start its own helper.
        changed_.notify_all();
        *status = smbStatus(error, options_.program, QStringLiteral("cannot start the SMB helper program (%1)")
                                                         .arg(smbReason(error)));
        return nullptr;
    }
    helper->generation = generation;
    // An abortAll during the start bumps the generation or sets stopped_; the new helper is
    // discarded rather than lent out.
    if (stopped_ || generation != generation_) {
        lock.unlock();
        helper.reset();
        *status = smbStatus(ECANCELED, QString());
        return nullptr;
    }
    return lend(std::move(helper));
}

std::unique_ptr<SmbHelperLease> SmbHelperPool::lend(std::unique_ptr<SmbHelperProcess> helper)
{
    busy_.insert(helper.get());
    // peak_ counts lent plus idle helpers; those still starting are not included.
    peak_ = std::max(peak_, static_cast<int>(busy_.size() + idle_.size()));
    // The observer runs with the pool's mutex held, so it must not call back into the pool.
    if (lendObserver_)
        lendObserver_(*helper);
    return std::make_unique<SmbHelperLease>(shared_from_this(), std::move(helper));
}

void SmbHelperPool::giveBack(std::unique_ptr<SmbHelperProcess> helper, bool broken)
{
    std::unique_lock lock(mutex_);
    busy_.erase(helper.get());
    // Only a healthy helper of the current generation is kept. It goes to the back of idle_, which
    // acquire takes from first, so the most recently used helper is reused first.
    if (!broken && !stopped_ && helper->generation == generation_) {
        helper->idleSince = Clock::now();
        idle_.push_back(std::move(helper));
        lock.unlock();
        changed_.notify_all();
        return;
    }
    lock.unlock();
    changed_.notify_all();
    helper.reset();  // kills and reaps outside the lock
}

void SmbHelperPool::abortAll()
{
    std::vector<std::unique_ptr<SmbHelperProcess>> idle;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // Bumping the generation makes every helper now on loan stale: each is killed now and
        // discarded when its lease returns it.
        ++generation_;
        for (SmbHelperProcess* helper : busy_)
            helper->kill();
        // Idle helpers move into a local vector and are destroyed when it leaves scope, after the
        // lock is released.
        idle.swap(idle_);
        for (auto& helper : idle)
            helper->kill();
    }
    changed_.notify_all();
    // Reaping a killed process is immediate; it happens here, outside the lock.
}

void SmbHelperPool::reset()
{
    std::lock_guard lock(mutex_);
    // Only stopped_ is cleared; the generation stays bumped, so helpers from before the abort
    // remain stale.
    stopped_ = false;
}

bool SmbHelperPool::stopped() const
{
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool SmbHelperPool::aborted(const SmbHelperProcess& helper) const
{
    std::lock_guard lock(mutex_);
    // Also true for a helper from an older generation even after reset.
    return stopped_ || helper.generation != generation_;
}

QList<qint64> SmbHelperPool::helperPids() const
{
    std::lock_guard lock(mutex_);
    QList<qint64> pids;
    for (SmbHelperProcess* helper : busy_)
        pids.append(helper->pid());
    for (const auto& helper : idle_)
        pids.append(helper->pid());
    return pids;
}

void SmbHelperPool::setLendObserver(std::function<void(SmbHelperProcess&)> observer)
{
    std::lock_guard lock(mutex_);
    lendObserver_ = std::move(observer);
}

int SmbHelperPool::peakCount() const
{
    std::lock_guard lock(mutex_);
    return peak_;
}

int SmbHelperPool::idleCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(idle_.size());
}

void SmbHelperPool::reaperLoop()
{
    // Example: an idleTimeout of 10 s checks every 2.5 s; 100 ms would give 25 ms, so the 50 ms
    // floor applies.
    const auto tick = std::max(std::chrono::milliseconds(50), options_.idleTimeout / 4);
    std::unique_lock lock(mutex_);
    while (!shuttingDown_) {
        reaperWake_.wait_for(lock, tick);
        std::vector<std::unique_ptr<SmbHelperProcess>> expired;
        const auto now = Clock::now();
        for (auto it = idle_.begin(); it != idle_.end();) {
            // A helper is expired once its idle time reaches idleTimeout; the others stay in their
            // order.
            if (now - (*it)->idleSince >= options_.idleTimeout) {
                expired.push_back(std::move(*it));
                it = idle_.erase(it);
            } else {
                ++it;
            }
        }
        if (!expired.empty()) {
            lock.unlock();
            // Expired helpers are killed and reaped with the lock released, so acquire and
            // giveBack are not held up.
            expired.clear();
            lock.lock();
        }
    }
}

}  // namespace fendrake
