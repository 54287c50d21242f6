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

void foldInPlace(char* data, size_t len) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i beforeA = _mm_set1_epi8('a' - 1);
    const __m128i afterZ = _mm_set1_epi8('z' + 1);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; i + 16 <= len; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(data + i);
        const __m128i x = _mm_loadu_si128(p);
        // Signed compares: bytes from 0x80 up count as negative and are never letters.
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, beforeA), _mm_cmpgt_epi8(afterZ, x));
        _mm_storeu_si128(p, _mm_sub_epi8(x, _mm_and_si128(lower, caseBit)));
    }
#endif
    for (; i < len; ++i)
        data[i] = upperAscii(data[i]);
}

// Removes the zero bytes of data in place, keeping the order; returns the new length.
// memchr finds the first zero, so text without any costs nothing.
size_t removeZeros(char* data, size_t len) {
    const void* zero = std::memchr(data, 0, len);
    if (!zero)
        return len;
    size_t out = static_cast<size_t>(static_cast<const char*>(zero) - data);
    for (size_t in = out + 1; in < len; ++in) {
        data[out] = data[in];
        out += data[in] != 0;
    }
    return out;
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
    const size_t carried = workSize_;
    std::memcpy(reserveBehind(static_cast<size_t>(len)), data, static_cast<size_t>(len));
    workSize_ += static_cast<size_t>(len);
    return consume(carried);
}

// Cleans the bytes after the carried tail (zeros out, letters folded), searches the whole
// buffer, and keeps only the tail that a later hit could still start in: the last L - 1 bytes.
bool TextScanner::consume(size_t carried) {
    if (finder_)
        return consumeEncoded();
    char* work = work_.get();
    const size_t fresh = removeZeros(work + carried, workSize_ - carried);
    workSize_ = carried + fresh;
    if (!caseSensitive_)
        foldInPlace(work + carried, fresh);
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
        // Reads land right behind the carried tail, so the bytes are copied only by the read.
        const size_t carried = workSize_;
        qint64 got = 0;
        const IoStatus status = file.read(reserveBehind(static_cast<size_t>(kBlockSize)), kBlockSize, &got);
        if (!status.ok() || got <= 0)
            return false;
        workSize_ += static_cast<size_t>(got);
        total += got;
        if (consume(carried))
            return true;
    }
}

}  // namespace fendrake
