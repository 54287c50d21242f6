// SPDX-License-Identifier: MIT
#include "shell/LocaleTimeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "platform/LocaleFixed.h"

namespace fendrake {
namespace {

constexpr qint64 k20090305_000509 = 1236211509;  // a Thursday
// These instants fall on either side of noon, plus a late evening that is already the next day in
// zones east of UTC.
constexpr qint64 k20090305_130702 = 1236258422;
constexpr qint64 k20090305_115959 = 1236254399;
constexpr qint64 k20090305_120000 = 1236254400;
constexpr qint64 k20090304_233000 = 1236209400;

// Sets UTC both before and after each test, so a test that switches zones with UseZone cannot
// leave its zone for the next one.
class LocaleTimeTextTest : public ::testing::Test {
protected:
    void SetUp() override { UseZone("UTC0"); }
    void TearDown() override { UseZone("UTC0"); }
    static void UseZone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
};

// A pattern, the instant to render with it, and the exact text expected.
struct PatternCase {
    const char* pattern;
    qint64 t;
    const char* expected;
};

void PrintTo(const PatternCase& c, std::ostream* os)
{
    *os << '"' << c.pattern << "\" at " << c.t;
}

class DatePatternTest : public LocaleTimeTextTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(DatePatternTest, RendersPattern)
{
    const PatternCase& c = GetParam();
    // Only the date pattern varies here; the time pattern is fixed and unused by FormatLocaleDate.
    EXPECT_EQ(FormatLocaleDate(c.t, LocaleFixed::english(QString::fromUtf8(c.pattern), "HH:mm:ss")).toStdString(),
              c.expected);
}

// Runs longer than a field allows (yyy, yyyyy, MMMMM, ddddd) print nothing. A lone y gives the
// year modulo 100 without padding, so 2009 becomes "9". Lowercase mm is no date field and stays as
// text. A quote left open runs to the end ("d 'M" gives "5 M"). An instant of -1 is the last
// second before the epoch.
INSTANTIATE_TEST_SUITE_P(Patterns, DatePatternTest,
                         ::testing::Values(PatternCase{"dd/MM/yyyy", k20090305_000509, "05/03/2009"},
                                           PatternCase{"d/M/yy", k20090305_000509, "5/3/09"},
                                           PatternCase{"d.M.yyy", k20090305_000509, "5.3."},
                                           PatternCase{"y", k20090305_000509, "9"},
                                           PatternCase{"yyyyy-MMMMM-ddddd", k20090305_000509, "--"},
                                           PatternCase{"ddd dd MMM yyyy", k20090305_000509, "Thu 05 Mar 2009"},
                                           PatternCase{"dddd, MMMM d", k20090305_000509, "Thursday, March 5"},
                                           PatternCase{"dd-mm-yy", k20090305_000509, "05-mm-09"},
                                           PatternCase{"d 'de' MMMM", k20090305_000509, "5 de March"},
                                           PatternCase{"dd''MM", k20090305_000509, "05'03"},
                                           PatternCase{"'it''s' d", k20090305_000509, "it's 5"},
                                           PatternCase{"d 'M", k20090305_000509, "5 M"},
                                           PatternCase{"yyyy年M月d日", k20090305_000509, "2009年3月5日"},
                                           PatternCase{"dd.MM.yyyy", -1, "31.12.1969"},
                                           PatternCase{"dd/MM/yyyy", 0, "01/01/1970"}));

class TimePatternTest : public LocaleTimeTextTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(TimePatternTest, RendersPattern)
{
    const PatternCase& c = GetParam();
    // The mirror of DatePatternTest: only the time pattern varies.
    EXPECT_EQ(FormatLocaleTime(c.t, LocaleFixed::english("dd/MM/yyyy", QString::fromUtf8(c.pattern))).toStdString(),
              c.expected);
}

// h is 12-hour, showing hour 0 as 12. tt is the whole designator and t its first character.
// 11:59:59 is still AM and 12:00:00 is PM. Tripled letters print nothing, and date letters in a
// time pattern stay as plain text.
INSTANTIATE_TEST_SUITE_P(Patterns, TimePatternTest,
                         ::testing::Values(PatternCase{"h:mm:ss tt", k20090305_000509, "12:05:09 AM"},
                                           PatternCase{"HH:mm", k20090305_000509, "00:05"},
                                           PatternCase{"H:m:s", k20090305_000509, "0:5:9"},
                                           PatternCase{"h:mm:ss tt", k20090305_130702, "1:07:02 PM"},
                                           PatternCase{"hh:mm t", k20090305_130702, "01:07 P"},
                                           PatternCase{"h tt", k20090305_115959, "11 AM"},
                                           PatternCase{"h tt", k20090305_120000, "12 PM"},
                                           PatternCase{"HHH:mmm:sss ttt|", k20090305_130702, ":: |"},
                                           PatternCase{"HH 'h' mm", k20090305_130702, "13 h 07"},
                                           PatternCase{"HH:mm M/d/y", k20090305_130702, "13:07 M/d/y"},
                                           PatternCase{"HH:mm:ss", -1, "23:59:59"}));

// A bare Data holds patterns but no month or day names and no designators. Those fields render as
// empty text, while numeric fields still print.
TEST_F(LocaleTimeTextTest, MissingNamesAndDesignatorsGiveNothing)
{
    LocaleFixed::Data bare;
    bare.shortDatePattern = "MMM|dddd|d";
    bare.timePattern = "h:mm tt|t";
    const LocaleFixed locale(bare);
    EXPECT_EQ(FormatLocaleDate(k20090305_000509, locale), "||5");
    EXPECT_EQ(FormatLocaleTime(k20090305_000509, locale), "12:05 |");
}

// t must take the whole first character, here a surrogate pair, and not just its first 16-bit
// half.
TEST_F(LocaleTimeTextTest, FirstDesignatorCharacterKeepsSurrogatePairs)
{
    LocaleFixed::Data d;
    d.timePattern = "t|tt";
    d.am = QString::fromUtf8("\xF0\x9D\x90\x80m");  // U+1D400, outside the 16-bit range
    const QString text = FormatLocaleTime(k20090305_000509, LocaleFixed(d));
    EXPECT_EQ(text, QString::fromUtf8("\xF0\x9D\x90\x80|\xF0\x9D\x90\x80m"));
}

TEST_F(LocaleTimeTextTest, RendersInLocalTime)
{
    // CET-1 is one hour east of UTC, so 23:30 UTC becomes 00:30, and the date must move to the
    // next day with it.
    UseZone("CET-1");
    const LocaleFixed locale = LocaleFixed::english("dd/MM/yyyy", "HH:mm:ss");
    EXPECT_EQ(FormatLocaleDate(k20090304_233000, locale), "05/03/2009");
    EXPECT_EQ(FormatLocaleTime(k20090304_233000, locale), "00:30:00");
}

// The fallbacks use the C library's own forms; the test runs in the "C" locale.
TEST_F(LocaleTimeTextTest, FallsBackWhenPatternMissingOrEmptyResult)
{
    // Both an empty pattern and a pattern whose every field prints nothing fall back to the C
    // library forms. In the "C" locale these match strftime's %x and %X, here "03/05/09" and
    // "00:05:09".
    const LocaleFixed missing = LocaleFixed::english("", "");
    EXPECT_EQ(FormatLocaleDate(k20090305_000509, missing), "03/05/09");
    EXPECT_EQ(FormatLocaleTime(k20090305_000509, missing), "00:05:09");
    const LocaleFixed emptyResult = LocaleFixed::english("yyy", "sss");
    EXPECT_EQ(FormatLocaleDate(k20090305_000509, emptyResult), "03/05/09");
    EXPECT_EQ(FormatLocaleTime(k20090305_000509, emptyResult), "00:05:09");
}

TEST_F(LocaleTimeTextTest, UnconvertibleTimeShowsZeroDateAndMinusOneTime)
{
    // The largest qint64 cannot be converted to a local time. Date numbers then print as 0, hours
    // and minutes as -1, the month name as nothing and the designator as PM. The fallback path
    // still yields text at both extremes.
    const LocaleFixed locale = LocaleFixed::english("d/MM/yyyy|MMM", "h|HH:mm:ss|tt");
    const qint64 huge = std::numeric_limits<qint64>::max();
    EXPECT_EQ(FormatLocaleDate(huge, locale), "0/00/0|");
    EXPECT_EQ(FormatLocaleTime(huge, locale), "-1|-1:-1:-1|PM");
    EXPECT_FALSE(FormatLocaleDate(huge, LocaleFixed::english("", "")).isEmpty());
    EXPECT_FALSE(FormatLocaleTime(std::numeric_limits<qint64>::min(), LocaleFixed::english("", "")).isEmpty());
}

TEST_F(LocaleTimeTextTest, CurrentLocaleIsReplaceable)
{
    // SetCurrentLocale replaces the locale used by the overloads that take no locale. After
    // nullptr is passed, those overloads still produce text.
    SetCurrentLocale(std::make_shared<LocaleFixed>(LocaleFixed::english("yyyy-MM-dd", "HH.mm")));
    EXPECT_EQ(FormatLocaleDate(k20090305_130702), "2009-03-05");
    EXPECT_EQ(FormatLocaleTime(k20090305_130702), "13.07");
    SetCurrentLocale(nullptr);
    EXPECT_FALSE(FormatLocaleDate(k20090305_130702).isEmpty());
    EXPECT_FALSE(FormatLocaleTime(k20090305_130702).isEmpty());
}

// Each thread remembers the days it converted; these cases catch a remembered day that is
// applied where it no longer holds: across a change of summer time, after many other days, in
// another zone, in another locale.
TEST_F(LocaleTimeTextTest, RememberedDaysAgreeWithTheCLibrary)
{
    // A POSIX TZ rule with a one-hour summer shift, so the sweeps below cross both clock changes.
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const LocaleFixed locale = LocaleFixed::english("yyyy-MM-dd", "HH:mm:ss");
    constexpr qint64 k20090328 = 1238198400;  // the day before clocks went forward
    constexpr qint64 k20091024 = 1256342400;  // the day before they went back
    // From each start, the sweep covers three days in 1111-second steps. The odd step lands at
    // many different times of day, before and after the change.
    std::vector<qint64> times;
    for (qint64 first : {k20090328, k20091024})
        for (qint64 t = first; t < first + 3 * 86400; t += 1111)
            times.push_back(t);
    // Then back and forth between more days than are remembered.
    for (int i = 0; i < 400; ++i)
        times.push_back(k20090328 + qint64(i % 9) * 86400 + qint64(i) * 7);
    // The expected text comes from localtime_r and strftime: the date and time joined by one
    // space. This is the shape FormatLocaleDateTime is checked against.
    for (qint64 t : times) {
        const time_t tt = time_t(t);
        std::tm tm{};
        // ASSERT stops at the first mismatch, so a wrong remembered day reports one instant
        // instead of hundreds.
        ASSERT_NE(localtime_r(&tt, &tm), nullptr);
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &tm);
        ASSERT_EQ(FormatLocaleDateTime(t, locale).toStdString(), expected) << "at " << t;
    }
}

TEST_F(LocaleTimeTextTest, RememberedDayFollowsZoneAndLocale)
{
    const LocaleFixed iso = LocaleFixed::english("yyyy-MM-dd", "HH:mm:ss");
    // The same instant and locale are formatted again after each zone change; the output must
    // follow the new zone, not the day remembered from the call before.
    EXPECT_EQ(FormatLocaleDateTime(k20090304_233000, iso), "2009-03-04 23:30:00");
    UseZone("CET-1");
    EXPECT_EQ(FormatLocaleDateTime(k20090304_233000, iso), "2009-03-05 00:30:00");
    UseZone("UTC0");
    EXPECT_EQ(FormatLocaleDateTime(k20090304_233000, iso), "2009-03-04 23:30:00");
    // Locales made one after the other, likely at one address: each gets its own texts.
    for (const char* pattern : {"dd/MM/yyyy", "d.M.yy", "MMMM d"}) {
        const auto locale = std::make_unique<LocaleFixed>(LocaleFixed::english(pattern, "h:mm tt"));
        // The expected text joins separate date and time calls with one space.
        // FormatLocaleDateTime must match this for each short-lived locale.
        const QString expected = FormatLocaleDate(k20090304_233000, *locale) + u' ' + FormatLocaleTime(k20090304_233000, *locale);
        EXPECT_EQ(FormatLocaleDateTime(k20090304_233000, *locale), expected) << pattern;
    }
    // The temporary locale dies at the end of this full expression, so it is one more locale that
    // may reuse a freed address.
    EXPECT_EQ(FormatLocaleDateTime(k20090304_233000, *std::make_unique<LocaleFixed>(LocaleFixed::english("MMMM d", "h:mm tt"))),
              "March 4 11:30 PM");
}

}  // namespace
}  // namespace fendrake
