// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace fendrake {

// One running copy of the program per user session: a lock file in the user's runtime folder
// (XDG_RUNTIME_DIR), held until the process ends. A lock left by a copy that died is taken over.
// Thread safety: one object per process, user-interface thread.
class SingleInstance {
public:
    // The lock file's path: "fendrake.lock" in the runtime folder.
    static QString LockPath();

    // True when this is the only copy (the lock is held from now on).
    bool acquire();
    bool held() const { return lock_ && lock_->isLocked(); }

    static QString AlreadyRunningText() { return QStringLiteral("Fendrake is already running."); }

private:
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace fendrake
