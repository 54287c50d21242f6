// SPDX-License-Identifier: MIT
#include "options/SearchOptionsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "TestPrinters.h"

namespace fendrake {
namespace {

// Writes UTF-16LE without a byte-order mark, the form the saved-bytes test expects from Save.
QByteArray utf16le(const QString& s)
{
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// The "<unreadable>" marker stands in for a failed open, so a missing file can never compare equal
// to an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The ASSERTs leave only this helper when they fail, not the calling test, so a test that calls it
// keeps running after a write failure.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file of the given lines in the system's own encoding.
QByteArray fileOf(const QString& lines)
{
    // The caller's text must end each line with CRLF itself. Only the section header is added
    // here.
    return utf16le(QStringLiteral("[Search Options]\r\n") + lines);
}

// Every field is set away from its reset value, so a field that is dropped or swapped on a round
// trip changes the comparison.
SearchOptions knownRecord()
{
    SearchOptions o;
    o.FileName = QStringLiteral("Überblick*.doc");
    o.Files = {QStringLiteral("*.doc"), QStringLiteral("Überblick*.doc")};
    o.ContainingText = true;
    o.ContainingStrings = QStringLiteral("quarterly report");
    o.ComputersSearch = false;
    o.ComputersList = {QStringLiteral("ALPHA"), QStringLiteral("BETA")};
    o.IpRanges = {QStringLiteral("3232235777-3232235876"), QStringLiteral("167772161-167772170")};
    o.AdvancedOptions = true;
    // In key order: SearchSubFolders, CaseSensitiveSearch, SearchInZip, OnlyArchives, giving
    // 0,1,1,0 in kKnownText.
    o.SearchFlags = {false, true, true, false};
    o.Attributes = true;
    // In key order: Archive, Compressed, Directory, Hidden, ReadOnly, System, Temporary.
    o.AttributeFlags = {true, false, false, true, false, false, true};
    o.SearchDate = true;
    // In order: DateType, DatePeriod, LastDays, LastMonths, DateFrom, DateTo.
    o.DateCriterion = {1, 2, 30, 6, 1700000000, 1735689600};
    o.Type = true;
    o.FileType = QStringLiteral("(Pictures)");
    o.SearchSize = true;
    // In order: SizeType, Size, SizeMeasure.
    o.SizeCriterion = {1, 500, 2};
    o.AfterSearchResults = true;
    o.AfterSearchFormat = 1;
    o.AfterSearchAction = 2;
    o.AfterSearchResultsDir = QStringLiteral("/home/u/reports");
    o.AfterSearchFilesDir = QStringLiteral("/home/u/found");
    return o;
}

// This is the exact text Save writes for knownRecord. Booleans are written as 1 or 0 and lists are
// joined with commas. Every line, the last one included, ends in CRLF. The key order is fixed and
// differs from the order in which fields are set above: the size keys come before the attribute
// keys, for example.
const char16_t kKnownText[] =
    u"[Search Options]\r\n"
    u"FileName=Überblick*.doc\r\n"
    u"Files=*.doc,Überblick*.doc\r\n"
    u"ContainingText=1\r\n"
    u"ContainingStrings=quarterly report\r\n"
    u"ComputersSearch=0\r\n"
    u"ComputersList=ALPHA,BETA\r\n"
    u"IpRanges=3232235777-3232235876,167772161-167772170\r\n"
    u"AdvancedOptions=1\r\n"
    u"SearchSubFolders=0\r\n"
    u"CaseSensitiveSearch=1\r\n"
    u"SearchInZip=1\r\n"
    u"OnlyArchives=0\r\n"
    u"SearchDate=1\r\n"
    u"DateType=1\r\n"
    u"DatePeriod=2\r\n"
    u"LastDays=30\r\n"
    u"LastMonths=6\r\n"
    u"DateFrom=1700000000\r\n"
    u"DateTo=1735689600\r\n"
    u"SearchSize=1\r\n"
    u"SizeType=1\r\n"
    u"Size=500\r\n"
    u"SizeMeasure=2\r\n"
    u"Attributes=1\r\n"
    u"Archive=1\r\n"
    u"Compressed=0\r\n"
    u"Directory=0\r\n"
    u"Hidden=1\r\n"
    u"ReadOnly=0\r\n"
    u"System=0\r\n"
    u"Temporary=1\r\n"
    u"Type=1\r\n"
    u"FileType=(Pictures)\r\n"
    u"AfterSearchResults=1\r\n"
    u"AfterSearchFormat=1\r\n"
    u"AfterSearchAction=2\r\n"
    u"AfterSearchResultsDir=/home/u/reports\r\n"
    u"AfterSearchFilesDir=/home/u/found\r\n";

TEST(SearchOptionsFile, SavesExactBytesInFixedKeyOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("known.so"));
    ASSERT_TRUE(SearchOptionsFile::Save(knownRecord(), path).ok());

    const QByteArray bytes = fileBytes(path);
    // The comparison is on raw bytes, so the encoding, the key order and the line endings are all
    // checked at once.
    EXPECT_EQ(bytes, utf16le(QString::fromUtf16(kKnownText)));
    // No byte-order mark: the file opens with the bracket of the header.
    EXPECT_EQ(bytes.first(4), QByteArray("[\0S\0", 4));
    // Serialize gives the same bytes that Save writes, which lets the later tests use Serialize
    // and Parse without touching the disk.
    EXPECT_EQ(SearchOptionsFile::Serialize(knownRecord()), bytes);
}

TEST(SearchOptionsFile, RoundTripKeepsEveryField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trip.so"));
    ASSERT_TRUE(SearchOptionsFile::Save(knownRecord(), path).ok());
    SearchOptions loaded;
    // The status starts out holding an error, so the check below proves that a successful Load
    // overwrites it rather than leaving it as it was.
    IoStatus status(EIO, QStringLiteral("stale"));
    ASSERT_TRUE(SearchOptionsFile::Load(loaded, path, &status));
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(loaded, knownRecord());
}

// One time value: what is set in the record, the text expected on the DateFrom and DateTo lines,
// and what Parse gives back.
struct CutCase {
    qint64 written;
    const char* line;
    qint64 read;
};

TEST(SearchOptionsFile, KeepsOnlyLow32BitsOfTimes)
{
    // Only the low 32 bits are written, read as a signed number. For example, 2^31 is written as
    // -2147483648, and 2^32 + 5 is written as 5. Reading then turns any negative text into 0, so
    // only 0 to 2^31 - 1 come back unchanged.
    const CutCase cases[] = {
        {0, "0", 0},
        {1700000000, "1700000000", 1700000000},
        {2147483647, "2147483647", 2147483647},  // 2038-01-19 03:14:07 UTC, the last time kept
        {2147483648, "-2147483648", 0},
        {-1, "-1", 0},
        {-86400, "-86400", 0},
        {(qint64(1) << 32) + 5, "5", 5},
    };
    for (const CutCase& c : cases) {
        SearchOptions o;
        o.DateCriterion.DateFrom = c.written;
        o.DateCriterion.DateTo = c.written;
        const QByteArray bytes = SearchOptionsFile::Serialize(o);
        // Serialize's bytes are taken as UTF-16 code units, two bytes each, so that the key lines
        // can be searched as text.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        // One search covers both lines, which also checks that DateTo directly follows DateFrom.
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nDateFrom=%1\r\nDateTo=%1\r\n").arg(QLatin1String(c.line)))) << c.written;
        const SearchOptions back = SearchOptionsFile::Parse(SearchOptionsFile::Serialize(o));
        EXPECT_EQ(back.DateCriterion.DateFrom, c.read) << c.written;
        EXPECT_EQ(back.DateCriterion.DateTo, c.read) << c.written;
    }
}

TEST(SearchOptionsFile, KeepsSizeModulo2To32)
{
    // Each pair is the written value and the value read back. Only the low 32 bits survive, so
    // 2^40 + 12345 gives 12345. 3000000000 comes back unchanged, so Size is not read as a signed
    // 32-bit number.
    const quint64 cases[][2] = {
        {0, 0},
        {3000000000u, 3000000000u},
        {4294967295u, 4294967295u},
        {quint64(1) << 32, 0},
        {(quint64(1) << 32) + 7, 7},
        {(quint64(1) << 40) + 12345, 12345},
    };
    for (const auto& c : cases) {
        SearchOptions o;
        o.SizeCriterion.Size = c[0];
        EXPECT_EQ(SearchOptionsFile::Parse(SearchOptionsFile::Serialize(o)).SizeCriterion.Size, c[1]) << c[0];
    }
}

TEST(SearchOptionsFile, MissingKeysGiveReadDefaults)
{
    // The read defaults differ from a reset record in ComputersSearch and SizeMeasure.
    SearchOptions expected;
    // A constructed record has ComputersSearch true and SizeMeasure 1; reading a file without
    // these keys gives false and 0.
    expected.ComputersSearch = false;
    expected.SizeCriterion.SizeMeasure = 0;
    expected.SearchFlags.SearchSubFolders = true;
    EXPECT_EQ(SearchOptionsFile::Parse(fileOf(QString())), expected);
    // No bytes at all, and a file whose only section has another name, both read the same as a
    // section with no keys.
    EXPECT_EQ(SearchOptionsFile::Parse(QByteArray()), expected);
    EXPECT_EQ(SearchOptionsFile::Parse(utf16le(QStringLiteral("[Other]\r\nComputersSearch=1\r\n"))), expected);
}

// Load replaces every field, even Files and the two folders, which Reset keeps. A partial file
// therefore clears them and applies the read defaults.
TEST(SearchOptionsFile, LoadOverwritesEveryFieldIncludingKeptOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("partial.so"));
    writeBytes(path, fileOf(QStringLiteral("FileName=new\r\n")));
    SearchOptions o = knownRecord();
    ASSERT_TRUE(SearchOptionsFile::Load(o, path));
    EXPECT_EQ(o.FileName, QStringLiteral("new"));
    EXPECT_TRUE(o.Files.isEmpty());
    EXPECT_TRUE(o.AfterSearchResultsDir.isEmpty());
    EXPECT_TRUE(o.AfterSearchFilesDir.isEmpty());
    EXPECT_FALSE(o.ComputersSearch);
    EXPECT_EQ(o.SizeCriterion.SizeMeasure, 0u);
}

struct ListCase {
    const char* value;
    QStringList items;
};

TEST(SearchOptionsFile, SplitsListsUpToFirstEmptyItem)
{
    // Splitting stops at the first empty item: "a,,b" gives only "a", ",a" gives nothing, and a
    // trailing comma adds no empty item.
    const ListCase cases[] = {
        {"a,b", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a,,b", {QStringLiteral("a")}},
        {",a", {}},
        {"a,", {QStringLiteral("a")}},
        {"a,b,,", {QStringLiteral("a"), QStringLiteral("b")}},
        {",", {}},
        {"", {}},
        {"a , b", {QStringLiteral("a "), QStringLiteral(" b")}},  // items are not trimmed
    };
    for (const ListCase& c : cases) {
        // The same value goes under all three list keys, so one row checks that all three follow
        // the same splitting rule.
        const SearchOptions o = SearchOptionsFile::Parse(fileOf(QStringLiteral("Files=%1\r\nComputersList=%1\r\nIpRanges=%1\r\n").arg(QLatin1String(c.value))));
        EXPECT_EQ(o.Files, c.items) << c.value;
        EXPECT_EQ(o.ComputersList, c.items) << c.value;
        EXPECT_EQ(o.IpRanges, c.items) << c.value;
    }
}

TEST(SearchOptionsFile, EmptyOrCommaItemsDoNotSurvive)
{
    const struct {
        QStringList saved;
        QStringList loaded;
    } cases[] = {
        {{QString(), QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("a"), QStringLiteral("b")}},
        {{QStringLiteral("a"), QString(), QStringLiteral("b")}, {QStringLiteral("a")}},
        {{QStringLiteral("a,b")}, {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const auto& c : cases) {
        SearchOptions o;
        o.Files = c.saved;
        EXPECT_EQ(SearchOptionsFile::Parse(SearchOptionsFile::Serialize(o)).Files, c.loaded);
    }
}

TEST(SearchOptionsFile, CutsValuesAt8191Characters)
{
    QStringList hosts;
    for (int i = 1; i <= 1000; ++i)
        hosts << QStringLiteral("HOST%1").arg(i, 4, 10, QLatin1Char('0'));  // 9 characters with the comma
    SearchOptions o;
    o.FileName = QString(9000, u'n');
    // Exactly 8191 characters survive intact, so the limit counts the 8191st character as kept.
    o.ContainingStrings = QString(8191, u'c');
    o.ComputersList = hosts;
    const SearchOptions back = SearchOptionsFile::Parse(SearchOptionsFile::Serialize(o));
    EXPECT_EQ(back.FileName, QString(8191, u'n'));
    EXPECT_EQ(back.ContainingStrings, o.ContainingStrings);
    // 910 whole names fill 8190 characters; the 8191st is the first letter of the next one.
    ASSERT_EQ(back.ComputersList.size(), 911);
    EXPECT_EQ(back.ComputersList.mid(0, 910), hosts.mid(0, 910));
    // The cut leaves a fragment, and the fragment still counts as a list item.
    EXPECT_EQ(back.ComputersList.last(), QStringLiteral("H"));
}

TEST(SearchOptionsFile, ReadsIntegersAsTheProfileFunctionsDo)
{
    // Traces: -1 reads as 0, and 7 counts as true. "12 months" stops at the blank and gives 12.
    // The quoted "99" is unquoted first. "x" gives 0, and so does an empty value.
    const SearchOptions o = SearchOptionsFile::Parse(fileOf(QStringLiteral(
        "SearchSubFolders=-1\r\nContainingText=7\r\nLastDays=4294967295\r\nLastMonths=12 months\r\n"
        "DateFrom=4294967295\r\nDateTo=\"99\"\r\nSizeMeasure=x\r\nSize=3000000000\r\nAdvancedOptions=\r\n")));
    EXPECT_FALSE(o.SearchFlags.SearchSubFolders);  // a negative number reads as 0
    EXPECT_TRUE(o.ContainingText);                 // any non-zero number is true
    EXPECT_EQ(o.DateCriterion.LastDays, -1);       // stored as read, not validated
    EXPECT_EQ(o.DateCriterion.LastMonths, 12);
    // Unlike LastDays, DateFrom keeps the full unsigned 32-bit value it reads.
    EXPECT_EQ(o.DateCriterion.DateFrom, 4294967295);
    EXPECT_EQ(o.DateCriterion.DateTo, 99);
    EXPECT_EQ(o.SizeCriterion.SizeMeasure, 0u);
    EXPECT_EQ(o.SizeCriterion.Size, 3000000000u);
    EXPECT_FALSE(o.AdvancedOptions);
    // Present but empty is not missing: it reads as 0 rather than the default 1.
    EXPECT_FALSE(SearchOptionsFile::Parse(fileOf(QStringLiteral("SearchSubFolders=\r\n"))).SearchFlags.SearchSubFolders);
}

TEST(SearchOptionsFile, ReadsFilesWithByteOrderMarkOrInUtf8)
{
    const QString text = QString::fromUtf16(kKnownText);
    // A UTF-16LE file with a mark, and UTF-8 with and without a mark. Plain UTF-16LE is already
    // covered by the round-trip test.
    const QByteArray inputs[] = {
        QByteArray("\xFF\xFE", 2) + utf16le(text),
        text.toUtf8(),
        QByteArray("\xEF\xBB\xBF") + text.toUtf8(),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("encoded.so"));
    for (const QByteArray& bytes : inputs) {
        writeBytes(path, bytes);
        SearchOptions o;
        ASSERT_TRUE(SearchOptionsFile::Load(o, path));
        // The first three bytes, in hex, show which input failed.
        EXPECT_EQ(o, knownRecord()) << bytes.first(3).toHex().toStdString();
    }
}

// CR and LF in a value are each written as one blank, so "\r\n" becomes two blanks and
// "FileType=forged" stays inside ContainingStrings. A value is cut at a NUL, so FileName loses
// everything from the NUL on, including the "Type=1" line.
TEST(SearchOptionsFile, LineBreaksInValuesCannotForgeKeys)
{
    SearchOptions o;
    o.ContainingStrings = QStringLiteral("a\r\nFileType=forged\nb");
    o.FileType = QStringLiteral("(Music)");
    o.FileName = QStringLiteral("x") + QChar(0) + QStringLiteral("\r\nType=1");
    const SearchOptions back = SearchOptionsFile::Parse(SearchOptionsFile::Serialize(o));
    EXPECT_EQ(back.FileType, QStringLiteral("(Music)"));
    EXPECT_EQ(back.ContainingStrings, QStringLiteral("a  FileType=forged b"));
    EXPECT_EQ(back.FileName, QStringLiteral("x"));
    EXPECT_FALSE(back.Type);
}

TEST(SearchOptionsFile, LoadRefusesWhatIsNoReadableFile)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.so"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the file with resize makes it one byte over kMaxFileBytes without writing any
        // data.
        ASSERT_TRUE(f.resize(SearchOptionsFile::kMaxFileBytes + 1));
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo.so"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);  // opening it must not wait for a writer
    const struct {
        QString path;
        int code;
        QString message;
    } cases[] = {
        {fifo, ENOENT, fifo + QStringLiteral(" was not found.")},
        {dir.filePath(QStringLiteral("missing.so")), ENOENT, dir.filePath(QStringLiteral("missing.so")) + QStringLiteral(" was not found.")},
        {dir.path(), ENOENT, dir.path() + QStringLiteral(" was not found.")},
        {big, EFBIG, big + QStringLiteral(" is too large to be a search options file.")},
    };
    for (const auto& c : cases) {
        SearchOptions o = knownRecord();
        IoStatus status;
        EXPECT_FALSE(SearchOptionsFile::Load(o, c.path, &status)) << c.path.toStdString();
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(status.message(), c.message);
        // When Load fails, the record is left exactly as it was, while a successful Load
        // overwrites every field.
        EXPECT_EQ(o, knownRecord());
    }
}

// DefaultPath is resolved against the working directory at the time of the call.
TEST(SearchOptionsFile, DefaultPathFollowsWorkingDirectory)
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString path = SearchOptionsFile::DefaultPath();
    // The working directory is restored before any check, so later tests in this process run where
    // they started.
    QDir::setCurrent(before);
    // Canonical paths are compared, because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("default.so"));
}

}  // namespace
}  // namespace fendrake
