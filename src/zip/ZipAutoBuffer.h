// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace fendrake {

// An owned byte buffer (names, extra fields, comments, I/O blocks). Copies are deep.
class CZipAutoBuffer {
public:
    CZipAutoBuffer() = default;
    explicit CZipAutoBuffer(qsizetype size) { Allocate(size); }
    CZipAutoBuffer(const char* data, qsizetype size) : bytes_(data, size) {}

    // Makes the buffer size bytes long, zero-filled.
    void Allocate(qsizetype size) { bytes_ = QByteArray(size, '\0'); }
    void Release() { bytes_.clear(); }
    void Assign(const char* data, qsizetype size) { bytes_ = QByteArray(data, size); }

    char* GetBuffer() { return bytes_.data(); }
    const char* GetBuffer() const { return bytes_.constData(); }
    qsizetype GetSize() const { return bytes_.size(); }
    bool IsAllocated() const { return !bytes_.isEmpty(); }
    const QByteArray& bytes() const { return bytes_; }

    bool operator==(const CZipAutoBuffer&) const = default;

private:
    QByteArray bytes_;
};

}  // namespace fendrake
