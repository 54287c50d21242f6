// SPDX-License-Identifier: MIT
#include "results/ReportWriter.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FaultyFileSystem.h"
#include "ReportTestSupport.h"
#include "options/SearchOptions.h"
#include "platform/LocalFileSystem.h"
#include "results/AfterSearch.h"
#include "results/FileTransfer.h"
#include "results/ReportMarkup.h"

namespace fendrake::testing {
namespace {

// Column headers of the text and CSV reports, each ending in CR LF; they follow the preamble and
// come before any row.
const QString kHeaderTab = "Name\tLocation\tSize(KB)\tType\tCreated\tChanged\tAttributes\r\n";
const QString kHeaderCsv = "Name,Location,Size(KB),Type,Created,Changed,Attributes\r\n";
// Start of the HTML results table up to and including its header row; the rows and closing tags
// follow directly.
const QString kHtmlHead =
    "<br><table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"0\"><tr bgcolor=\"#CCCCCC\">"
    "<td>Name</td><td>Location</td><td>Size(KB)</td><td>Type</td><td>Created</td><td>Changed</td>"
    "<td>Attributes</td></tr>";

// Every record gets the same created and changed times, so rows differ only in the fields passed
// here and in the archive attribute, shown as A, unless a test clears it.
ResultRecord Record(const QString& name, const QString& location, quint64 size, const QString& type)
{
    ResultRecord r;
    r.name = name;
    r.location = location;
    r.size = size;
    r.typeName = type;
    r.created = kCreated;
    r.changed = kChanged;
    r.archive = true;
    return r;
}

class ReportWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixed time zone and locale must be set before any report is written, since every
        // date text in the expected bytes depends on them.
        UseFixedClockTexts();
        ASSERT_TRUE(dir_.isValid());
        plain_ = Record("a.txt", "\\\\HOST\\share\\dir", 1536, "Text Document");
        big_ = Record("big.iso", "\\\\HOST\\my share", 5000000000ULL, "Disc Image");
        big_.archive = false;
        big_.hidden = big_.readOnly = true;
        member_ = Record("b.doc", "\\\\HOST\\share\\x.zip", 10, "Document");
        member_.inArchive = true;
        // Name and type hold markup characters and double quotes, to check escaping in HTML and
        // quoting in CSV.
        hostile_ = Record("<img src=x onerror=\"alert(1)\">&.txt", "\\\\HOST\\share", 0, "Text, \"plain\"");
        // The name holds a comma, quotes, CR, LF and a tab, the characters CSV must quote and the
        // text format must replace.
        broken_ = Record("a,\"b\"\r\nc\td.txt", "\\\\HOST\\share", 1, "T");
    }
    // Clears the locale set by UseFixedClockTexts so that later tests do not inherit it.
    void TearDown() override { SetCurrentLocale(nullptr); }

    // Every call writes to the same path, so each report replaces the one before and the returned
    // bytes are only those of this call.
    QByteArray Write(qint32 format, const std::vector<const ResultRecord*>& records)
    {
        const QString path = dir_.filePath("report");
        IoStatus status;
        // EXPECT rather than ASSERT lets the file still be read, so a failure shows both the
        // status message and whatever bytes were left.
        EXPECT_TRUE(WriteReport(fs_, path, format, records, {kEnd, "00:01:05"}, &status)) << status.message().toStdString();
        return ReadAll(path);
    }

    QTemporaryDir dir_;
    LocalFileSystem fs_;
    ResultRecord plain_, big_, member_, hostile_, broken_;
};

