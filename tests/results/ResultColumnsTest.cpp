// SPDX-License-Identifier: MIT
#include "results/ResultColumns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/LocaleFixed.h"

namespace fendrake {
namespace {

TEST(ResultColumnsTest, FixedTable)
{
    // Expected header, alignment and default width per column, indexed by column id; the row order
    // is the id order that ResultColumnSpecs must follow.
    const struct {
        const char* header;
        bool right;
        int width;
    } expected[kResultColumnCount] = {
        {"Name", false, 130},    {"Location", false, 240}, {"Size(KB)", true, 70},    {"Type", false, 100},
        {"Created", false, 100}, {"Changed", false, 100},  {"Attributes", true, 70},
    };
    const auto& specs = ResultColumnSpecs();
    for (int id = 0; id < kResultColumnCount; ++id) {
        EXPECT_EQ(specs[id].id, id);
        EXPECT_STREQ(specs[id].header, expected[id].header);
        EXPECT_EQ(specs[id].rightAligned, expected[id].right) << id;
        EXPECT_EQ(specs[id].defaultWidth, expected[id].width) << id;
        EXPECT_EQ(ResultColumnHeader(id), expected[id].header);
    }
    // Ids outside 0..kResultColumnCount-1 give an empty header rather than failing; 7 is one past
    // the last id.
    EXPECT_TRUE(ResultColumnHeader(-1).isEmpty());
    EXPECT_TRUE(ResultColumnHeader(7).isEmpty());
}

TEST(ResultColumnsTest, CellTextsAreTheDisplayForms)
{
    // Fixing TZ to UTC and calling tzset makes the date columns independent of the machine's time
    // zone.
    setenv("TZ", "UTC0", 1);
    tzset();
    // A fixed English locale with day-first date and 24-hour time patterns decides the date
    // format; it is reset to nullptr at the end so later tests see no leftover locale.
    SetCurrentLocale(std::make_shared<LocaleFixed>(LocaleFixed::english("dd.MM.yyyy", "HH:mm:ss")));
    ResultRecord r;
    r.name = "a.txt";
    r.location = "\\\\HOST\\share";
    r.size = 1536;
    r.typeName = "Text Document";
    r.created = 0;
    r.changed = 1236258422;
    r.hidden = r.archive = true;
    // Size shows 2 because 1536 bytes round half up to 2 KB, and the attribute column lists only
    // the set hidden and archive flags, as "HA".
    const char* expected[kResultColumnCount] = {
        "a.txt", "\\\\HOST\\share", "2", "Text Document", "01.01.1970 00:00:00", "05.03.2009 13:07:02", "HA",
    };
    for (int id = 0; id < kResultColumnCount; ++id)
        EXPECT_EQ(ResultColumnText(r, id).toStdString(), expected[id]) << id;
    EXPECT_TRUE(ResultColumnText(r, 7).isEmpty());
    SetCurrentLocale(nullptr);
}

}  // namespace
}  // namespace fendrake
