// SPDX-License-Identifier: MIT
#include "engine/TextScanner.h"

#include <algorithm>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fendrake {

namespace {

inline char upperAscii(char c) {
    return static_cast<unsigned char>(c - 'a') < 26u ? static_cast<char>(c - ('a' - 'A')) : c;
}

#if defined(__SSE2__)
// ASCII letters of x folded to upper case. Signed compares: bytes from 0x80 up count as
// negative and are never letters.
inline __m128i foldVector(__m128i x) {
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)), _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), x));
    return _mm_sub_epi8(x, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}
#endif

// Writes the bytes of in to out without their zero bytes, in order, ASCII letters folded to
// upper case when fold; returns how many it wrote. out may be in itself (the cleaning happens
// in place then) or a place that does not overlap it. One pass, 16 bytes at a time: blocks
// without zeros (most binary data, 8-bit text) are stored whole, blocks of ASCII text in
// UTF-16 (every other byte zero) are packed to their 8 narrow bytes, and only other blocks
// go byte by byte, so a scan costs about the same for text, binary files and UTF-16.
size_t cleanInto(char* out, const char* in, size_t len, bool fold) {
    size_t o = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= len; i += 16) {
        // Every store lands at or before the block just loaded, so cleaning in place is safe.
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero)));
        if (zeros == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), fold ? foldVector(x) : x);
            o += 16;
            continue;
        }
        if (zeros == 0xFFFF)
            continue;
        if (zeros == 0xAAAA || zeros == 0x5555) {
            // Each 16-bit lane holds one byte below 0x100, which the saturating pack keeps.
            if (zeros == 0x5555)
                x = _mm_srli_epi16(x, 8);
            x = _mm_packus_epi16(x, x);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), fold ? foldVector(x) : x);
            o += 8;
            continue;
        }
        for (size_t j = i; j < i + 16; ++j) {
            const char c = in[j];
            out[o] = fold ? upperAscii(c) : c;
            o += c != 0;
        }
    }
#endif
    for (; i < len; ++i) {
        const char c = in[i];
        out[o] = fold ? upperAscii(c) : c;
        o += c != 0;
    }
    return o;
}

void foldInPlace(char* data, size_t len) {
    for (size_t i = 0; i < len; ++i)
        data[i] = upperAscii(data[i]);
}

// First occurrence of the pattern (at least 2 bytes) in the haystack, or nullptr. Compares
// the pattern's first and last bytes 16 positions at a time and checks the middle only where
// both fit.
const char* findPattern(const char* hay, size_t n, const char* pat, size_t m) {
    if (n < m)
        return nullptr;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(pat[0]);
    const __m128i last = _mm_set1_epi8(pat[m - 1]);
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i blockFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
        const __m128i blockLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(blockFirst, first), _mm_cmpeq_epi8(blockLast, last))));
        while (mask) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (std::memcmp(hay + at + 1, pat + 1, m - 2) == 0)
                return hay + at;
            mask &= mask - 1;
        }
    }
#endif
    const std::boyer_moore_horspool_searcher searcher(pat, pat + m);
    const char* found = std::search(hay + i, hay + n, searcher);
    return found == hay + n ? nullptr : found;
}

}  // namespace

TextScanner::TextScanner(const QString& text, bool caseSensitive, const CodePage& codePage)
    : caseSensitive_(caseSensitive) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        pattern_ = text.toLatin1();
        if (!caseSensitive_)
            foldInPlace(pattern_.data(), static_cast<size_t>(pattern_.size()));
    } else {
        finder_ = std::make_unique<const EncodedTextFinder>(text, caseSensitive, codePage);
    }
    reset();
}

void TextScanner::reset() {
    if (finder_) {
        // The data is searched as it is: no leading blanks, zero bytes kept.
        workSize_ = 0;
        found_ = false;
        return;
    }
    const size_t m = static_cast<size_t>(pattern_.size());
    workSize_ = 0;
    std::memset(reserveBehind(m), ' ', m);
    workSize_ = m;
    found_ = false;
    consume(workSize_);
}