// Whole files are compared: UTF-16 after a little-endian byte order mark, CR LF line ends, sizes
// as the stored byte count, and attributes A for archive and HR for hidden plus read-only.
TEST_F(ReportWriterTest, TextAndCsvByteForByte)
{
    const QString preamble = "Sondrel Search Results\r\nGenerated 05.12.2026 13:45:01\r\n";
    const struct {
        qint32 format;
        QString expected;
    } cases[] = {
        {kReportText,
         preamble + kHeaderTab
             + "a.txt\t\\\\HOST\\share\\dir\t1536\tText Document\t05.12.2026 13:37:02\t05.12.2026 13:40:10\tA\r\n"
               "big.iso\t\\\\HOST\\my share\t5000000000\tDisc Image\t05.12.2026 13:37:02\t05.12.2026 13:40:10\tHR\r\n"
               "a,\"b\"  c d.txt\t\\\\HOST\\share\t1\tT\t05.12.2026 13:37:02\t05.12.2026 13:40:10\tA\r\n"},
        {kReportCsv,
         preamble + kHeaderCsv
             + "a.txt,\\\\HOST\\share\\dir,1536,Text Document,05.12.2026 13:37:02,05.12.2026 13:40:10,A\r\n"
               "big.iso,\\\\HOST\\my share,5000000000,Disc Image,05.12.2026 13:37:02,05.12.2026 13:40:10,HR\r\n"
               "\"a,\"\"b\"\"\r\nc\td.txt\",\\\\HOST\\share,1,T,05.12.2026 13:37:02,05.12.2026 13:40:10,A\r\n"},
        // Any index but 1 and 2 writes the text format.
        {7, preamble + kHeaderTab
                + "a.txt\t\\\\HOST\\share\\dir\t1536\tText Document\t05.12.2026 13:37:02\t05.12.2026 13:40:10\tA\r\n"
                  "big.iso\t\\\\HOST\\my share\t5000000000\tDisc Image\t05.12.2026 13:37:02\t05.12.2026 13:40:10\tHR\r\n"
                  "a,\"b\"  c d.txt\t\\\\HOST\\share\t1\tT\t05.12.2026 13:37:02\t05.12.2026 13:40:10\tA\r\n"},
    };
    for (const auto& c : cases) {
        // broken_ shows the two ways of keeping a row on one line: the text form turns its tab, CR
        // and LF each into a space, while CSV quotes the field and doubles its quotes.
        const QByteArray bytes = Write(c.format, {&plain_, &big_, &broken_});
        // On a mismatch the report is decoded from UTF-16 past the two mark bytes, so the message
        // shows readable text.
        EXPECT_EQ(bytes, WithBom(c.expected)) << "format " << c.format << "\n" << QString::fromUtf16(
            reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2).toStdString();
    }
}

// Names are linked from location plus name, percent-encoded in the href and HTML-escaped in the
// text; the member inside an archive gets no link on its name, but its location still links to the
// archive.
TEST_F(ReportWriterTest, HtmlByteForByteWithEscapesAndLinks)
{
    const QString expected =
        "<html><head><title>Search Results. Found 4 items</title></head>\r\n"
        "<body bgcolor=\"#FFFFFF\"><h2>Sondrel Search Results</h2>Generated \r\n05.12.2026 13:45:01\r\n"
        "Search time: 00:01:05"
        + kHtmlHead
        + "<tr bgcolor=\"#EEEEEE\"><td><a href=\"smb://HOST/share/dir/a.txt\">a.txt</a></td>"
          "<td><a href=\"smb://HOST/share/dir\">\\\\HOST\\share\\dir</a></td><td>1536</td><td>Text Document</td>"
          "<td>05.12.2026 13:37:02</td><td>05.12.2026 13:40:10</td><td>A</td></tr>"
          "<tr bgcolor=\"#EEEEEE\"><td><a href=\"smb://HOST/my%20share/big.iso\">big.iso</a></td>"
          "<td><a href=\"smb://HOST/my%20share\">\\\\HOST\\my share</a></td><td>5000000000</td><td>Disc Image</td>"
          "<td>05.12.2026 13:37:02</td><td>05.12.2026 13:40:10</td><td>HR</td></tr>"
          "<tr bgcolor=\"#EEEEEE\"><td>b.doc</td>"
          "<td><a href=\"smb://HOST/share/x.zip\">\\\\HOST\\share\\x.zip</a></td><td>10</td><td>Document</td>"
          "<td>05.12.2026 13:37:02</td><td>05.12.2026 13:40:10</td><td>A</td></tr>"
          "<tr bgcolor=\"#EEEEEE\"><td><a href=\"smb://HOST/share/%3Cimg%20src%3Dx%20onerror%3D%22alert%281%29%22%3E%26.txt\">"
          "&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;.txt</a></td>"
          "<td><a href=\"smb://HOST/share\">\\\\HOST\\share</a></td><td>0</td><td>Text, &quot;plain&quot;</td>"
          "<td>05.12.2026 13:37:02</td><td>05.12.2026 13:40:10</td><td>A</td></tr>"
          "</table></body></html>\r\n";
    // The title counts all four records, including the one inside an archive.
    EXPECT_EQ(Write(kReportHtml, {&plain_, &big_, &member_, &hostile_}), WithBom(expected));
}

