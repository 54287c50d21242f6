// SPDX-License-Identifier: MIT
#include "options/SearchOptions.h"

#include <gtest/gtest.h>

#include "TestPrinters.h"

namespace fendrake {
namespace {

TEST(SearchOptions, ConstructedRecordHoldsResetValues)
{
    // These are the reset values. ComputersSearch true and SizeMeasure 1 differ from what reading
    // a file without those keys gives.
    const SearchOptions o;
    EXPECT_TRUE(o.FileName.isEmpty());
    EXPECT_TRUE(o.Files.isEmpty());
    EXPECT_TRUE(o.ComputersSearch);
    EXPECT_TRUE(o.SearchFlags.SearchSubFolders);
    EXPECT_FALSE(o.SearchFlags.SearchInZip);
    EXPECT_EQ(o.SizeCriterion.SizeMeasure, 1u);
    EXPECT_EQ(o.SizeCriterion.Size, 0u);
    // Each member of the date and attribute criteria must equal the value that constructing its
    // type gives.
    EXPECT_EQ(o.DateCriterion, DateCriterion{});
    EXPECT_EQ(o.AttributeFlags, AttributeFlags{});
}

// Reset returns every criterion to its constructed value but keeps the Files history and both
// output folders.
TEST(SearchOptions, ResetClearsCriteriaButKeepsHistoryAndFolders)
{
    SearchOptions o;
    o.FileName = QStringLiteral("*.txt");
    o.Files = {QStringLiteral("*.txt"), QStringLiteral("*.doc")};
    o.ContainingText = true;
    o.ContainingStrings = QStringLiteral("secret");
    o.ComputersSearch = false;
    o.ComputersList = {QStringLiteral("HOST")};
    o.IpRanges = {QStringLiteral("1-2")};
    o.AdvancedOptions = true;
    o.SearchFlags = {false, true, true, true};
    o.Attributes = true;
    o.AttributeFlags = {true, true, true, true, true, true, true};
    o.SearchDate = true;
    o.DateCriterion = {2, 2, 30, 6, 1000, 2000};
    o.Type = true;
    o.FileType = QStringLiteral("(Pictures)");
    o.SearchSize = true;
    o.SizeCriterion = {1, 99, 2};
    o.AfterSearchResults = true;
    o.AfterSearchFormat = 2;
    o.AfterSearchAction = 3;
    o.AfterSearchResultsDir = QStringLiteral("/reports");
    o.AfterSearchFilesDir = QStringLiteral("/copies");

    o.Reset();

    // The expected record is built from a fresh record plus the three fields that Reset keeps, so
    // any other field left unreset fails the comparison.
    SearchOptions expected;
    expected.Files = {QStringLiteral("*.txt"), QStringLiteral("*.doc")};
    expected.AfterSearchResultsDir = QStringLiteral("/reports");
    expected.AfterSearchFilesDir = QStringLiteral("/copies");
    EXPECT_EQ(o, expected);
}

}  // namespace
}  // namespace fendrake
