// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engine/run/IpRange.h"
#include "engine/run/TargetList.h"
#include "options/SearchOptions.h"

namespace fendrake {
namespace {

QStringList Names(const TargetList& list) {
    QStringList names;
    for (std::size_t i = 0; i < list.size(); ++i) names << list[i].name;
    return names;
}

TEST(ParseInetAddr, ClassicForms) {
    struct Case {
        const char* text;
        std::optional<quint32> expected;
    };
    const Case cases[] = {
        {"192.168.1.7", 0xC0A80107u},
        {"10.1", 0x0A000001u},           // last part fills three bytes
        {"10.1.258", 0x0A010102u},       // last part fills two bytes
        {"257", 0x00000101u},            // one number is the whole address
        {"3232235777", 0xC0A80101u},     // stored form
        {"0x7f.1", 0x7F000001u},         // hexadecimal
        {"010.0.0.1", 0x08000001u},      // octal
        {"0", 0u},
        {"1.2.3.4 trailing", 0x01020304u},  // white space ends the address
        {"255.255.255.255", std::nullopt},  // indistinguishable from failure
        {"4294967295", std::nullopt},
        {"4294967296", std::nullopt},       // beyond 32 bits
        {"1.2.3.4.5", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1.16777216", std::nullopt},
        {"08", std::nullopt},  // 8 is no octal digit
        {"0x", std::nullopt},
        {"", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"pc12", std::nullopt},
        {"1.2.3.4x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseInetAddr(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(RangeText, StoredAndDisplayForms) {
    EXPECT_EQ(RangeToDisplay(QStringLiteral("257-276")), QStringLiteral("0.0.1.1 - 0.0.1.20"));
    EXPECT_EQ(RangeToStored(QStringLiteral("0.0.1.1 - 0.0.1.20")), QStringLiteral("257-276"));
    EXPECT_EQ(RangeToStored(QStringLiteral("192.168.1.1 - 192.168.1.20")), QStringLiteral("3232235777-3232235796"));
    EXPECT_EQ(RangeToDisplay(QStringLiteral("3232235777-3232235796")), QStringLiteral("192.168.1.1 - 192.168.1.20"));
    EXPECT_EQ(RangeToDisplay(QStringLiteral("no dash")), QString());
    // A side that does not parse is kept as the parser's failure value, which no search takes.
    EXPECT_EQ(RangeToStored(QStringLiteral("x - 1.2.3.4")), QStringLiteral("4294967295-16909060"));
    // Round trip of every display line the pane can produce.
    for (const char* line : {"10.0.0.254 - 10.0.1.1", "0.0.0.0 - 0.0.0.0", "1.2.3.4 - 255.255.255.254"}) {
        const QString display = QString::fromLatin1(line);
        EXPECT_EQ(RangeToDisplay(RangeToStored(display)), display);
    }
}

TEST(BuildTargets, RangesAndComputers) {
    struct Case {
        bool computersSearch;
        QStringList computers;
        QStringList ranges;
        QStringList expected;
    };
    const Case cases[] = {
        // Across an octet.
        {false, {}, {QStringLiteral("167772414-167772417")},
         {QStringLiteral("\\\\10.0.0.254"), QStringLiteral("\\\\10.0.0.255"), QStringLiteral("\\\\10.0.1.0"),
          QStringLiteral("\\\\10.0.1.1")}},
        // Dotted items parse as well; a single address; a reversed range adds nothing.
        {false, {}, {QStringLiteral("192.168.1.5-192.168.1.5"), QStringLiteral("192.168.1.9-192.168.1.5")},
         {QStringLiteral("\\\\192.168.1.5")}},
        // An item without "-" is an empty start text: nothing.
        {false, {}, {QStringLiteral("257")}, {}},
        // Unparsable items are skipped, the others still count.
        {false, {}, {QStringLiteral("abc-def"), QStringLiteral("257-258")},
         {QStringLiteral("\\\\0.0.1.1"), QStringLiteral("\\\\0.0.1.2")}},
        // ComputersSearch with an empty computer list takes the ranges.
        {true, {}, {QStringLiteral("257-257")}, {QStringLiteral("\\\\0.0.1.1")}},
        // The list in force wins; the two are never combined.
        {true, {QStringLiteral("PC12"), QStringLiteral("pc13")}, {QStringLiteral("257-257")},
         {QStringLiteral("\\\\PC12"), QStringLiteral("\\\\pc13")}},
        {false, {QStringLiteral("PC12")}, {QStringLiteral("257-257")}, {QStringLiteral("\\\\0.0.1.1")}},
        {false, {QStringLiteral("PC12")}, {}, {QStringLiteral("\\\\PC12")}},
        // The top of the address space ends the loop without wrapping around.
        {false, {}, {QStringLiteral("4294967293-4294967294")},
         {QStringLiteral("\\\\255.255.255.253"), QStringLiteral("\\\\255.255.255.254")}},
        {false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SearchOptions options;
        options.ComputersSearch = c.computersSearch;
        options.ComputersList = c.computers;
        options.IpRanges = c.ranges;
        TargetList targets;
        targets.BuildTargets(options);
        EXPECT_EQ(Names(targets), c.expected) << c.ranges.join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(targets.truncated());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            EXPECT_FALSE(targets[i].probed.load());
            EXPECT_FALSE(targets[i].walked);
            EXPECT_TRUE(targets[i].shares.isEmpty());
        }
    }
}

TEST(BuildTargets, StoredItemSearchesTheSameHostsAsItsDisplayLine) {
    SearchOptions options;
    options.ComputersSearch = false;
    options.IpRanges = {QStringLiteral("257-276")};
    TargetList fromStored;
    fromStored.BuildTargets(options);
    options.IpRanges = {RangeToStored(RangeToDisplay(QStringLiteral("257-276")))};
    TargetList fromDisplay;
    fromDisplay.BuildTargets(options);
    ASSERT_EQ(fromStored.size(), 20u);
    EXPECT_EQ(Names(fromStored), Names(fromDisplay));
    EXPECT_EQ(fromStored[19].name, QStringLiteral("\\\\0.0.1.20"));
}

TEST(BuildTargets, StopsAtTheAddressBound) {
    SearchOptions options;
    options.ComputersSearch = false;
    // 10.0.0.0 - 10.255.255.255 is far more than a search holds, and a further range follows.
    options.IpRanges = {QStringLiteral("167772160-184549375"), QStringLiteral("257-260")};
    TargetList targets;
    targets.BuildTargets(options);
    EXPECT_TRUE(targets.truncated());
    ASSERT_EQ(targets.size(), std::size_t(kMaxSearchAddresses));
    EXPECT_EQ(targets[0].name, QStringLiteral("\\\\10.0.0.0"));
    EXPECT_EQ(targets[targets.size() - 1].name, QStringLiteral("\\\\10.0.255.255"));

    // Exactly the bound is no truncation.
    options.IpRanges = {RangeToStored(QStringLiteral("10.0.0.0 - 10.0.255.255"))};
    targets.BuildTargets(options);
    EXPECT_FALSE(targets.truncated());
    EXPECT_EQ(targets.size(), std::size_t(kMaxSearchAddresses));
}

TEST(CheckNewRange, RefusesBlankReversedDuplicateAndOversized) {
    const QStringList lines = {QStringLiteral("192.168.1.1 - 192.168.1.20")};
    const quint32 a = 0xC0A80101u, b = 0xC0A80114u;

    auto blank = CheckNewRange(std::nullopt, b, lines);
    EXPECT_EQ(blank.result, NewRangeCheck::Refused);
    EXPECT_EQ(blank.message, QStringLiteral("Invalid IP range"));
    EXPECT_EQ(CheckNewRange(a, std::nullopt, lines).result, NewRangeCheck::Refused);

    auto reversed = CheckNewRange(0xC0A80109u, 0xC0A80105u, lines);
    EXPECT_EQ(reversed.result, NewRangeCheck::Refused);
    EXPECT_EQ(reversed.message, QStringLiteral("Invalid IP range"));

    auto same = CheckNewRange(a, b, lines);
    EXPECT_EQ(same.result, NewRangeCheck::Duplicate);

    auto single = CheckNewRange(0xC0A80105u, 0xC0A80105u, lines);
    EXPECT_EQ(single.result, NewRangeCheck::Add);
    EXPECT_EQ(single.displayText, QStringLiteral("192.168.1.5 - 192.168.1.5"));

    // A /16 alone fits; with the 20 addresses already listed it is too much.
    EXPECT_EQ(CheckNewRange(0x0A000000u, 0x0A00FFFFu, {}).result, NewRangeCheck::Add);
    auto tooMany = CheckNewRange(0x0A000000u, 0x0A00FFFFu, lines);
    EXPECT_EQ(tooMany.result, NewRangeCheck::Refused);
    EXPECT_EQ(tooMany.message, QString::fromLatin1(kTooManyAddressesText));
    EXPECT_EQ(CheckNewRange(0u, 0xFFFFFFFEu, {}).result, NewRangeCheck::Refused);
}

}  // namespace
}  // namespace fendrake