TEST_F(ReportWriterTest, EmptyResultsStillGiveACompleteReport)
{
    const QString preamble = "Sondrel Search Results\r\nGenerated 05.12.2026 13:45:01\r\n";
    // With no records each format still writes its preamble and header, and HTML still closes its
    // table and document.
    EXPECT_EQ(Write(kReportText, {}), WithBom(preamble + kHeaderTab));
    EXPECT_EQ(Write(kReportCsv, {}), WithBom(preamble + kHeaderCsv));
    EXPECT_EQ(Write(kReportHtml, {}),
              WithBom("<html><head><title>Search Results. Found 0 items</title></head>\r\n"
                      "<body bgcolor=\"#FFFFFF\"><h2>Sondrel Search Results</h2>Generated \r\n05.12.2026 13:45:01\r\n"
                      "Search time: 00:01:05"
                      + kHtmlHead + "</table></body></html>\r\n"));
}

// Rows are built alone, without preamble or line end; CSV quotes only the fields that need it,
// here the name and type of hostile_, and with the flag set the row holds no tab even with a tab
// as separator.
TEST_F(ReportWriterTest, RowsFollowTheirFormat)
{
    EXPECT_EQ(BuildReportRow(plain_, false, ","),
              "a.txt,\\\\HOST\\share\\dir,1536,Text Document,05.12.2026 13:37:02,05.12.2026 13:40:10,A");
    EXPECT_EQ(BuildReportRow(hostile_, false, ","),
              "\"<img src=x onerror=\"\"alert(1)\"\">&.txt\",\\\\HOST\\share,0,\"Text, \"\"plain\"\"\","
              "05.12.2026 13:37:02,05.12.2026 13:40:10,A");
    EXPECT_FALSE(BuildReportRow(plain_, true, "\t").contains(u'\t'));
}

// Each input goes through all four helpers: HTML escapes &, <, > and the double quote but not the
// apostrophe, CSV quotes and doubles quotes, the text form replaces tab, CR and LF with spaces,
// and only UNC and absolute slash paths get a link.
TEST(ReportMarkupTest, FieldAndLinkForms)
{
    const struct {
        QString in, html, csv, text, url;
    } cases[] = {
        {"plain.txt", "plain.txt", "plain.txt", "plain.txt", ""},
        {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'", "\"a&b<c>\"\"d'\"", "a&b<c>\"d'", ""},
        {"x\ty\r\nz", "x\ty\r\nz", "\"x\ty\r\nz\"", "x y  z", ""},
        {"\\\\HOST\\share\\a b#?.txt", "\\\\HOST\\share\\a b#?.txt", "\\\\HOST\\share\\a b#?.txt",
         "\\\\HOST\\share\\a b#?.txt", "smb://HOST/share/a%20b%23%3F.txt"},
        {"/srv/found/a b%.txt", "/srv/found/a b%.txt", "/srv/found/a b%.txt", "/srv/found/a b%.txt",
         "file:///srv/found/a%20b%25.txt"},
        {"\\\\HOST\\share\\..\\x", "\\\\HOST\\share\\..\\x", "\\\\HOST\\share\\..\\x", "\\\\HOST\\share\\..\\x", ""},
    };
    // ChildUrl percent-encodes the name and adds one slash, none after a base that already ends in
    // one; an empty base, or a name that is empty, a dot entry or holds a separator, gives no URL.
    EXPECT_EQ(ChildUrl("smb://HOST/share", "a b.txt"), "smb://HOST/share/a%20b.txt");
    EXPECT_EQ(ChildUrl("file:///", "a"), "file:///a");
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_EQ(ChildUrl("smb://HOST/share", bad), "") << bad;
    EXPECT_EQ(ChildUrl("", "a"), "");
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlEscaped(c.in), c.html) << c.in.toStdString();
        EXPECT_EQ(CsvField(c.in), c.csv) << c.in.toStdString();
        EXPECT_EQ(TextField(c.in), c.text) << c.in.toStdString();
        // A path with a .. part gets no link at all, and #, ? and % in names are percent-encoded
        // so that they stay part of the path.
        EXPECT_EQ(PathUrl(c.in), c.url) << c.in.toStdString();
    }
}

