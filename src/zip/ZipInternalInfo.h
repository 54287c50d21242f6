// SPDX-License-Identifier: MIT
#pragma once

#include <zlib.h>

#include "zip/ZipAutoBuffer.h"

namespace fendrake {

// Decompression state of the member being read: the raw inflate stream, the input buffer and
// the counts that bound the read. The counts come from the directory entry and only ever limit
// how much is read or produced; no buffer is sized by them.
// REQUIRES: external synchronisation.
class CZipInternalInfo {
public:
    // Compressed bytes are read in blocks of this size: large enough that a read over the network
    // is not dominated by round trips, small enough to stay in cache while inflating.
    static constexpr qint64 kBufferSize = 64 * 1024;

    CZipInternalInfo() = default;
    ~CZipInternalInfo() { EndInflate(); }
    CZipInternalInfo(const CZipInternalInfo&) = delete;
    CZipInternalInfo& operator=(const CZipInternalInfo&) = delete;

    // Prepares the counts and, for deflated members, a raw inflate stream (window bits -15).
    // Returns zlib's result of the stream initialisation (Z_OK when none was needed).
    int Start(bool deflated, quint64 compressed, quint64 uncompressed);
    // Ends the inflate stream if one is running.
    void EndInflate();

    z_stream stream {};
    bool streamActive = false;
    bool deflated = false;
    CZipAutoBuffer buffer;
    quint64 comprLeft = 0;
    quint64 uncomprLeft = 0;
    quint32 crc = 0;
};

}  // namespace fendrake
