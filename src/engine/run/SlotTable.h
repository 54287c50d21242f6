// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <mutex>
#include <vector>

namespace fendrake {

// The worker slots of a run: one entry per worker that may run at once.
// Thread safety: every call is safe for concurrent use (one lock).
class SlotTable {
public:
    // A table of count free slots (count is clamped to 1..32767); replaces any old table.
    void create(int count);
    // Frees the table; later AcquireSlot returns -1 and ReleaseSlot does nothing.
    void destroy();

    // The lowest free slot, now marked busy; -1 when all are busy or there is no table.
    qint16 AcquireSlot();
    // Marks the slot free; ignored when the table is gone or the slot is out of range.
    void ReleaseSlot(qint16 slot);
    bool AnySlotBusy() const;
    int size() const;

private:
    mutable std::mutex mutex_;
    std::vector<quint8> slots_;  // 0 = free, 1 = busy
};

}  // namespace fendrake
