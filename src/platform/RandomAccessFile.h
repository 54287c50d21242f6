// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include "platform/IoStatus.h"

namespace fendrake {

// An open file with a position, on a local disk or on an SMB share. The ZIP classes and the
// content search read through it, so they work the same on both.
// REQUIRES: external synchronisation; one thread uses an object at a time.
class RandomAccessFile {
public:
    virtual ~RandomAccessFile() = default;

    // Reads up to len bytes at the current position; *got is 0 only at end of file.
    virtual IoStatus read(void* buf, qint64 len, qint64* got) = 0;
    // The same read without a copy, for a file that holds the bytes in memory already (a block
    // fetched from a server): *data points at them until the next call on this file. False
    // when this file cannot (nothing was read; read() is the way then).
    virtual bool readInPlace(qint64 len, const char** data, qint64* got, IoStatus* status) {
        (void)len, (void)data, (void)got, (void)status;
        return false;
    }
    // Writes all len bytes or fails.
    virtual IoStatus write(const void* buf, qint64 len) = 0;
    virtual IoStatus seek(qint64 pos) = 0;
    virtual qint64 position() const = 0;
    virtual IoStatus size(qint64* out) = 0;
    virtual IoStatus truncate(qint64 size) = 0;
    // Pushes written data to stable storage (fsync locally) before a rename may rely on it.
    virtual IoStatus flush() = 0;
    // Closing reports the last deferred write error; a destructor closes silently.
    virtual IoStatus close() = 0;
};

}  // namespace fendrake
