// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "cli/CoverageText.h"
#include "engine/CoverageLedger.h"
#include "platform/LocalFileSystem.h"
#include "results/ReportWriter.h"

namespace fendrake {
namespace {

// Every failure is counted, from any thread; only the first kMaxEntries are kept, each with
// its text cut, so a pathological share cannot grow the ledger without bound.
TEST(CoverageLedgerTest, CountsEverythingKeepsTheFirstEntriesWithinABound) {
    // reset sets the host count, checked below as totals.hosts of 3.
    CoverageLedger ledger;
    ledger.reset(3);
    // More than 5000 characters, so every kept entry must be cut to kMaxTextChars.
    const QString longPath = QStringLiteral("\\\\h\\s\\") + QString(5000, QLatin1Char('x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // 4 threads × 25000 give 100000 failures and 100000 listed folders.
        threads.emplace_back([&ledger, &longPath] {
            for (int i = 0; i < 25000; ++i) {
                ledger.notSearched(CoverageKind::FolderNotListed, longPath, QStringLiteral("Permission denied"), 13);
                ledger.folderListed();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    const CoverageLedger::Totals totals = ledger.totals();
    EXPECT_EQ(totals.hosts, 3u);
    EXPECT_EQ(totals.foldersListed, 100000u);
    EXPECT_EQ(totals.notSearched[std::size_t(CoverageKind::FolderNotListed)], 100000u);
    // Every failure beyond the first kMaxEntries is counted as dropped.
    EXPECT_EQ(totals.entriesDropped, 100000u - CoverageLedger::kMaxEntries);
    const std::vector<CoverageEntry> entries = ledger.entries();
    ASSERT_EQ(entries.size(), CoverageLedger::kMaxEntries);
    EXPECT_EQ(entries.front().where.size(), CoverageLedger::kMaxTextChars);
    EXPECT_EQ(entries.front().error, 13);
    // The bound is the ledger object plus, for each kept entry, its struct and four texts of at
    // most kMaxTextChars QChars.
    const std::size_t bound = sizeof(CoverageLedger) +
                              CoverageLedger::kMaxEntries * (sizeof(CoverageEntry) + 4 * CoverageLedger::kMaxTextChars * sizeof(QChar));
    EXPECT_LE(ledger.memoryBytes(), bound);

    // reset clears both the kept entries and the counts.
    ledger.reset(0);
    EXPECT_TRUE(ledger.entries().empty());
    EXPECT_EQ(ledger.totals().foldersListed, 0u);
}

TEST(CoverageLedgerTest, PartialUnlessOnlySharesLeftOutByRule) {
    CoverageLedger ledger;
    ledger.reset(1);
    EXPECT_FALSE(ledger.partial());
    // A skipped share alone does not make the result partial. This call also omits the error
    // number.
    ledger.notSearched(CoverageKind::ShareSkipped, QStringLiteral("\\\\h\\C$"), QStringLiteral("administrative share"));
    EXPECT_FALSE(ledger.partial());
    // Every other kind, each on a fresh ledger, must make it partial.
    for (std::size_t k = 0; k < kCoverageKindCount; ++k) {
        if (CoverageKind(k) == CoverageKind::ShareSkipped) continue;
        SCOPED_TRACE(CoverageKindName(CoverageKind(k)));
        CoverageLedger one;
        one.reset(1);
        one.notSearched(CoverageKind(k), QStringLiteral("\\\\h"), QStringLiteral("why"));
        EXPECT_TRUE(one.partial());
    }
}

// Counts are grouped by thousands with commas. Sizes below 1024 are given in bytes, with "byte"
// for 1; larger ones use 1024-based units to one decimal. 48210/1024 ≈ 47.08 gives "47.1 KB",
// 1288490188/1024³ ≈ 1.19999 gives "1.2 GB", and 2^64−1 gives "16.0 EB".
TEST(CoverageTextTest, NumbersAndSizes) {
    const struct {
        quint64 n;
        const char* grouped;
        const char* size;
    } cases[] = {
        {0, "0", "0 bytes"},
        {1, "1", "1 byte"},
        {999, "999", "999 bytes"},
        {1023, "1,023", "1,023 bytes"},
        {1024, "1,024", "1.0 KB"},
        {48210, "48,210", "47.1 KB"},
        {1288490188, "1,288,490,188", "1.2 GB"},
        {18446744073709551615ull, "18,446,744,073,709,551,615", "16.0 EB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(GroupedNumber(c.n), QString::fromUtf8(c.grouped));
        EXPECT_EQ(ByteSizeText(c.n), QString::fromUtf8(c.size));
    }
}

// Counts of 1 take singular nouns, and "nothing" stands where no kind was counted.
TEST(CoverageTextTest, SummaryLineNamesWhatWasAndWasNotSearched) {
    CoverageLedger::Totals complete;
    complete.hostsListed = 1;
    complete.sharesSearched = 1;
    complete.foldersListed = 1;
    EXPECT_EQ(CoverageSummaryLine(complete),
              QStringLiteral("Searched 1 host, 1 share, 1 folder, 0 bytes read; not searched: nothing"));

    // Only kinds with a nonzero count appear in the line, each with its count and a plural noun
    // where needed.
    CoverageLedger::Totals partial;
    partial.hostsListed = 12;
    partial.sharesSearched = 31;
    partial.foldersListed = 48210;
    partial.bytesRead = 1288490188;
    partial.notSearched[std::size_t(CoverageKind::HostOffline)] = 2;
    partial.notSearched[std::size_t(CoverageKind::LoginFailed)] = 1;
    partial.notSearched[std::size_t(CoverageKind::FolderNotListed)] = 3;
    partial.notSearched[std::size_t(CoverageKind::ArchiveNotOpened)] = 1;
    EXPECT_EQ(CoverageSummaryLine(partial),
              QStringLiteral("Searched 12 hosts, 31 shares, 48,210 folders, 1.2 GB read; not searched: 2 hosts offline, "
                             "1 login failed, 3 folders not listed, 1 archive not opened"));
}

TEST(CoverageTextTest, JsonLinesEndWithTheTotals) {
    CoverageLedger ledger;
    ledger.reset(2);
    ledger.hostOnline();
    ledger.notSearched(CoverageKind::MemberNotTested, QStringLiteral("\\\\h\\s\\a.zip\\m.txt"),
                       QStringLiteral("the member is encrypted"));
    // Every line ends with "\n", so the split leaves an empty last piece after the entry and the
    // totals.
    const QList<QByteArray> lines = CoverageJsonLines(ledger).split('\n');
    ASSERT_EQ(lines.size(), 3);  // entry, totals, and the empty rest after the last line end
    EXPECT_TRUE(lines[2].isEmpty());
    const QJsonObject entry = QJsonDocument::fromJson(lines[0]).object();
    // Kinds are written in lowercase hyphenated form.
    EXPECT_EQ(entry.value(QStringLiteral("kind")).toString(), QStringLiteral("member-not-tested"));
    EXPECT_EQ(entry.value(QStringLiteral("where")).toString(), QStringLiteral("\\\\h\\s\\a.zip\\m.txt"));
    EXPECT_EQ(entry.value(QStringLiteral("reason")).toString(), QStringLiteral("the member is encrypted"));
    const QJsonObject totals = QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("totals")).toObject();
    // hosts comes from reset(2) and hostsOnline from the single hostOnline call.
    EXPECT_EQ(totals.value(QStringLiteral("hosts")).toInteger(), 2);
    EXPECT_EQ(totals.value(QStringLiteral("hostsOnline")).toInteger(), 1);
    EXPECT_EQ(totals.value(QStringLiteral("notSearched")).toObject().value(QStringLiteral("member-not-tested")).toInteger(), 1);
    // The member kind is not a skipped share, so the totals are partial.
    EXPECT_TRUE(totals.value(QStringLiteral("partial")).toBool());

    // The single object nests everything under "coverage", with the entries array and the totals
    // fields side by side.
    const QJsonObject whole = QJsonDocument::fromJson(CoverageJsonObject(ledger)).object().value(QStringLiteral("coverage")).toObject();
    EXPECT_EQ(whole.value(QStringLiteral("entries")).toArray().size(), 1);
    EXPECT_EQ(whole.value(QStringLiteral("hosts")).toInteger(), 2);
}

// The section comes after the matches' table, only in HTML and only when something was left
// out; its texts are escaped like every other text of the report.
TEST(CoverageTextTest, HtmlReportSectionOnlyWhenSomethingWasLeftOut) {
    CoverageLedger ledger;
    ledger.reset(1);
    ResultRecord record;
    record.name = QStringLiteral("a.txt");
    record.location = QStringLiteral("\\\\h\\s");
    const std::vector<const ResultRecord*> records = {&record};
    QTemporaryDir dir;
    LocalFileSystem fs;
    // Writes the report in the given format and reads it back, decoding the bytes as 16-bit units
    // after skipping the first unit.
    const auto write = [&](qint32 format, const QString& name) {
        ReportInfo info;
        // The coverage is taken at each call, so the later writes see the failure added after the
        // first write.
        info.coverage = ReportCoverageOf(ledger);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteReport(fs, path, format, records, info));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()) + 1, bytes.size() / 2 - 1);
    };
    EXPECT_FALSE(write(kReportHtml, QStringLiteral("complete.htm")).contains(QStringLiteral("Not searched")));

    // "<b>&" in the path checks that the section escapes its texts.
    ledger.notSearched(CoverageKind::FolderNotListed, QStringLiteral("\\\\h\\s\\<b>&"), QStringLiteral("Permission denied"), 13);
    const QString html = write(kReportHtml, QStringLiteral("partial.htm"));
    // The heading is followed directly by the summary line. The ASSERT puts the section after the
    // match's name.
    const qsizetype section = html.indexOf(QStringLiteral("<h3>Not searched</h3><p>Searched 0 hosts"));
    ASSERT_GT(section, html.indexOf(QStringLiteral("a.txt")));
    EXPECT_TRUE(html.mid(section).contains(
        QStringLiteral("<tr><td>\\\\h\\s\\&lt;b&gt;&amp;</td><td>folder not listed</td><td>Permission denied</td></tr>")));
    // The text and CSV reports never get the section, even when the search was partial.
    EXPECT_FALSE(write(kReportText, QStringLiteral("partial.txt")).contains(QStringLiteral("Not searched")));
    EXPECT_FALSE(write(kReportCsv, QStringLiteral("partial.csv")).contains(QStringLiteral("Not searched")));
}

}  // namespace
}  // namespace fendrake
