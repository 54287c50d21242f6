// SPDX-License-Identifier: MIT
#include "platform/LocaleSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "shell/LocaleTimeText.h"

namespace fendrake {
namespace {

using Case = LocaleSystem::DesignatorCase;

struct QtFormatCase {
    const char* qt;
    const char* expected;
};

void PrintTo(const QtFormatCase& c, std::ostream* os)
{
    *os << '"' << c.qt << '"';
}

class QtDateFormatTest : public ::testing::TestWithParam<QtFormatCase> {};

TEST_P(QtDateFormatTest, Converts)
{
    EXPECT_EQ(LocaleSystem::datePatternFromQt(QString::fromUtf8(GetParam().qt)).toStdString(), GetParam().expected);
}

// The expected values show the conversion rules. A quoted Qt literal is re-quoted together with
// its neighbouring spaces and punctuation. A literal with no pattern letters (the Cyrillic one)
// loses its quotes. A doubled quote stays doubled. A lone y and the w field, which the output
// pattern does not keep as fields, end up inside quotes as plain text.
INSTANTIATE_TEST_SUITE_P(Formats, QtDateFormatTest,
                         ::testing::Values(QtFormatCase{"M/d/yy", "M/d/yy"},
                                           QtFormatCase{"dd.MM.yyyy", "dd.MM.yyyy"},
                                           QtFormatCase{"d MMM yyyy", "d MMM yyyy"},
                                           QtFormatCase{"dddd, MMMM d", "dddd, MMMM d"},
                                           QtFormatCase{"d.MM.yy 'г'.", "d.MM.yy г."},
                                           QtFormatCase{"d 'de' MMMM", "d' de 'MMMM"},
                                           QtFormatCase{"dd''MM", "dd''MM"},
                                           QtFormatCase{"y-dd", "'y-'dd"},
                                           QtFormatCase{"dd/MM/yyyy 'week' w", "dd/MM/yyyy' week w'"}));

// Like QtFormatCase, but it also gives the designator case that timePatternFromQt must report
// through its out-parameter.
struct QtTimeCase {
    const char* qt;
    const char* expected;
    Case designatorCase;
};

void PrintTo(const QtTimeCase& c, std::ostream* os)
{
    *os << '"' << c.qt << '"';
}

class QtTimeFormatTest : public ::testing::TestWithParam<QtTimeCase> {};

TEST_P(QtTimeFormatTest, Converts)
{
    // Starting from AsLocale, the cases that expect AsLocale pass whether the call leaves the
    // value alone or writes AsLocale itself.
    Case designatorCase = Case::AsLocale;
    EXPECT_EQ(LocaleSystem::timePatternFromQt(QString::fromUtf8(GetParam().qt), &designatorCase).toStdString(),
              GetParam().expected);
    EXPECT_EQ(designatorCase, GetParam().designatorCase);
}

// AP gives Upper, and ap or a gives Lower; all three become tt, while mixed-case Ap keeps
// AsLocale. Qt's t field is dropped along with its adjoining space, and so is .zzz. Without a
// designator, h and hh become H and HH, because Qt reads them as 24-hour there.
INSTANTIATE_TEST_SUITE_P(
    Formats, QtTimeFormatTest,
    ::testing::Values(QtTimeCase{"h:mm:ss AP t", "h:mm:ss tt", Case::Upper},
                      QtTimeCase{"h:mm:ss ap", "h:mm:ss tt", Case::Lower},
                      QtTimeCase{"h:mm:ss a", "h:mm:ss tt", Case::Lower},
                      QtTimeCase{"Ap h:mm", "tt h:mm", Case::AsLocale},
                      QtTimeCase{"HH:mm:ss t", "HH:mm:ss", Case::AsLocale},
                      QtTimeCase{"h:mm:ss", "H:mm:ss", Case::AsLocale},
                      QtTimeCase{"hh:mm:ss.zzz", "HH:mm:ss", Case::AsLocale},
                      QtTimeCase{"t HH:mm:ss", "HH:mm:ss", Case::AsLocale},
                      QtTimeCase{"HH 'h' mm 'min' ss 's' t", "HH' h 'mm' min 'ss' s'", Case::AsLocale},
                      QtTimeCase{"AP h시 m분 s초 t", "tt h시 m분 s초", Case::Upper},
                      QtTimeCase{"HH:mm 'o''clock'", "HH:mm' o''clock'", Case::AsLocale}));

// Pins TZ to UTC and calls tzset so the C library rereads it; the fixed instants then render the
// same on any machine.
class LocaleSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

// Whole locales from Qt's own data, independent of the machine's locale settings.
TEST_F(LocaleSystemTest, RendersQtLocales)
{
    // Seconds since the Unix epoch, named after the UTC instant they denote.
    constexpr qint64 k20090305_000509 = 1236211509;
    constexpr qint64 k20090305_130702 = 1236258422;
    // Built from Qt's locale data, so the expected texts follow Qt's US short date and 12-hour
    // time with AM/PM.
    const LocaleSystem us{QLocale(QLocale::English, QLocale::UnitedStates)};
    EXPECT_EQ(FormatLocaleDate(k20090305_000509, us), "3/5/09");
    EXPECT_EQ(FormatLocaleTime(k20090305_000509, us), "12:05:09 AM");
    EXPECT_EQ(FormatLocaleTime(k20090305_130702, us), "1:07:02 PM");
    const LocaleSystem de{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(FormatLocaleDate(k20090305_000509, de), "05.03.09");
    EXPECT_EQ(FormatLocaleTime(k20090305_130702, de), "13:07:02");
    const LocaleSystem ca{QLocale(QLocale::French, QLocale::Canada)};
    // Qt's Canadian French format has quoted literals around its fields, and these come through
    // timePatternFromQt as literal text.
    EXPECT_EQ(FormatLocaleTime(k20090305_130702, ca), "13 h 07 min 02 s");
    EXPECT_EQ(us.monthName(3, false), "March");
    EXPECT_EQ(us.dayName(4, true), "Thu");
    // Out-of-range numbers give empty text rather than failing. dayName(4) being Thursday and
    // dayName(0) being empty fit a numbering that starts at 1 for Monday.
    EXPECT_TRUE(us.monthName(13, false).isEmpty());
    EXPECT_TRUE(us.dayName(0, false).isEmpty());
}

}  // namespace
}  // namespace fendrake