// The report is written to a temporary file beside the target first, so a failure must leave the
// earlier report and no other file.
TEST_F(ReportWriterTest, FailedWriteLeavesTheEarlierReport)
{
    const QString path = dir_.filePath("20261205_134501.txt");
    ASSERT_TRUE(WriteAll(path, "earlier report"));
    FaultyFileSystem full;
    full.writeLimit = 100;  // the header fits, the rows do not
    // Fifty rows of the same record, far more than the 100 bytes allow.
    std::vector<const ResultRecord*> many(50, &plain_);
    IoStatus status;
    EXPECT_FALSE(WriteReport(full, path, kReportText, many, {kEnd, {}}, &status));
    EXPECT_EQ(status.code(), ENOSPC);
    EXPECT_EQ(ReadAll(path), "earlier report");
    // Only the earlier report is left: no partial temporary file stays next to it.
    EXPECT_EQ(EntriesOf(dir_.path()), QStringList{"20261205_134501.txt"});

    // A missing folder makes the write fail as well, without creating anything.
    EXPECT_FALSE(WriteReport(fs_, dir_.filePath("missing/r.txt"), kReportText, many, {kEnd, {}}, &status));
    EXPECT_EQ(EntriesOf(dir_.path()), QStringList{"20261205_134501.txt"});

    // Unusual permissions on the existing report show whether replacing it keeps them.
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0640), 0);
    EXPECT_TRUE(WriteReport(fs_, path, kReportCsv, many, {kEnd, {}}, &status));
    // The file now starts with the byte order mark, so the CSV report did replace the earlier
    // text.
    EXPECT_TRUE(ReadAll(path).startsWith("\xFF\xFE"));
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced report keeps its permissions";
    EXPECT_EQ(EntriesOf(dir_.path()), QStringList{"20261205_134501.txt"});
}

// The temporary file beside a target must stay within the name limit of 255 bytes too.
TEST_F(ReportWriterTest, LongestTargetNameIsWritten)
{
    // 251 n's plus .txt make 255 ASCII characters, thus 255 bytes, the longest allowed name; the
    // temporary name beside it must not go past that.
    const QString longName = QString(251, u'n') + ".txt";
    IoStatus status;
    EXPECT_TRUE(WriteReport(fs_, dir_.filePath(longName), kReportText, {&plain_}, {kEnd, {}}, &status))
        << status.message().toStdString();
    ASSERT_TRUE(WriteAll(dir_.filePath("src"), "bytes"));
    LocalFileSystem other;  // another file system object: the bytes go through this program
    // Copying into a folder that does not exist yet fails with ENOENT instead of creating the
    // folder.
    status = CopyFileBetween(fs_, dir_.filePath("src"), other, dir_.filePath("copy/" + longName), false);
    EXPECT_EQ(status.code(), ENOENT);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("copy"));
    status = CopyFileBetween(fs_, dir_.filePath("src"), other, dir_.filePath("copy/" + longName), false);
    EXPECT_TRUE(status.ok()) << status.message().toStdString();
    EXPECT_EQ(ReadAll(dir_.filePath("copy/" + longName)), "bytes");
    // Only the target is in the folder afterwards, so no temporary copy is left behind.
    EXPECT_EQ(EntriesOf(dir_.filePath("copy")), QStringList {longName});
}

