// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/FileSystem.h"

namespace fendrake {

// The archive file, reached only through a FileSystem so that a local disk and an SMB share
// behave the same. Small reads go through a read-ahead cache (the central directory is read in
// 46-byte pieces; each would be a network round trip otherwise); large reads go straight through.
// Every failure of the file system raises CZipException(fileError).
// REQUIRES: external synchronisation.
class CZipStorage {
public:
    static constexpr qint64 kCacheSize = 64 * 1024;

    // The FileSystem must outlive the open storage. Neither mode creates the file.
    void Open(FileSystem& fs, const QString& path, bool readOnly);
    // Releases the file; a failure to close is not reported (nothing was written through it).
    void Close();

    bool IsOpen() const { return file_ != nullptr; }
    bool IsReadOnly() const { return readOnly_; }
    const QString& GetFilePath() const { return path_; }
    FileSystem& fileSystem() const { return *fs_; }
    qint64 Length() const { return length_; }

    void Seek(qint64 pos);
    qint64 Position() const { return pos_; }
    // Reads up to len bytes; fewer only at the end of the file.
    qint64 Read(void* buf, qint64 len);
    // Reads exactly len bytes; a short read raises badArchive.
    void ReadExact(void* buf, qint64 len);

private:
    qint64 readRaw(char* buf, qint64 len);

    FileSystem* fs_ = nullptr;
    std::unique_ptr<RandomAccessFile> file_;
    QString path_;
    bool readOnly_ = true;
    qint64 length_ = 0;
    qint64 pos_ = 0;      // logical position of the next Read
    qint64 rawPos_ = 0;   // position of the underlying file
    QByteArray cache_;
    qint64 cacheStart_ = 0;
    qint64 cacheLen_ = 0;
};

}  // namespace fendrake
