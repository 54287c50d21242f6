// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "cli/ProgressLine.h"
#include "cli/ResultLineFormat.h"
#include "platform/LocaleFixed.h"

namespace fendrake {
namespace {

// Each test changes only the fields it is about, so the rest of the expected line stays as in the
// first test.
class ResultLineFormatTest : public ::testing::Test {
protected:
    ResultLineFormatTest() {
        record.name = QStringLiteral("a.txt");
        record.location = QStringLiteral("\\\\HOST\\share\\dir");
        record.size = 1536;
        record.typeName = QStringLiteral("Text Document");
        record.created = 1796478422;  // 2026-12-05 13:47:02 UTC
        record.changed = 1796478610;  // 2026-12-05 13:50:10 UTC
        // These three bits come out as the letters "HAR" in both the tab line and the JSON line.
        record.setAttributeBits(ResultRecord::kArchiveBit | ResultRecord::kHiddenBit | ResultRecord::kReadOnlyBit);
    }

    // Text dates follow these two patterns, so 1796478422 prints as "05.12.2026 13:47:02" in both
    // the tab line and changedText.
    const LocaleFixed locale = LocaleFixed::english(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    ResultRecord record;
};

// The columns are name, location, size, type, created, changed and attributes; the size stays a
// plain byte count, so 1536 is not turned into KB.
TEST_F(ResultLineFormatTest, TabLineHoldsTheSevenReportColumns) {
    EXPECT_EQ(ResultTabLine(record, locale),
              QStringLiteral("a.txt\t\\\\HOST\\share\\dir\t1536\tText Document\t05.12.2026 13:47:02\t05.12.2026 13:50:10\tHAR"));
}

TEST_F(ResultLineFormatTest, TabLineNeverSplitsOnHostileNames) {
    record.name = QStringLiteral("evil\tname\r\n\x1b[31mred\x7f.txt");
    record.typeName = QString();
    record.setAttributeBits(0);
    const QString line = ResultTabLine(record, locale);
    EXPECT_EQ(line.split(QLatin1Char('\t')).size(), 7);
    EXPECT_TRUE(line.startsWith(QStringLiteral("evil?name???[31mred?.txt\t")));
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
}

TEST_F(ResultLineFormatTest, JsonLineKeepsEveryValueExactly) {
    record.name = QStringLiteral("evil\tname \"q\" \\ \x01 日本.txt");
    // 5 << 32 is 21474836480, so the JSON number must come back without being cut to 32 bits.
    record.size = quint64(5) << 32;  // beyond 32 bits
    record.inArchive = true;
    const QByteArray line = ResultJsonLine(record, locale);
    EXPECT_FALSE(line.contains('\n'));
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(o.value(QStringLiteral("name")).toString(), record.name);
    EXPECT_EQ(o.value(QStringLiteral("location")).toString(), record.location);
    // The path field joins the location and the name with one backslash.
    EXPECT_EQ(o.value(QStringLiteral("path")).toString(), record.location + QLatin1Char('\\') + record.name);
    EXPECT_EQ(o.value(QStringLiteral("size")).toInteger(), qint64(5) << 32);
    EXPECT_EQ(o.value(QStringLiteral("type")).toString(), QStringLiteral("Text Document"));
    // The machine fields use ISO 8601 in UTC with a trailing Z, while changedText keeps the locale
    // form of the tab line.
    EXPECT_EQ(o.value(QStringLiteral("created")).toString(), QStringLiteral("2026-12-05T13:47:02Z"));
    EXPECT_EQ(o.value(QStringLiteral("changed")).toString(), QStringLiteral("2026-12-05T13:50:10Z"));
    EXPECT_EQ(o.value(QStringLiteral("changedText")).toString(), QStringLiteral("05.12.2026 13:50:10"));
    EXPECT_EQ(o.value(QStringLiteral("attributes")).toString(), QStringLiteral("HAR"));
    EXPECT_TRUE(o.value(QStringLiteral("inArchive")).toBool());
}

TEST(ProgressLineTest, TextAndTerminalBytes) {
    EXPECT_EQ(ProgressLine::Text(3, 7, 120, 42), QStringLiteral("hosts probed 3/7, folders 120, found 42"));
    // DrawBytes goes back to column 0, writes the text and erases the rest of the line, so a
    // shorter line leaves no tail of the one before. ClearBytes does the same without any text.
    EXPECT_EQ(ProgressLine::DrawBytes(QStringLiteral("x")), QByteArray("\rx\x1b[K"));
    EXPECT_EQ(ProgressLine::ClearBytes(), QByteArray("\r\x1b[K"));
}

}  // namespace
}  // namespace fendrake
