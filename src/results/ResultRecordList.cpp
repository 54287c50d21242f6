// SPDX-License-Identifier: MIT
#include "results/ResultRecordList.h"

namespace fendrake {

const ResultRecord* ResultRecordList::append(std::unique_ptr<ResultRecord> record, quint64* countAfter)
{
    if (!record)
        return nullptr;
    const ResultRecord* stored = record.get();
    quint64 after = 0;
    {
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(record));
        // Counted under the lock so that the count never runs ahead of what snapshot() sees.
        after = count_.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    if (countAfter)
        *countAfter = after;
    return stored;
}

std::vector<const ResultRecord*> ResultRecordList::snapshot() const
{
    std::lock_guard lock(mutex_);
    std::vector<const ResultRecord*> out;
    out.reserve(records_.size());
    for (const auto& r : records_)
        out.push_back(r.get());
    return out;
}

void ResultRecordList::clear()
{
    std::lock_guard lock(mutex_);
    records_.clear();
    count_.store(0, std::memory_order_release);
}

}  // namespace fendrake