// The name is the end time in local time as year, month, day, underscore, hour, minute, second,
// with htm, csv or txt; any other format index, such as -3, gives txt.
TEST(AutomaticReportTest, NameByLocalTimeAndFormat)
{
    UseFixedClockTexts();
    EXPECT_EQ(AutomaticReportName(kEnd, kReportHtml), "20261205_134501.htm");
    EXPECT_EQ(AutomaticReportName(kEnd, kReportCsv), "20261205_134501.csv");
    EXPECT_EQ(AutomaticReportName(kEnd, kReportText), "20261205_134501.txt");
    EXPECT_EQ(AutomaticReportName(kEnd, -3), "20261205_134501.txt");
    // One hour east of UTC moves the hour field from 13 to 14, so the name follows the local time
    // zone.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(AutomaticReportName(kEnd, kReportHtml), "20261205_144501.htm");
    UseFixedClockTexts();
    // Restores UTC and then clears the locale, leaving no setting behind for later tests.
    SetCurrentLocale(nullptr);
}

TEST(AutomaticReportTest, SaveAfterSearchWritesAndLogs)
{
    UseFixedClockTexts();
    QTemporaryDir dir;
    LocalFileSystem local;
    const PathFileSystems fileSystems(local, nullptr);
    const ResultRecord record = Record("a.txt", "\\\\HOST\\share", 1, "T");
    // Each case gives whether the search was scheduled, the report folder, the files expected
    // there afterwards, and the log entry, compared by level, text prefix and image.
    const struct {
        bool scheduled;
        QString folder;
        QStringList files;  // in folder afterwards
        LogEntry line;
    } cases[] = {
        {false, dir.path(), {"20261205_134501.csv"},
         {2, "Search results saved in " + dir.filePath("20261205_134501.csv"), 8, 0}},
        {true, dir.path() + "/", {"20261205_134501.csv"},
         {0, "Scheduled search results saved in " + dir.filePath("20261205_134501.csv"), 0x404040, 0}},
        {false, "", {}, {2, "Search results not saved: no folder is set for them", 10, 0}},
        {true, dir.filePath("gone"), {},
         {2, "Search results could not be saved in " + dir.filePath("gone/20261205_134501.csv") + ": ", 10, 0}},
    };
    // A trailing slash on the folder gives the same file path; an empty folder writes nothing and
    // leaves the path empty; a missing folder is not created, and its log line gives the path
    // followed by the error after a colon.
    for (const auto& c : cases) {
        // The folder is emptied and made again so that each case sees only its own file.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        SearchOptions options;
        options.AfterSearchResults = true;
        options.AfterSearchFormat = kReportCsv;
        options.AfterSearchResultsDir = c.folder;
        CollectingSink sink;
        AfterSearchContext context{{&record}, &options, c.scheduled, &sink, &fileSystems, kEnd, "00:00:01", {}};
        const AutomaticReport report = SaveReportAfterSearch(context);
        // wanted is true in every case, even when nothing could be written, since
        // AfterSearchResults is set.
        EXPECT_TRUE(report.wanted);
        EXPECT_EQ(report.written, !c.files.isEmpty());
        EXPECT_EQ(report.path.isEmpty(), c.folder.isEmpty());
        EXPECT_EQ(EntriesOf(dir.path()), c.files) << c.folder.toStdString();
        // Each case posts exactly one log entry, whether the report was written or not.
        ASSERT_EQ(sink.entries.size(), 1u) << c.folder.toStdString();
        const LogEntry& got = sink.entries[0];
        EXPECT_EQ(got.level, c.line.level);
        EXPECT_TRUE(got.text.startsWith(c.line.text)) << got.text.toStdString();
        EXPECT_EQ(got.image, c.line.image);
        // The colour is 0 in every case; only level, text and image tell the outcomes apart.
        EXPECT_EQ(got.colour, 0u);
    }
    // With AfterSearchResults left unset, a folder alone does not ask for a report, and nothing is
    // logged.
    SearchOptions off;
    off.AfterSearchResultsDir = dir.path();
    CollectingSink sink;
    EXPECT_FALSE(SaveReportAfterSearch({{&record}, &off, false, &sink, &fileSystems, kEnd, {}, {}}).wanted);
    EXPECT_TRUE(sink.entries.empty());
    SetCurrentLocale(nullptr);
}

}  // namespace
}  // namespace fendrake::testing
