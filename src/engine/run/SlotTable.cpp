// SPDX-License-Identifier: MIT
#include "engine/run/SlotTable.h"

#include <algorithm>

namespace fendrake {

void SlotTable::create(int count) {
    std::lock_guard lock(mutex_);
    // The upper bound keeps every index within the qint16 that AcquireSlot returns; create(0)
    // still makes one slot.
    slots_.assign(std::size_t(std::clamp(count, 1, 32767)), 0);
}

void SlotTable::destroy() {
    std::lock_guard lock(mutex_);
    slots_.clear();
}

qint16 SlotTable::AcquireSlot() {
    std::lock_guard lock(mutex_);
    // A linear scan under the lock, so two callers never get the same slot.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] == 0) {
            slots_[i] = 1;
            return qint16(i);
        }
    }
    return -1;
}

void SlotTable::ReleaseSlot(qint16 slot) {
    std::lock_guard lock(mutex_);
    // A -1 from a failed AcquireSlot is ignored here; releasing a free slot leaves it free.
    if (slot >= 0 && std::size_t(slot) < slots_.size()) slots_[std::size_t(slot)] = 0;
}

bool SlotTable::AnySlotBusy() const {
    std::lock_guard lock(mutex_);
    return std::any_of(slots_.begin(), slots_.end(), [](quint8 s) { return s != 0; });
}

int SlotTable::size() const {
    std::lock_guard lock(mutex_);
    return int(slots_.size());
}

}  // namespace fendrake
