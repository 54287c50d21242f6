// SPDX-License-Identifier: MIT
#include "zip/ZipInternalInfo.h"

namespace fendrake {

int CZipInternalInfo::Start(bool isDeflated, quint64 compressed, quint64 uncompressed)
{
    // Any stream left running is ended first, so one object can be started again for each member
    // without leaking zlib state.
    EndInflate();
    if (buffer.GetSize() != kBufferSize)
        buffer.Allocate(kBufferSize);
    deflated = isDeflated;
    comprLeft = compressed;
    uncomprLeft = uncompressed;
    crc = 0;
    // The zeroed stream leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
    stream = z_stream {};
    if (!deflated)
        return Z_OK;
    // Negative window bits select raw deflate with no zlib header or trailer. Because streamActive
    // is set only on Z_OK, EndInflate never ends a stream that failed to start.
    const int rc = inflateInit2(&stream, -MAX_WBITS);
    streamActive = rc == Z_OK;
    return rc;
}

void CZipInternalInfo::EndInflate()
{
    if (streamActive)
        inflateEnd(&stream);
    streamActive = false;
}

}  // namespace fendrake
