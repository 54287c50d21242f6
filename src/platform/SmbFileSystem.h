// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/FileSystem.h"
#include "platform/SmbClient.h"

namespace fendrake {

// The FileSystem of UNC paths "\\HOST\share\dir\name", served by an SmbClient (whose helper
// processes do the SMB work; see SmbClient for the thread model). Listing "\\HOST" yields the
// host's disk shares as folders. A listing is read completely before the first onEntry call,
// so onEntry may call back into this file system (open an archive, stat a file) freely.
// Paths that are not UNC paths fail with EINVAL. rename works within one host; copy within a
// host runs in a helper, between hosts through this process.
// Thread safety: safe for concurrent use.
class SmbFileSystem : public FileSystem {
public:
    explicit SmbFileSystem(std::shared_ptr<SmbClient> client = SmbClient::create());

    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override;
    // The identity is the server's file id of the folder (its "." entry); the volume is 0.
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

    SmbClient& client() { return *client_; }

private:
    static FileInfo toFileInfo(const smbproto::Entry& entry, const QString& fullPath);
    IoStatus parse(const QString& text, UncPath* out, bool needShare) const;
    IoStatus copyAcrossHosts(const QString& from, const QString& to, bool overwrite);

    std::shared_ptr<SmbClient> client_;
};

}  // namespace fendrake
