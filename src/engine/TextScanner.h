// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "engine/CodePage.h"
#include "engine/EncodedTextFinder.h"
#include "platform/RandomAccessFile.h"

namespace fendrake {

// Looks for a text in a byte stream that arrives in pieces of any size.
//
// A text of ASCII characters only is searched for as its bytes. The stream searched is: as
// many spaces as the text has bytes, then the data with every zero byte removed (so the ASCII
// characters of UTF-16 text line up with the narrow text), with ASCII letters folded to upper
// case unless the search is case-sensitive; nothing that is not in that stream is ever found.
// Any other text is searched for in the data as it is, written in UTF-8, UTF-16LE, UTF-16BE or
// the given 8-bit code page, with the case rules of EncodedTextFinder. Either way a hit across
// the boundary of two pieces is found.
// REQUIRES: external synchronisation; one scanner per file being read.
class TextScanner {
public:
    // Size of the reads scanFile makes.
    static constexpr qint64 kBlockSize = 1 << 20;

    TextScanner(const QString& text, bool caseSensitive, const CodePage& codePage = CodePage::defaultPage());

    // Starts a new stream. The leading spaces are part of it, so a text of blanks only is
    // found at once.
    void reset();
    // Adds the next piece; returns true once the text has been found (also on later calls).
    bool feed(const char* data, qint64 len);
    bool found() const { return found_; }
    // Whether the text is searched for in several encodings (it is not ASCII only).
    bool encoded() const { return finder_ != nullptr; }

    // Resets and reads the whole file from its current position in kBlockSize reads, stopping
    // at the first hit. A read error ends the scan: the file counts as not containing the text.
    // A cleared running flag (when given) ends it the same way between two reads.
    // knownSize (when not negative) is the size the listing gave: once that many bytes have
    // been read the scan ends without the extra read that would report the end of the file,
    // one round trip less per file on a network share.
    bool scanFile(RandomAccessFile& file, const std::atomic<bool>* running = nullptr, qint64 knownSize = -1);

private:
    bool consume(size_t carried);
    bool take(const char* data, size_t len);
    bool search();
    bool consumeEncoded();
    // Makes room for `more` bytes behind the current ones without clearing them.
    char* reserveBehind(size_t more);

    QByteArray pattern_;  // ASCII text only
    bool caseSensitive_;
    std::unique_ptr<const EncodedTextFinder> finder_;  // any other text
    bool found_ = false;
    // The carried tail of the stream, then the piece being cleaned. Not a vector: a resize
    // would clear every fresh block before the read overwrites it.
    std::unique_ptr<char[]> work_;
    size_t workCapacity_ = 0;
    size_t workSize_ = 0;
};

}  // namespace fendrake
