// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <mutex>

#include "platform/FileSystem.h"

namespace fendrake {

// A FileSystem over UNC paths that remembers hosts which stopped answering: once a call on
// "\\HOST\..." fails because the host is gone (timed out, unreachable, refused, reset), every
// later call on that host fails at once with the same code instead of waiting for the
// network again. So a host that dies in the middle of a search costs each of its workers one
// timeout, not one per remaining folder.
// Thread safety: safe for concurrent use when the wrapped file system is.
class HostGuardFileSystem : public FileSystem {
public:
    // inner must outlive this object.
    explicit HostGuardFileSystem(FileSystem& inner) : inner_(inner) {}

    // Forgets every host marked gone (at the start of a run).
    void clear();
    bool isGone(const QString& host) const;

    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override;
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
    bool refused(const QString& path, IoStatus* status) const;
    IoStatus note(const QString& path, IoStatus status);

    FileSystem& inner_;
    mutable std::mutex mutex_;
    QHash<QString, int> gone_;  // guarded by mutex_: host -> code
};

}  // namespace fendrake
