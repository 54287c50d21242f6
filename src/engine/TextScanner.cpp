// SPDX-License-Identifier: MIT
#include "engine/TextScanner.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace fendrake {

namespace {

inline char upperAscii(char c) {
    return static_cast<unsigned char>(c - 'a') < 26u ? static_cast<char>(c - ('a' - 'A')) : c;
}

void foldInPlace(char* data, size_t len) {
    for (size_t i = 0; i < len; ++i)
        data[i] = upperAscii(data[i]);
}

// Appends data without its zero bytes. memchr finds the first zero of a stretch and a plain
// loop skips the rest of it, so text without zeros costs one copy and long zero runs (sparse
// or UTF-16 files) stay cheap.
void appendWithoutZeros(std::vector<char>& out, const char* data, size_t len) {
    const char* end = data + len;
    while (data < end) {
        const void* zero = std::memchr(data, 0, static_cast<size_t>(end - data));
        const char* stop = zero ? static_cast<const char*>(zero) : end;
        out.insert(out.end(), data, stop);
        data = stop;
        while (data < end && *data == 0)
            ++data;
    }
}

}  // namespace

TextScanner::TextScanner(const QString& text, bool caseSensitive)
    : pattern_(text.toUtf8()), caseSensitive_(caseSensitive) {
    if (!caseSensitive_)
        foldInPlace(pattern_.data(), static_cast<size_t>(pattern_.size()));
    reset();
}

void TextScanner::reset() {
    work_.assign(static_cast<size_t>(pattern_.size()), ' ');
    found_ = false;
    searchWork();
}

bool TextScanner::feed(const char* data, qint64 len) {
    if (found_ || len <= 0)
        return found_;
    const size_t carried = work_.size();
    appendWithoutZeros(work_, data, static_cast<size_t>(len));
    if (!caseSensitive_)
        foldInPlace(work_.data() + carried, work_.size() - carried);
    return searchWork();
}

// Searches the work buffer and keeps only the tail that a later hit could still start in:
// the last L - 1 bytes.
bool TextScanner::searchWork() {
    if (pattern_.isEmpty()) {
        found_ = true;
        return true;
    }
    const std::boyer_moore_horspool_searcher searcher(pattern_.cbegin(), pattern_.cend());
    if (std::search(work_.cbegin(), work_.cend(), searcher) != work_.cend()) {
        found_ = true;
        work_.clear();
        return true;
    }
    const size_t keep = std::min(work_.size(), static_cast<size_t>(pattern_.size() - 1));
    work_.erase(work_.begin(), work_.end() - static_cast<std::ptrdiff_t>(keep));
    return false;
}

bool TextScanner::scanFile(RandomAccessFile& file, const std::atomic<bool>* running) {
    reset();
    if (found_)
        return true;
    readBuffer_.resize(static_cast<size_t>(kBlockSize));
    for (;;) {
        if (running && !running->load(std::memory_order_relaxed))
            return false;
        qint64 got = 0;
        if (!file.read(readBuffer_.data(), kBlockSize, &got).ok())
            return false;
        if (got == 0)
            return false;
        if (feed(readBuffer_.data(), got))
            return true;
    }
}

}  // namespace fendrake
