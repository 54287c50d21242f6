// SPDX-License-Identifier: MIT
#pragma once

#include "platform/FileSystem.h"

namespace fendrake {

// The local (POSIX) file system. Paths are POSIX paths in the local 8-bit encoding (UTF-8).
//
// DOS attribute bits are derived, not stored:
//   directory - the file type is a directory;
//   hidden    - the last component begins with ".";
//   read-only - the owner may not write (S_IWUSR clear);
//   archive   - regular files (the local file system keeps no archive flag).
// `created` is the birth time where the file system records one (statx), else the status
// change time. Symbolic links are followed; a dangling link is listed with its own status.
//
// setAttributes maps only the read-only bit: setting it clears every write permission,
// clearing it gives the owner write permission back. The hidden, system and archive bits
// cannot be stored locally and are ignored.
// copy writes a temporary file beside the target, flushes it and renames it into place, so
// no partly written file ever carries the target's name.
// Thread safety: safe for concurrent use (no state of its own).
class LocalFileSystem final : public FileSystem {
public:
    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override;
    IoStatus listIdentified(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry,
                            FolderIdentity* self) override;
    IoStatus stat(const QString& path, FileInfo* out) override;
    std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode, IoStatus* status) override;
    IoStatus copy(const QString& from, const QString& to, bool overwrite) override;
    // Removes a file, or an empty folder.
    IoStatus remove(const QString& path) override;
    IoStatus rename(const QString& from, const QString& to) override;
    IoStatus setAttributes(const QString& path, quint32 attributes) override;
    IoStatus setTimes(const QString& path, qint64 modified, qint64 accessed) override;
    IoStatus copyPermissions(const QString& from, const QString& to) override;
    IoStatus createFolderPath(const QString& path) override;
    QString join(const QString& folder, const QString& name) const override;
};

}  // namespace fendrake
