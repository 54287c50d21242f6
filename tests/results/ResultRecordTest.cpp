// SPDX-License-Identifier: MIT
#include "results/ResultRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/LocaleFixed.h"

namespace fendrake {
namespace {

TEST(ResultRecordTest, SizeInKilobytesRoundsHalfUpAndNeverShowsZero)
{
    // Each row pairs a byte count with its expected rounded kilobytes and the text shown for it.
    const struct {
        quint64 bytes;
        quint64 kb;
        const char* text;
    } cases[] = {
        {0, 1, "1"},
        {1, 1, "1"},
        {511, 1, "1"},
        {1535, 1, "1"},
        {1536, 2, "2"},
        {2047, 2, "2"},
        {1048575, 1024, "1024"},
        {5368709120ull, 5242880, "5242880"},                       // 5 GiB, beyond 32 bits
        {(1ull << 63) + 511, 1ull << 53, "9007199254740992"},
        {std::numeric_limits<quint64>::max(), 1ull << 54, "18014398509481984"},  // must not wrap to 1
    };
    // Rounding is half up with a floor of 1: 1535 is 1 KB plus 511 bytes, under half, so 1; 1536
    // has 512 left over and becomes 2; 0 bytes still shows 1. The largest value must give 2^54
    // rather than wrapping to a small number.
    for (const auto& c : cases) {
        ResultRecord r;
        r.size = c.bytes;
        EXPECT_EQ(SizeKB(r), c.kb) << c.bytes;
        EXPECT_EQ(SizeKBText(r).toStdString(), c.text) << c.bytes;
    }
}

TEST(ResultRecordTest, AttributeLettersInFixedOrder)
{
    using R = ResultRecord;
    // The letters come out in the order D, H, S, C, A, R, T whatever bits are set, as the all-ones
    // row shows, and other bits print nothing.
    const struct {
        quint32 bits;
        const char* letters;
    } cases[] = {
        {0, ""},
        {R::kHiddenBit | R::kReadOnlyBit | R::kArchiveBit, "HAR"},
        {R::kDirectoryBit | R::kSystemBit, "DS"},
        {R::kTemporaryBit, "T"},
        {R::kCompressedBit | R::kArchiveBit, "CA"},
        {R::kReadOnlyBit | R::kTemporaryBit | R::kDirectoryBit, "DRT"},
        {0x80 | 0x40000, ""},  // normal and other bits show nothing
        {0xFFFFFFFF, "DHSCART"},
    };
    for (const auto& c : cases) {
        ResultRecord r;
        r.setAttributeBits(c.bits);
        EXPECT_EQ(AttributeLetters(r).toStdString(), c.letters) << std::hex << c.bits;
        // attributeBits keeps only the bits in the 0x937 mask, so other bits passed to
        // setAttributeBits are dropped.
        EXPECT_EQ(r.attributeBits(), c.bits & 0x937u) << std::hex << c.bits;
    }
}

TEST(ResultRecordTest, PathParts)
{
    const struct {
        const char* path;
        const char* location;
        const char* name;
    } cases[] = {
        {"\\\\HOST\\share\\dir\\a.txt", "\\\\HOST\\share\\dir", "a.txt"},
        {"\\\\HOST\\share\\a.txt", "\\\\HOST\\share", "a.txt"},
        {"a.txt", "a.txt", "a.txt"},
        {"dir\\", "dir", ""},
    };
    // Location is everything before the last backslash and name what follows; a path with no
    // backslash yields itself for both, and a trailing backslash gives an empty name.
    for (const auto& c : cases) {
        EXPECT_EQ(LocationOfPath(c.path).toStdString(), c.location) << c.path;
        EXPECT_EQ(NameOfPath(c.path).toStdString(), c.name) << c.path;
    }
}

TEST(ResultRecordTest, ArchiveMemberKeepsOnlyItsFileName)
{
    // Both forward and back slashes count as separators in an archive member path, and only the
    // part after the last one is kept.
    EXPECT_EQ(ArchiveMemberFileName("docs/a.txt"), "a.txt");
    EXPECT_EQ(ArchiveMemberFileName("docs\\sub/b.txt"), "b.txt");
    EXPECT_EQ(ArchiveMemberFileName("a.txt"), "a.txt");

    ResultRecord member;
    member.inArchive = true;
    member.location = "\\\\HOST\\share\\dir\\pack.zip";
    member.name = ArchiveMemberFileName("docs/a.txt");
    // For a record inside an archive, fullPath joins the archive file's path, held as location,
    // with the member's file name.
    EXPECT_EQ(member.fullPath(), "\\\\HOST\\share\\dir\\pack.zip\\a.txt");
}

TEST(ResultRecordTest, DateTextIsLocaleDateBlankTime)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    // The "tt" pattern gives an AM/PM marker with a 12-hour clock, so midnight prints as 12:00:00
    // AM; TZ is forced to UTC so the text does not depend on the host zone.
    SetCurrentLocale(std::make_shared<LocaleFixed>(LocaleFixed::english("dd/MM/yyyy", "h:mm:ss tt")));
    EXPECT_EQ(DateText(1236211509), "05/03/2009 12:05:09 AM");
    EXPECT_EQ(DateText(0), "01/01/1970 12:00:00 AM");
    SetCurrentLocale(nullptr);
}

}  // namespace
}  // namespace fendrake
