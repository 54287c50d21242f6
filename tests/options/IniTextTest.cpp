// SPDX-License-Identifier: MIT
#include "options/IniText.h"

#include <gtest/gtest.h>

#include "TestPrinters.h"

namespace fendrake {
namespace {

const QString kSection = QStringLiteral("Search Options");

struct LookupCase {
    // Each row's name becomes the test's parameter name through the lambda passed to
    // INSTANTIATE_TEST_SUITE_P, so names must be unique and use only letters, digits and
    // underscores.
    const char* name;
    const char* text;
    const char* key;
    const char* expected;  // null: the key is missing
};

class IniLookup : public testing::TestWithParam<LookupCase> {};

// Every row looks the key up in kSection, so the header written in each row's text decides whether
// the key can be found.
TEST_P(IniLookup, FindsValueAsProfileFunctionsDo)
{
    const LookupCase& c = GetParam();
    const IniText ini(QString::fromUtf8(c.text));
    // The "<missing>" default tells a missing key apart from a key whose value is empty, as in the
    // "empty_value" row. 8191 is the value length limit, the same one the cutting test checks.
    const QString got = ini.String(kSection, QString::fromUtf8(c.key), QStringLiteral("<missing>"), 8191);
    // A null expected value stands for a missing key, so the default comes back.
    EXPECT_EQ(got, c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("<missing>"));
}

// Rows by rule: header and key match regardless of letter case and of blanks around them; only one
// outer pair of matching quotes is removed ("\"a" and a lone quote stay as they are); a line
// splits at its first '='; the first of two equal keys wins; keys outside the section or on a line
// without '=' are not found. A later header with the same name opens the section again, so
// "section_repeated" finds "b" in the second block.
const LookupCase kLookups[] = {
    {"plain", "[Search Options]\r\nFileName=a.txt\r\n", "FileName", "a.txt"},
    {"section_case", "[search OPTIONS]\r\nFileName=a\r\n", "FileName", "a"},
    {"key_case", "[Search Options]\r\nfilename=a\r\n", "FILENAME", "a"},
    {"blanks_trimmed", "[Search Options]\r\n  FileName \t=  a b  \r\n", "FileName", "a b"},
    {"blanks_in_header", "  [ Search Options ]  \r\nFileName=a\r\n", "FileName", "a"},
    {"double_quotes", "[Search Options]\r\nFileName=\"  a  \"\r\n", "FileName", "  a  "},
    {"single_quotes", "[Search Options]\r\nFileName='a'\r\n", "FileName", "a"},
    {"one_pair_only", "[Search Options]\r\nFileName=\"\"a\"\"\r\n", "FileName", "\"a\""},
    {"unmatched_quote", "[Search Options]\r\nFileName=\"a\r\n", "FileName", "\"a"},
    {"lone_quote", "[Search Options]\r\nFileName=\"\r\n", "FileName", "\""},
    {"first_equals_splits", "[Search Options]\r\nFileName=a=b\r\n", "FileName", "a=b"},
    {"first_key_wins", "[Search Options]\r\nFileName=1\r\nFileName=2\r\n", "FileName", "1"},
    {"other_section", "[Other]\r\nFileName=x\r\n[Search Options]\r\nFileType=y\r\n", "FileName", nullptr},
    {"key_before_section", "FileName=x\r\n[Search Options]\r\n", "FileName", nullptr},
    {"line_without_equals", "[Search Options]\r\nFileName\r\n", "FileName", nullptr},
    {"lf_only", "[Search Options]\nA=1\nFileName=a\n", "FileName", "a"},
    {"cr_only", "[Search Options]\rFileName=a\r", "FileName", "a"},
    {"empty_value", "[Search Options]\r\nFileName=\r\n", "FileName", ""},
    {"no_trailing_newline", "[Search Options]\r\nFileName=a", "FileName", "a"},
    {"section_repeated", "[Search Options]\r\nA=1\r\n[X]\r\n[Search Options]\r\nFileName=b\r\n", "FileName", "b"},
};

INSTANTIATE_TEST_SUITE_P(Rules, IniLookup, testing::ValuesIn(kLookups),
                         [](const testing::TestParamInfo<LookupCase>& i) { return std::string(i.param.name); });

// The value is 9000 'x' characters inside quotes. The result is exactly 8191 'x' characters with
// no quote in it, so the quotes are removed before the length limit applies.
TEST(IniText, CutsLongValuesAfterDroppingQuotes)
{
    const QString body(9000, u'x');
    const IniText ini(QStringLiteral("[S]\r\nK=\"") + body + QStringLiteral("\"\r\n"));
    // The empty default is never returned here, because K is present.
    EXPECT_EQ(ini.String(QStringLiteral("S"), QStringLiteral("K"), {}, 8191), QString(8191, u'x'));
}

struct IntegerCase {
    const char* value;
    quint32 expected;
};

class IniInteger : public testing::TestWithParam<IntegerCase> {};

// Every row puts K in section S, so the default 77 is never expected. A present value that is not
// a number reads as 0, not as the default.
TEST_P(IniInteger, ReadsLeadingDecimalNumber)
{
    const IntegerCase& c = GetParam();
    const IniText ini(QStringLiteral("[S]\r\nK=") + QString::fromUtf8(c.value) + QStringLiteral("\r\n"));
    EXPECT_EQ(ini.Integer(QStringLiteral("S"), QStringLiteral("K"), 77), c.expected) << "value: " << c.value;
}

// Traces: "12abc" gives 12 and "1.9" gives 1 because reading stops at the first non-digit. "+3"
// gives 3, but "-5", "-0" and "- 5" give 0. "0x10" gives 0, so hex is not read. Quotes are removed
// before leading blanks are skipped, so "\" 8\"" gives 8. Overflow wraps modulo 2^32: 4294967296
// gives 0, and 4294967301 = 2^32 + 5 gives 5.
INSTANTIATE_TEST_SUITE_P(Rules, IniInteger,
                         testing::Values(IntegerCase{"5", 5}, IntegerCase{"  17  ", 17}, IntegerCase{"12abc", 12},
                                         IntegerCase{"abc", 0}, IntegerCase{"", 0}, IntegerCase{"-5", 0},
                                         IntegerCase{"-0", 0}, IntegerCase{"+3", 3}, IntegerCase{"\"42\"", 42},
                                         IntegerCase{"\" 8\"", 8}, IntegerCase{"0x10", 0}, IntegerCase{"1.9", 1},
                                         IntegerCase{"4294967295", 4294967295u}, IntegerCase{"4294967296", 0},
                                         IntegerCase{"4294967301", 5}, IntegerCase{"- 5", 0}));

// Only a missing key gives the default. Compare the "abc" and "" rows above, which read as 0.
TEST(IniText, MissingIntegerGivesDefault)
{
    const IniText ini(QStringLiteral("[S]\r\nOther=1\r\n"));
    EXPECT_EQ(ini.Integer(QStringLiteral("S"), QStringLiteral("K"), 77), 77u);
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QString expected;
};

// Writes one QChar as two bytes, low byte first, with an optional FF FE byte-order mark. Every
// character in the test text is in the BMP, so one QChar is one full character.
QByteArray utf16le(const QString& s, bool bom)
{
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Big-endian output always carries the FE FF mark, so there is no case of big-endian bytes without
// a mark.
QByteArray utf16be(const QString& s)
{
    QByteArray out("\xFE\xFF", 2);
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}

TEST(IniText, DecodesTheEncodingsAFileMayCome)
{
    // The text mixes ASCII with ü, ß and a symbol above U+00FF. That gives multi-byte sequences in
    // UTF-8 and non-zero high bytes in UTF-16.
    const QString text = QStringLiteral("[S]\r\nK=Grüße ☃\r\n");
    // UTF-16LE is recognised even without a mark, and any mark is dropped from the result. The
    // Latin-1 bytes FC DF cannot be valid UTF-8 and decode as Latin-1. A trailing odd byte after
    // UTF-16LE text is dropped. No bytes give a null QString.
    const DecodeCase cases[] = {
        {"utf16le_plain", utf16le(text, false), text},
        {"utf16le_bom", utf16le(text, true), text},
        {"utf16be_bom", utf16be(text), text},
        {"utf8_plain", text.toUtf8(), text},
        {"utf8_bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text},
        {"latin1", QByteArray("[S]\r\nK=Gr\xFC\xDF" "e\r\n"), QStringLiteral("[S]\r\nK=Grüße\r\n")},
        {"utf16le_odd_tail", utf16le(text, false) + QByteArray("\x41"), text},
        {"empty", QByteArray(), QString()},
    };
    // Each failure is labelled with its case name, because the cases run in one test.
    for (const DecodeCase& c : cases)
        EXPECT_EQ(IniText::Decode(c.bytes), c.expected) << c.name;
}

}  // namespace
}  // namespace fendrake
