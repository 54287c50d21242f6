// SPDX-License-Identifier: MIT
#include "platform/SmbFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/SmbErrors.h"

namespace fendrake {

namespace {

using smbproto::Op;
using smbproto::Reader;
using smbproto::Writer;

// Every request frame starts with the op byte and the file's handle; callers append the
// op-specific fields after these.
Writer request(Op op, quint32 handle)
{
    Writer w;
    w.u8(static_cast<std::uint8_t>(op)).u32(handle);
    return w;
}

}  // namespace

SmbFile::SmbFile(std::shared_ptr<SmbClient> client, SmbClient::OpenResult opened, QString path)
    : client_(std::move(client)), lease_(std::move(opened.lease)), handle_(opened.handle), path_(std::move(path))
{
}

SmbFile::~SmbFile()
{
    // Sends Close if still open and releases the lease, which hands the helper back to its pool;
    // the status is dropped here.
    close();
}

IoStatus SmbFile::notOpen() const
{
    return smbStatus(EBADF, path_);
}

IoStatus SmbFile::fetch(qint64 offset, qint64 len, char* out, qint64* got)
{
    *got = 0;
    // The helper may refill the slot of the current block while it handles this request.
    blockSize_ = 0;
    Writer w = request(Op::Read, handle_);
    w.u64(static_cast<std::uint64_t>(offset)).u32(static_cast<std::uint32_t>(len));
    // Taken before the exchange so the reply handler can resolve a shared slot in the same helper
    // that answered.
    SmbHelperProcess& helper = lease_->helper();
    return client_->exchange(*lease_, w.frame(), path_, [&](Reader& in) {
        // A first byte of 0 means the bytes travel inline in the reply; any other value means they
        // sit in the helper's shared memory, at the slot and length given by the next two fields.
        if (in.u8() == 0) {
            const std::string_view data = in.strView();
            // Returning false rejects a reply with trailing bytes or with more data than was asked
            // for.
            if (!in.atEnd() || static_cast<qint64>(data.size()) > len)
                return false;
            if (out) {
                std::memcpy(out, data.data(), data.size());
            } else {
                block_.assign(data.begin(), data.end());
                blockData_ = block_.data();
            }
            *got = static_cast<qint64>(data.size());
            return true;
        }
        const std::uint32_t slot = in.u32();
        const std::uint32_t n = in.u32();
        const char* data = helper.sharedData(slot, n);
        // A slot that sharedData cannot resolve (null) fails the reply the same way.
        if (!in.atEnd() || !data || n > len)
            return false;
        if (out)
            std::memcpy(out, data, n);
        else
            blockData_ = data;
        *got = n;
        return true;
    });
}

IoStatus SmbFile::read(void* buf, qint64 len, qint64* got)
{
    *got = 0;
    if (!lease_)
        return notOpen();
    if (len <= 0)
        return IoStatus::success();
    const qint64 blockEnd = blockStart_ + blockSize_;
    // Any position outside [blockStart_, blockStart_ + blockSize_) misses; because write, truncate
    // and every fetch set blockSize_ to 0, each position misses after those calls.
    if (pos_ < blockStart_ || pos_ >= blockEnd) {
        sizeNextFetch();
        // A read at least as large as the planned fetch bypasses the block and goes straight into
        // the caller's buffer. It is capped at kMaxRead per call, so *got may be smaller than len.
        if (len >= fetchSize_) {
            IoStatus status = fetch(pos_, std::min<qint64>(len, smbproto::kMaxRead), static_cast<char*>(buf), got);
            if (!status.ok())
                return status;
            pos_ += *got;
            // Updating fetchedEnd_ lets the next sizeNextFetch treat a read that continues here as
            // sequential. The block stays dropped.
            fetchedEnd_ = pos_;
            return status;
        }
        IoStatus status = fetchBlock();
        // A successful fetch of 0 bytes means end of file: the status is success and *got stays 0.
        if (!status.ok() || blockSize_ == 0)
            return status;
    }
    const qint64 offset = pos_ - blockStart_;
    // Example: a block of 1048576 bytes at 1048576, pos_ 2000000, len 100000 gives offset 951424
    // and n = min(100000, 97152) = 97152; the rest comes with the next call.
    const qint64 n = std::min<qint64>(len, blockSize_ - offset);
    std::memcpy(buf, blockData_ + offset, static_cast<std::size_t>(n));
    *got = n;
    pos_ += n;
    return IoStatus::success();
}

// Always returns true; the outcome is in *status and *got. *data points into the block, so it
// stays usable only until the next call that fetches or drops it.
bool SmbFile::readInPlace(qint64 len, const char** data, qint64* got, IoStatus* status)
{
    *got = 0;
    *data = nullptr;
    *status = lease_ ? IoStatus::success() : notOpen();
    if (!lease_ || len <= 0)
        return true;
    if (pos_ < blockStart_ || pos_ >= blockStart_ + blockSize_) {
        sizeNextFetch();
        *status = fetchBlock();
        if (!status->ok() || blockSize_ == 0)
            return true;
    }
    const qint64 offset = pos_ - blockStart_;
    *got = std::min<qint64>(len, blockSize_ - offset);
    *data = blockData_ + offset;
    pos_ += *got;
    return true;
}

// A reader that goes on where the last fetch ended gets ever larger fetches, so a whole file
// costs few round trips; a jump (ZIP directory, member) starts small again.
void SmbFile::sizeNextFetch()
{
    // A fetchedEnd_ of 0 (nothing fetched yet) never counts as sequential.
    const bool sequential = fetchedEnd_ > 0 && pos_ == fetchedEnd_;
    // Example: reading straight on from 0 fetches 1, 2, 4 and then 8 MiB at a time, and stays at 8
    // MiB; a seek elsewhere drops the size back to 1 MiB.
    fetchSize_ = sequential ? std::min(fetchSize_ * 2, kMaxBlockSize) : kBlockSize;
}

IoStatus SmbFile::fetchBlock()
{
    qint64 fetched = 0;
    IoStatus status = fetch(pos_, fetchSize_, nullptr, &fetched);
    if (!status.ok())
        return status;
    // The block fields change only on success; a failed fetch leaves blockSize_ at the 0 that
    // fetch set.
    blockSize_ = fetched;
    blockStart_ = pos_;
    fetchedEnd_ = pos_ + blockSize_;
    return status;
}

IoStatus SmbFile::write(const void* buf, qint64 len)
{
    if (!lease_)
        return notOpen();
    // A cached block could now hold stale bytes, so it is dropped before anything is sent.
    blockSize_ = 0;
    const char* p = static_cast<const char*>(buf);
    while (len > 0) {
        // Each request carries at most 8 MiB. Example: 20 MiB goes out as 8, 8 and 4 MiB. pos_
        // moves only after a chunk is acknowledged, so after a failure it shows how far the write
        // got.
        const qint64 n = std::min<qint64>(len, 8 << 20);
        Writer w = request(Op::Write, handle_);
        w.u64(static_cast<std::uint64_t>(pos_)).str(std::string_view(p, static_cast<std::size_t>(n)));
        IoStatus status = client_->exchange(*lease_, w.frame(), path_, nullptr);
        if (!status.ok())
            return status;
        p += n;
        pos_ += n;
        len -= n;
    }
    return IoStatus::success();
}

IoStatus SmbFile::seek(qint64 pos)
{
    if (!lease_)
        return notOpen();
    // Only negative positions are rejected. No request is sent, so a position past the end is
    // accepted here.
    if (pos < 0)
        return smbStatus(EINVAL, path_);
    pos_ = pos;
    return IoStatus::success();
}

IoStatus SmbFile::size(qint64* out)
{
    if (!lease_)
        return notOpen();
    Writer w = request(Op::Size, handle_);
    return client_->exchange(*lease_, w.frame(), path_, [&](Reader& in) {
        *out = static_cast<qint64>(in.u64());
        // The reply must hold exactly one u64; any extra bytes reject it.
        return in.atEnd();
    });
}

IoStatus SmbFile::truncate(qint64 size)
{
    if (!lease_)
        return notOpen();
    // The block is dropped because bytes beyond the new size may no longer exist.
    blockSize_ = 0;
    Writer w = request(Op::Truncate, handle_);
    w.u64(static_cast<std::uint64_t>(size));
    return client_->exchange(*lease_, w.frame(), path_, nullptr);
}

IoStatus SmbFile::flush()
{
    return lease_ ? IoStatus::success() : notOpen();
}

IoStatus SmbFile::close()
{
    // A second close is a no-op that returns success.
    if (!lease_)
        return IoStatus::success();
    Writer w = request(Op::Close, handle_);
    IoStatus status = client_->exchange(*lease_, w.frame(), path_, nullptr);
    // The lease is released even when Close failed, so the helper never stays tied to a closed
    // file.
    lease_.reset();
    // Assigning an empty vector frees the inline block's memory, not just its contents.
    block_ = {};
    blockSize_ = 0;
    return status;
}

}  // namespace fendrake
