// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "results/ResultRecord.h"

namespace fendrake {

// The engine's list of found records in the order found. It owns the records; a pointer
// returned by append() or snapshot() stays valid until clear() or destruction.
// Thread safety: append(), count() and snapshot() are safe for concurrent use; clear()
// REQUIRES that no other thread uses the list or still reads one of its records.
class ResultRecordList {
public:
    ResultRecordList() = default;
    ResultRecordList(const ResultRecordList&) = delete;
    ResultRecordList& operator=(const ResultRecordList&) = delete;

    // Appends the record and counts it. Returns the stored record; *countAfter, when given,
    // receives the number of records including this one (the found counter after it).
    // A null record is ignored and returns nullptr.
    const ResultRecord* append(std::unique_ptr<ResultRecord> record, quint64* countAfter = nullptr);
    // Number of records appended since the last clear(); lock-free.
    quint64 count() const { return count_.load(std::memory_order_acquire); }
    // The records in found order, as they are at this moment.
    std::vector<const ResultRecord*> snapshot() const;
    // Frees every record and resets the count.
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ResultRecord>> records_;  // guarded by mutex_
    std::atomic<quint64> count_{0};
};

}  // namespace fendrake
