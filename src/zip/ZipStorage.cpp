// SPDX-License-Identifier: MIT
#include "zip/ZipStorage.h"

#include <cstring>

#include "zip/ZipException.h"

namespace fendrake {

void CZipStorage::Open(FileSystem& fs, const QString& path, bool readOnly)
{
    // Closing first means a reopen releases the previous file and its cache.
    Close();
    IoStatus status;
    auto file = fs.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite, &status);
    if (!file)
        CZipException::raiseFile(status, path);
    qint64 length = 0;
    status = file->size(&length);
    if (!status.ok())
        CZipException::raiseFile(status, path);
    // The members are set only after the open and the size query have both succeeded.
    fs_ = &fs;
    file_ = std::move(file);
    path_ = path;
    readOnly_ = readOnly;
    length_ = length;
    // cacheLen_ of 0 marks the cache empty, so a cache left from a previous file is never read.
    pos_ = rawPos_ = file_->position();
    cacheLen_ = 0;
}

void CZipStorage::Close()
{
    if (file_)
        file_->close();
    file_.reset();
    cache_.clear();
    cacheLen_ = 0;
    pos_ = rawPos_ = 0;
}

void CZipStorage::Seek(qint64 pos)
{
    // Seek only moves the logical position; readRaw seeks the file on the next uncached read.
    if (pos < 0)
        CZipException::raise(CZipException::badArchive, path_);
    pos_ = pos;
}

qint64 CZipStorage::readRaw(char* buf, qint64 len)
{
    // The file is sought only when the logical and raw positions differ, so sequential reads need
    // no seek.
    if (rawPos_ != pos_) {
        const IoStatus status = file_->seek(pos_);
        if (!status.ok())
            CZipException::raiseFile(status, path_);
        rawPos_ = pos_;
    }
    qint64 total = 0;
    while (total < len) {
        qint64 got = 0;
        const IoStatus status = file_->read(buf + total, len - total, &got);
        if (!status.ok())
            CZipException::raiseFile(status, path_);
        // A read of 0 bytes is taken as end of file, and the short total is returned.
        if (got == 0)
            break;
        total += got;
    }
    rawPos_ += total;
    return total;
}

qint64 CZipStorage::Read(void* buf, qint64 len)
{
    auto* out = static_cast<char*>(buf);
    qint64 done = 0;
    // Bytes already cached are served first. With cacheStart_ 0, cacheLen_ 65536, pos_ 65530 and
    // len 46, 6 bytes come from the cache and the other 40 from a refill.
    if (pos_ >= cacheStart_ && pos_ < cacheStart_ + cacheLen_) {
        const qint64 n = std::min(len, cacheStart_ + cacheLen_ - pos_);
        std::memcpy(out, cache_.constData() + (pos_ - cacheStart_), size_t(n));
        done = n;
        pos_ += n;
    }
    if (done == len)
        return done;
    // A remainder of 64 KiB or more is read straight into the caller's buffer. The cache is left
    // untouched.
    if (len - done >= kCacheSize) {
        const qint64 n = readRaw(out + done, len - done);
        pos_ += n;
        return done + n;
    }
    if (cache_.size() != kCacheSize)
        cache_.resize(kCacheSize);
    // The refill starts at pos_. Near the end of the file cacheLen_ can be below kCacheSize, and
    // taking the minimum then gives a short read.
    cacheStart_ = pos_;
    cacheLen_ = readRaw(cache_.data(), kCacheSize);
    const qint64 n = std::min(len - done, cacheLen_);
    std::memcpy(out + done, cache_.constData(), size_t(n));
    pos_ += n;
    return done + n;
}

void CZipStorage::ReadExact(void* buf, qint64 len)
{
    if (Read(buf, len) != len)
        CZipException::raise(CZipException::badArchive, path_);
}

}  // namespace fendrake
