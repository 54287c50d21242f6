// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/RandomAccessFile.h"

namespace fendrake::test {

// A read-only file held in memory; reads return at most maxRead bytes, and a read error can
// be planted at an offset. With inPlace it serves reads without a copy as well.
class MemoryFile final : public RandomAccessFile {
public:
    // maxRead caps every read, so maxRead 2 on "abc" serves "ab" and then "c"; failAt -1 plants no
    // error.
    explicit MemoryFile(QByteArray data, qint64 maxRead = 1 << 30, qint64 failAt = -1, bool inPlace = false)
        : data_(std::move(data)), maxRead_(maxRead), failAt_(failAt), inPlace_(inPlace) {}

    bool readInPlace(qint64 len, const char** data, qint64* got, IoStatus* status) override {
        // Returning false makes the caller fall back to read with a copy; true means data, got and
        // status are all filled.
        if (!inPlace_)
            return false;
        *data = nullptr;
        *got = 0;
        *status = {};
        // The error comes once the position reaches failAt, so reads before it succeed; with
        // failAt 10 on a 10-byte file the whole content is read, and the next read fails instead
        // of giving 0 bytes.
        if (failAt_ >= 0 && pos_ >= failAt_) {
            *status = IoStatus(EIO, QStringLiteral("planted read error"));
            return true;
        }
        *got = std::min({len, maxRead_, qint64(data_.size()) - pos_});
        *data = data_.constData() + pos_;
        pos_ += *got;
        return true;
    }

    IoStatus read(void* buf, qint64 len, qint64* got) override {
        if (failAt_ >= 0 && pos_ >= failAt_)
            return IoStatus(EIO, QStringLiteral("planted read error"));
        const qint64 n = std::min({len, maxRead_, qint64(data_.size()) - pos_});
        std::memcpy(buf, data_.constData() + pos_, size_t(n));
        pos_ += n;
        *got = n;
        return {};
    }
    IoStatus write(const void*, qint64) override { return IoStatus(EBADF, QStringLiteral("read-only")); }
    IoStatus seek(qint64 pos) override { pos_ = pos; return {}; }
    qint64 position() const override { return pos_; }
    // Reports the whole length whatever the position, unlike read, which stops at maxRead.
    IoStatus size(qint64* out) override { *out = data_.size(); return {}; }
    IoStatus truncate(qint64) override { return IoStatus(EBADF, QStringLiteral("read-only")); }
    IoStatus flush() override { return {}; }
    IoStatus close() override { return {}; }

private:
    QByteArray data_;
    qint64 maxRead_;
    qint64 failAt_;
    bool inPlace_;
    qint64 pos_ = 0;
};

}  // namespace fendrake::test
