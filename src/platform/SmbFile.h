// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/RandomAccessFile.h"
#include "platform/SmbClient.h"

namespace fendrake {

// A file open on an SMB share. Its handle lives in one helper process, which the file keeps
// for itself until closed. Small reads are served from a read-ahead block of kBlockSize, so the
// content search and the ZIP reader, which read in small pieces, cost one helper round trip
// per MiB; sequential reading doubles the fetch up to kMaxBlockSize; reads as large as the
// fetch go to the helper directly.
// REQUIRES: external synchronisation (one thread at a time), as every RandomAccessFile.
class SmbFile : public RandomAccessFile {
public:
    static constexpr qint64 kBlockSize = 1 << 20;
    static constexpr qint64 kMaxBlockSize = 8 << 20;

    SmbFile(std::shared_ptr<SmbClient> client, SmbClient::OpenResult opened, QString path);
    ~SmbFile() override;

    IoStatus read(void* buf, qint64 len, qint64* got) override;
    // Serves the bytes where they arrived: in the helper's shared slot (or the inline block).
    bool readInPlace(qint64 len, const char** data, qint64* got, IoStatus* status) override;
    IoStatus write(const void* buf, qint64 len) override;
    IoStatus seek(qint64 pos) override;
    qint64 position() const override { return pos_; }
    IoStatus size(qint64* out) override;
    IoStatus truncate(qint64 size) override;
    // SMB writes are acknowledged by the server before they return; nothing is held back here.
    IoStatus flush() override;
    IoStatus close() override;

private:
    // Reads up to len bytes at offset; *got is the count. With out (len bytes long) the bytes are
    // copied there; without, they become the block at blockData_: in the helper's shared slot
    // (valid until the next request that reads, which is why every fetch drops the block) or,
    // when data travels inline, in block_.
    IoStatus fetch(qint64 offset, qint64 len, char* out, qint64* got);
    IoStatus notOpen() const;
    // The size of the next fetch at pos_: larger while the reader goes on where the last ended.
    void sizeNextFetch();
    // Fetches the block at pos_ (fetchSize_ bytes at most).
    IoStatus fetchBlock();

    std::shared_ptr<SmbClient> client_;
    std::unique_ptr<SmbHelperLease> lease_;
    quint32 handle_;
    QString path_;
    qint64 pos_ = 0;
    std::vector<char> block_;
    const char* blockData_ = nullptr;
    qint64 blockSize_ = 0;  // valid bytes at blockData_
    qint64 blockStart_ = 0;
    qint64 fetchedEnd_ = 0;
    qint64 fetchSize_ = kBlockSize;
};

}  // namespace fendrake
