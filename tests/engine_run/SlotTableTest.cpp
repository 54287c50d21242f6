// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engine/run/SlotTable.h"

namespace fendrake {
namespace {

TEST(SlotTable, LowestFreeSlotIsReused) {
    SlotTable table;
    EXPECT_EQ(table.AcquireSlot(), -1);  // no table yet
    table.create(5);
    for (qint16 i = 0; i < 5; ++i) EXPECT_EQ(table.AcquireSlot(), i);
    EXPECT_EQ(table.AcquireSlot(), -1);
    EXPECT_TRUE(table.AnySlotBusy());
    table.ReleaseSlot(3);
    table.ReleaseSlot(1);
    EXPECT_EQ(table.AcquireSlot(), 1);
    EXPECT_EQ(table.AcquireSlot(), 3);
    table.ReleaseSlot(7);   // out of range: ignored
    table.ReleaseSlot(-1);
    for (qint16 i = 0; i < 5; ++i) table.ReleaseSlot(i);
    EXPECT_FALSE(table.AnySlotBusy());
    table.destroy();
    EXPECT_EQ(table.AcquireSlot(), -1);
    table.ReleaseSlot(0);  // a late worker after the table is gone
    EXPECT_FALSE(table.AnySlotBusy());
}

}  // namespace
}  // namespace fendrake