char* TextScanner::reserveBehind(size_t more) {
    if (workSize_ + more > workCapacity_) {
        const size_t capacity = std::max(workSize_ + more, workCapacity_ * 2);
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (workSize_)
            std::memcpy(bigger.get(), work_.get(), workSize_);
        work_ = std::move(bigger);
        workCapacity_ = capacity;
    }
    return work_.get() + workSize_;
}

bool TextScanner::feed(const char* data, qint64 len) {
    if (found_ || len <= 0)
        return found_;
    return take(data, static_cast<size_t>(len));
}

// The piece is cleaned straight from where it lies into the buffer behind the carried tail:
// one pass over its bytes instead of a copy and a pass in place.
bool TextScanner::take(const char* data, size_t len) {
    char* behind = reserveBehind(len);
    if (finder_) {
        std::memcpy(behind, data, len);
        workSize_ += len;
        return consumeEncoded();
    }
    workSize_ += cleanInto(behind, data, len, !caseSensitive_);
    return search();
}

// Cleans the bytes after the carried tail in place (zeros out, letters folded) and searches.
bool TextScanner::consume(size_t carried) {
    if (finder_)
        return consumeEncoded();
    char* work = work_.get() + carried;
    workSize_ = carried + cleanInto(work, work, workSize_ - carried, !caseSensitive_);
    return search();
}

// Searches the cleaned buffer and keeps only the tail that a later hit could still start in:
// the last L - 1 bytes.
bool TextScanner::search() {
    char* work = work_.get();
    const size_t m = static_cast<size_t>(pattern_.size());
    bool hit = false;
    if (m == 0)
        hit = true;
    else if (m == 1)
        hit = workSize_ > 0 && std::memchr(work, pattern_[0], workSize_) != nullptr;
    else
        hit = findPattern(work, workSize_, pattern_.constData(), m) != nullptr;
    if (hit) {
        found_ = true;
        workSize_ = 0;
        return true;
    }
    const size_t keep = std::min(workSize_, m > 0 ? m - 1 : 0);
    std::memmove(work, work + workSize_ - keep, keep);
    workSize_ = keep;
    return false;
}

// Searches the carried tail and the new piece as they are, and keeps the bytes a later hit
// could still start in: one less than the longest hit.
bool TextScanner::consumeEncoded() {
    if (finder_->findIn(work_.get(), workSize_)) {
        found_ = true;
        workSize_ = 0;
        return true;
    }
    const size_t longest = finder_->longestHit();
    const size_t keep = std::min(workSize_, longest > 0 ? longest - 1 : 0);
    if (keep)
        std::memmove(work_.get(), work_.get() + workSize_ - keep, keep);
    workSize_ = keep;
    return false;
}

bool TextScanner::scanFile(RandomAccessFile& file, const std::atomic<bool>* running, qint64 knownSize) {
    reset();
    if (found_)
        return true;
    qint64 total = 0;
    for (;;) {
        if (knownSize >= 0 && total >= knownSize)
            return false;
        if (running && !running->load(std::memory_order_relaxed))
            return false;
        // A file that holds the bytes in memory already (an SMB helper's shared slot) is
        // cleaned from there into the buffer: no copy before the scan's one pass.
        qint64 got = 0;
        const char* data = nullptr;
        IoStatus status;
        if (file.readInPlace(kBlockSize, &data, &got, &status)) {
            if (!status.ok() || got <= 0)
                return false;
            total += got;
            if (take(data, static_cast<size_t>(got)))
                return true;
            continue;
        }
        // Other reads land right behind the carried tail, so the bytes are copied only by the read.
        const size_t carried = workSize_;
        status = file.read(reserveBehind(static_cast<size_t>(kBlockSize)), kBlockSize, &got);
        if (!status.ok() || got <= 0)
            return false;
        workSize_ += static_cast<size_t>(got);
        total += got;
        if (consume(carried))
            return true;
    }
}

}  // namespace fendrake
