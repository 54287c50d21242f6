// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QString>
#include <QtGlobal>

namespace fendrake {

// Keeps the schedulers of one settings store (the desktop program's timer and
// "fendrake-cli schedule") from starting the same scheduled run twice: whoever starts a run
// holds this lock file, and a scheduler that cannot take it starts nothing.
//
// The lock is held from the start of a run until the run has ended and kHoldSeconds (the
// widest due window) have passed since the start, so that the other scheduler cannot start
// the run again inside the same window. A lock left by a process that has died is taken over.
// Thread safety: one owner thread (the scheduler's).
class ScheduledRunLock {
public:
    static constexpr qint64 kHoldSeconds = 30;

    // The lock of the schedule stored in settingsFile: beside it, named after it with
    // ".scheduled.lock" ("~/.config/Veltrask/Fendrake.ini" gives
    // "~/.config/Veltrask/Fendrake.scheduled.lock"). Every scheduler of that store must use it.
    static QString PathFor(const QString& settingsFile);

    explicit ScheduledRunLock(const QString& lockPath);
    ~ScheduledRunLock();
    ScheduledRunLock(const ScheduledRunLock&) = delete;
    ScheduledRunLock& operator=(const ScheduledRunLock&) = delete;

    // Takes the lock for a run starting at now (seconds since 1970). False when another
    // scheduler holds it or the lock file cannot be made; true also when this object holds it
    // already.
    bool acquire(qint64 now);
    // Gives the lock back when the run is over (busy false) and kHoldSeconds have passed since
    // acquire. Does nothing when the lock is not held.
    void releaseWhenDone(qint64 now, bool busy);
    // Gives the lock back at once: for a run that did not start after all.
    void release();
    bool held() const { return held_; }
    QString path() const { return path_; }

private:
    const QString path_;
    QLockFile lock_;
    bool held_ = false;
    qint64 acquiredAt_ = 0;
};

}  // namespace fendrake
