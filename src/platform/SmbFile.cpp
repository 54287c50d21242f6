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
    close();
}

IoStatus SmbFile::notOpen() const
{
    return smbStatus(EBADF, path_);
}

IoStatus SmbFile::fetch(qint64 offset, qint64 len, std::string* out)
{
    Writer w = request(Op::Read, handle_);
    w.u64(static_cast<std::uint64_t>(offset)).u32(static_cast<std::uint32_t>(len));
    return client_->exchange(*lease_, w.frame(), path_, [&](Reader& in) {
        *out = in.str();
        return in.atEnd() && static_cast<qint64>(out->size()) <= len;
    });
}

IoStatus SmbFile::read(void* buf, qint64 len, qint64* got)
{
    *got = 0;
    if (!lease_)
        return notOpen();
    if (len <= 0)
        return IoStatus::success();
    const qint64 blockEnd = blockStart_ + static_cast<qint64>(block_.size());
    if (pos_ < blockStart_ || pos_ >= blockEnd) {
        // A reader that goes on where the last fetch ended gets ever larger fetches, so a whole
        // file costs few round trips; a jump (ZIP directory, member) starts small again.
        const bool sequential = fetchedEnd_ > 0 && pos_ == fetchedEnd_;
        fetchSize_ = sequential ? std::min(fetchSize_ * 2, kMaxBlockSize) : kBlockSize;
        if (len >= fetchSize_) {
            std::string data;
            IoStatus status = fetch(pos_, std::min<qint64>(len, smbproto::kMaxRead), &data);
            if (!status.ok())
                return status;
            std::memcpy(buf, data.data(), data.size());
            *got = static_cast<qint64>(data.size());
            pos_ += *got;
            fetchedEnd_ = pos_;
            return status;
        }
        block_.clear();
        IoStatus status = fetch(pos_, fetchSize_, &block_);
        if (!status.ok()) {
            block_.clear();
            return status;
        }
        blockStart_ = pos_;
        fetchedEnd_ = pos_ + static_cast<qint64>(block_.size());
        if (block_.empty())
            return status;
    }
    const qint64 offset = pos_ - blockStart_;
    const qint64 n = std::min<qint64>(len, static_cast<qint64>(block_.size()) - offset);
    std::memcpy(buf, block_.data() + offset, static_cast<std::size_t>(n));
    *got = n;
    pos_ += n;
    return IoStatus::success();
}

IoStatus SmbFile::write(const void* buf, qint64 len)
{
    if (!lease_)
        return notOpen();
    block_.clear();
    const char* p = static_cast<const char*>(buf);
    while (len > 0) {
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
        return in.atEnd();
    });
}

IoStatus SmbFile::truncate(qint64 size)
{
    if (!lease_)
        return notOpen();
    block_.clear();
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
    if (!lease_)
        return IoStatus::success();
    Writer w = request(Op::Close, handle_);
    IoStatus status = client_->exchange(*lease_, w.frame(), path_, nullptr);
    lease_.reset();
    block_.clear();
    return status;
}

}  // namespace fendrake
