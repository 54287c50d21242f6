// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <mutex>

#include "platform/FileSystem.h"

namespace fendrake {

// A FileSystem over UNC paths that remembers hosts which stopped answering: once a call on
// "\\HOST\..." fails because the host is gone (timed out, unreachable, refused, reset), every
// later call on that host fails at once with the same code instead of waiting for the
// network again. So a host that dies in the middle of a search costs each of its workers one
// timeout, not one per remaining folder.
// A host that is only slow gets a second chance: the first call on it that times out is made
// again on `patient` (the same file system with a longer timeout), and when that answers,
// every later call on the host goes there. The shares of a host given up (every share with a
// call that failed or was refused for it) are kept for the run's log (givenUp()).
// Thread safety: safe for concurrent use when the wrapped file system is.
class HostGuardFileSystem : public FileSystem {
public:
    // inner and patient (may be null: no second chance) must outlive this object.
    explicit HostGuardFileSystem(FileSystem& inner, FileSystem* patient = nullptr) : inner_(inner), patient_(patient) {}

    // Forgets every host marked gone or slow (at the start of a run).
    void clear();
    bool isGone(const QString& host) const;
    bool isSlow(const QString& host) const;

    struct GivenUp {
        QString host;         // as the first failed path named it
        QStringList shares;   // in the order their first call failed
    };
    // The hosts given up since clear(), in that order; a run that was stopped adds none.
    QList<GivenUp> givenUp() const;

    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override;
    IoStatus listIdentified(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry,
                            FolderIdentity* self) override;
    IoStatus stat(const QString& path, FileInfo* out) override;
    std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode, IoStatus* status) override;
    IoStatus copy(const QString& from, const QString& to, bool overwrite) override;
    IoStatus remove(const QString& path) override;
    IoStatus rename(const QString& from, const QString& to) override;
    IoStatus setAttributes(const QString& path, quint32 attributes) override;
    IoStatus setTimes(const QString& path, qint64 modified, qint64 accessed) override;
    IoStatus createFolderPath(const QString& path) override;
    QString join(const QString& folder, const QString& name) const override;

    // The host part of "\\HOST\share\...", upper-cased; empty for other paths.
    static QString HostOf(const QString& path);
    // Whether an error code says that the host itself is gone.
    static bool IsHostGone(int code);

private:
    // The stored failure of the path's host, if it is gone.
    bool refused(const QString& path, IoStatus* status);
    IoStatus note(const QString& path, IoStatus status);
    // Runs call on the file system the path's host is served by; a reading call (safe to
    // make twice) runs once more on the patient one when the host timed out for the first time.
    IoStatus run(const QString& path, const std::function<IoStatus(FileSystem&)>& call, bool reading);
    void recordShare(const QString& path, int code);

    FileSystem& inner_;
    FileSystem* const patient_;
    mutable std::mutex mutex_;
    QHash<QString, int> gone_;   // guarded by mutex_: host -> code
    QSet<QString> slow_;         // guarded by mutex_: hosts served by patient_
    QList<GivenUp> givenUp_;     // guarded by mutex_
};

}  // namespace fendrake
