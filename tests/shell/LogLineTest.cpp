// SPDX-License-Identifier: MIT
#include "shell/LogLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/LocaleFixed.h"

namespace fendrake {
namespace {

TEST(LogLineTest, WorkerPrefix)
{
    // Worker -1 means no prefix, while workers 0 and above get their number in parentheses.
    EXPECT_EQ(LogEntryLineText(-1, "Host \\\\PC1 is online"), "Host \\\\PC1 is online");
    EXPECT_EQ(LogEntryLineText(0, "Host \\\\PC1 is online"), "(0) Host \\\\PC1 is online");
    EXPECT_EQ(LogEntryLineText(12, "x"), "(12) x");
    EXPECT_EQ(SearchingInLineText(3, "\\\\PC1\\docs"), "(3) Searching in \\\\PC1\\docs");
}

TEST(LogLineTest, WorkerNumberIsTheSignedLow16Bits)
{
    // Only the low 16 bits count, read as signed. So 0xFFFF is -1, and 0x10005 drops its upper
    // bits to give 5.
    EXPECT_EQ(WorkerNumberFromParam(-1), -1);
    EXPECT_EQ(WorkerNumberFromParam(0xFFFF), -1);
    EXPECT_EQ(WorkerNumberFromParam(0x10005), 5);
    EXPECT_EQ(WorkerNumberFromParam(24), 24);
}

TEST(LogLineTest, SearchingInOnlyAtLevelZeroOrBelow)
{
    // The "Searching in" line is shown only at level settings of 0 and below.
    EXPECT_TRUE(ShowsSearchingIn(-1));
    EXPECT_TRUE(ShowsSearchingIn(0));
    EXPECT_FALSE(ShowsSearchingIn(1));
    EXPECT_FALSE(ShowsSearchingIn(3));
}

TEST(LogLineTest, StampedWithDateTimeAndDash)
{
    // UTC keeps the stamp independent of the machine's zone. The line is the date, a space, the
    // time, " - " and then the text.
    setenv("TZ", "UTC0", 1);
    tzset();
    const LocaleFixed locale = LocaleFixed::english("dd.MM.yyyy", "HH:mm:ss");
    EXPECT_EQ(StampedLogLine(1796477822, "Search started", locale), "05.12.2026 13:37:02 - Search started");
}

}  // namespace
}  // namespace fendrake
