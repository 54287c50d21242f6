// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <cerrno>
#include <functional>
#include <memory>

#include "platform/IoStatus.h"
#include "platform/RandomAccessFile.h"

namespace fendrake {

// DOS attribute bits as servers and the result list know them.
enum DosAttribute : quint32 {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
    kAttrTemporary = 0x100,
    kAttrCompressed = 0x800,
};

// One directory entry or the status of one path. Times are seconds since 1970 UTC.
struct FileInfo {
    QString name;      // last component only
    QString fullPath;  // in the file system's own path form (UNC for SMB, POSIX for local)
    qint64 size = 0;
    quint32 attributes = 0;  // DosAttribute bits
    qint64 created = 0;
    qint64 modified = 0;
    qint64 accessed = 0;

    bool isDirectory() const { return attributes & kAttrDirectory; }
};

// What makes a folder itself, whatever path leads to it: device and inode locally, the server's
// file id on a share. id 0: the file system does not tell.
struct FolderIdentity {
    quint64 volume = 0;
    quint64 id = 0;

    bool known() const { return id != 0; }
    bool operator==(const FolderIdentity&) const = default;
};

enum class OpenMode {
    ReadOnly,
    ReadWrite,      // existing file, not truncated
    CreateTruncate  // created if missing, emptied if present; read-write
};

// The file operations the search, the ZIP classes and the after-search actions need.
// Local paths are POSIX paths; SMB paths are UNC paths "\\HOST\share\dir\name".
// Thread safety: an implementation is safe for concurrent use unless it says otherwise.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Lists the entries of one folder ("." and ".." left out), calling onEntry for each;
    // onEntry returns false to stop early.
    virtual IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) = 0;
    // The same, and *self receives the identity of the folder listed where the file system
    // knows it (left unknown otherwise, as by this default).
    virtual IoStatus listIdentified(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry,
                                    FolderIdentity* self)
    {
        *self = {};
        return list(folder, onEntry);
    }
    virtual IoStatus stat(const QString& path, FileInfo* out) = 0;
    virtual std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode, IoStatus* status) = 0;
    // Copies a file's bytes; an existing target is replaced only when overwrite is true.
    virtual IoStatus copy(const QString& from, const QString& to, bool overwrite) = 0;
    virtual IoStatus remove(const QString& path) = 0;
    // Replaces an existing target in one step where the file system allows it.
    virtual IoStatus rename(const QString& from, const QString& to) = 0;
    virtual IoStatus setAttributes(const QString& path, quint32 attributes) = 0;
    // Sets the last-write and last-access times (seconds since 1970 UTC). A file system that
    // cannot do so reports ENOSYS; callers treat file times as best effort.
    virtual IoStatus setTimes(const QString& path, [[maybe_unused]] qint64 modified, [[maybe_unused]] qint64 accessed)
    {
        return IoStatus(ENOSYS, QStringLiteral("Cannot set the times of \"%1\"").arg(path));
    }
    // Gives `to` the access rights of `from` (the POSIX permission bits locally), so a file
    // rewritten beside another and renamed over it keeps who may read it. A file system that
    // cannot do so reports ENOSYS; callers treat this as best effort.
    virtual IoStatus copyPermissions(const QString& from, const QString& to)
    {
        return IoStatus(ENOSYS, QStringLiteral("Cannot copy the permissions of \"%1\" to \"%2\"").arg(from, to));
    }
    // Creates every missing folder of the path.
    virtual IoStatus createFolderPath(const QString& path) = 0;
    // Joins a folder and a name in this file system's path form.
    virtual QString join(const QString& folder, const QString& name) const = 0;
};

}  // namespace fendrake
