// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/RandomAccessFile.h"

namespace fendrake {

// Looks for a text in a byte stream that arrives in pieces of any size.
//
// The text is searched for as UTF-8 bytes. The stream searched is: as many spaces as the
// text has bytes, then the data with every zero byte removed (so the ASCII characters of
// UTF-16LE text line up with the narrow text), with ASCII letters folded to upper case
// unless the search is case-sensitive. A hit across the boundary of two pieces is found;
// nothing that is not in that stream is ever found.
// REQUIRES: external synchronisation; one scanner per file being read.
class TextScanner {
public:
    // Size of the reads scanFile makes.
    static constexpr qint64 kBlockSize = 1 << 20;

    TextScanner(const QString& text, bool caseSensitive);

    // Starts a new stream. The leading spaces are part of it, so a text of blanks only is
    // found at once.
    void reset();
    // Adds the next piece; returns true once the text has been found (also on later calls).
    bool feed(const char* data, qint64 len);
    bool found() const { return found_; }
    // Length of the text in bytes (the L of the leading spaces).
    qsizetype textLength() const { return pattern_.size(); }

    // Resets and reads the whole file from its current position in kBlockSize reads, stopping
    // at the first hit. A read error ends the scan: the file counts as not containing the text.
    // A cleared running flag (when given) ends it the same way between two reads.
    // knownSize (when not negative) is the size the listing gave: once that many bytes have
    // been read the scan ends without the extra read that would report the end of the file,
    // one round trip less per file on a network share.
    bool scanFile(RandomAccessFile& file, const std::atomic<bool>* running = nullptr, qint64 knownSize = -1);

private:
    bool consume(size_t carried);
    // Makes room for `more` bytes behind the current ones without clearing them.
    char* reserveBehind(size_t more);

    QByteArray pattern_;
    bool caseSensitive_;
    bool found_ = false;
    // The carried tail of the stream, then the piece being cleaned. Not a vector: a resize
    // would clear every fresh block before the read overwrites it.
    std::unique_ptr<char[]> work_;
    size_t workCapacity_ = 0;
    size_t workSize_ = 0;
};

}  // namespace fendrake
