// SPDX-License-Identifier: MIT
#include "shell/LogEntry.h"

#include <gtest/gtest.h>

namespace fendrake {
namespace {

TEST(LogEntryTest, KeepsWhatThePosterGives)
{
    // The constructor keeps level, text, image and colour as given. The doubled backslashes are
    // C++ escapes, so the text holds two backslash characters.
    const LogEntry online(kLogLevelInfo, "Host \\\\PC1 is online", kLogImageHostOnline, kLogColourGreen);
    EXPECT_EQ(online.level, 1);
    EXPECT_EQ(online.text, "Host \\\\PC1 is online");
    EXPECT_EQ(online.image, 3);
    EXPECT_EQ(online.colour, 0x9600u);

    // A default entry has level 0, empty text and colour 0.
    const LogEntry empty;
    EXPECT_EQ(empty.level, 0);
    EXPECT_TRUE(empty.text.isEmpty());
    EXPECT_EQ(empty.colour, 0u);
}

TEST(LogEntryTest, ImagesOutsideTheIconListAreValidButShowNoIcon)
{
    const struct {
        qint32 image;
        bool icon;
    } cases[] = {{-1, false}, {0, true}, {kLogImageFailure, true}, {11, false}, {0x404040, false}};
    for (const auto& c : cases)
        EXPECT_EQ(LogEntry(0, "x", c.image, 0).hasIcon(), c.icon) << c.image;
}

TEST(LogEntryTest, LevelSettingShowsEntriesAtOrAboveIt)
{
    const struct {
        qint32 entryLevel;
        qint32 setting;
        bool shown;
    } cases[] = {{0, 0, true}, {3, 0, true}, {0, 1, false}, {1, 1, true}, {2, 3, false},
                 {3, 3, true}, {0, -2, true}, {3, 7, false}};
    for (const auto& c : cases)
        EXPECT_EQ(LogEntry(c.entryLevel, "x", 0, 0).isShownAt(c.setting), c.shown) << c.entryLevel << " " << c.setting;
}

TEST(LogEntryTest, ColoursAreBgrValues)
{
    // RgbColour puts red in the low byte and blue in the high byte (0xBBGGRR). ColourToArgb turns
    // this back into opaque 0xAARRGGBB, so 0x7F in blue gives 0xFF00007F.
    EXPECT_EQ(RgbColour(0, 0x96, 0), kLogColourGreen);
    EXPECT_EQ(RgbColour(0x7F, 0, 0), kLogColourDarkRed);
    EXPECT_EQ(RgbColour(0xFF, 0, 0), kLogColourRed);
    EXPECT_EQ(RgbColour(0, 0, 0x7F), kLogColourNavy);
    EXPECT_EQ(RgbColour(0, 0, 0xFF), kLogColourBlue);
    EXPECT_EQ(RgbColour(255, 253, 250), 0xFAFDFFu);
    EXPECT_EQ(ColourToArgb(kLogColourRed), 0xFFFF0000u);
    EXPECT_EQ(ColourToArgb(kLogColourNavy), 0xFF00007Fu);
}

TEST(LogEntryTest, LevelNamesInSettingOrder)
{
    // Each name's index equals the setting value it stands for.
    EXPECT_EQ(LogLevelNames(), QStringList({"Level 0 (everything)", "Level 1", "Level 2", "Level 3 (nothing)"}));
}

}  // namespace
}  // namespace fendrake
