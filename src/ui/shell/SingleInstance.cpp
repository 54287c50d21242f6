// SPDX-License-Identifier: MIT
#include "ui/shell/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

namespace fendrake {

QString SingleInstance::LockPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("fendrake.lock"));
}

bool SingleInstance::acquire() {
    if (held()) return true;
    lock_ = std::make_unique<QLockFile>(LockPath());
    // Only a dead holder makes a lock stale, never its age: a copy may run for weeks.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return true;
    lock_.reset();
    return false;
}

}  // namespace fendrake
