// SPDX-License-Identifier: MIT
#include "shell/ScheduledRunLock.h"

#include <QDir>
#include <QFileInfo>

namespace fendrake {

QString ScheduledRunLock::PathFor(const QString& settingsFile) {
    const QFileInfo info(settingsFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".scheduled.lock"));
}

ScheduledRunLock::ScheduledRunLock(const QString& lockPath) : path_(lockPath), lock_(lockPath) {
    // Never stale by age: a run may take hours. A holder that has died is still detected by
    // its process id.
    lock_.setStaleLockTime(0);
}

ScheduledRunLock::~ScheduledRunLock() {
    if (held_) lock_.unlock();
}

bool ScheduledRunLock::acquire(qint64 now) {
    if (held_) return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (!lock_.tryLock(0)) return false;
    held_ = true;
    acquiredAt_ = now;
    return true;
}

void ScheduledRunLock::releaseWhenDone(qint64 now, bool busy) {
    if (!held_ || busy || now < acquiredAt_ + kHoldSeconds) return;
    release();
}

void ScheduledRunLock::release() {
    if (!held_) return;
    lock_.unlock();
    held_ = false;
}

}  // namespace fendrake
