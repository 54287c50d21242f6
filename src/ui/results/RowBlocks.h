// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

#include "ui/results/ResultRow.h"

namespace fendrake {

// The results list's rows in blocks of fixed size. Growing never moves a row: with one
// contiguous vector a million rows would be moved (and 100 MB allocated anew) each time it
// doubles, a stall of the window in the middle of a search.
// Thread safety: external synchronization.
class RowBlocks {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ResultRow& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
    const ResultRow& operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }

    void push_back(ResultRow&& row)
    {
        if ((size_ & kMask) == 0) {
            blocks_.emplace_back();
            blocks_.back().reserve(kBlock);
        }
        blocks_.back().push_back(std::move(row));
        ++size_;
    }
    void clear()
    {
        std::vector<std::vector<ResultRow>>().swap(blocks_);
        size_ = 0;
    }

private:
    static constexpr size_t kShift = 12;
    static constexpr size_t kBlock = size_t(1) << kShift;
    static constexpr size_t kMask = kBlock - 1;

    std::vector<std::vector<ResultRow>> blocks_;
    size_t size_ = 0;
};

}  // namespace fendrake
