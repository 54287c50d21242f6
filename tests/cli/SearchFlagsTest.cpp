// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "cli/CliArguments.h"
#include "cli/OptionsText.h"
#include "cli/PasswordInput.h"
#include "cli/SearchCommand.h"
#include "cli/SearchFlags.h"
#include "options/SearchOptionsFile.h"

namespace fendrake {
namespace {

// Arguments split at blanks; "_" stands for a blank inside one argument.
QStringList Args(const char* text) {
    // SkipEmptyParts lets double blanks or an empty text such as "" give no empty arguments.
    QStringList args = QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Because the replacement runs after the split, no test line can carry a literal underscore.
    for (QString& a : args) a.replace(QLatin1Char('_'), QLatin1Char(' '));
    return args;
}

std::optional<CliArguments> Parse(const char* text, QString* error) { return CliArguments::Parse(Args(text), error); }

// The record a search command line builds on the reset record (no file).
SearchOptions Built(const char* text) {
    QString error;
    const auto args = Parse(text, &error);
    // EXPECT rather than ASSERT lets the caller go on. On a parse failure it gets the reset
    // record, so its own comparison fails too and names the case.
    EXPECT_TRUE(args.has_value()) << error.toStdString();
    SearchOptions options;
    if (args) {
        // The record is filled in place, starting from a default-constructed SearchOptions because
        // no options file is given.
        EXPECT_TRUE(BuildCliSearchOptions(*args, options, &error)) << error.toStdString();
    }
    return options;
}

// Gives the seconds of midnight UTC for a date. Day(1970, 1, 1) is 0.
qint64 Day(int y, int m, int d) { return QDate(y, m, d).startOfDay(Qt::UTC).toSecsSinceEpoch(); }

// Each case's lambda lists only the fields its flags change relative to the "--computers pc1"
// record. Comparing whole records then catches any other field a flag touches by mistake.
TEST(SearchFlagsTest, EveryFlagSetsItsFieldsAndNothingElse) {
    const struct {
        const char* args;
        std::function<void(SearchOptions&)> expect;  // changes from the record of "--computers pc1"
    } cases[] = {
        {"", [](SearchOptions&) {}},
        {"--computers pc2,\\\\pc3", [](SearchOptions& o) { o.ComputersList = {"pc1", "pc2", "pc3"}; }},
        {"--name *.txt", [](SearchOptions& o) { o.FileName = "*.txt"; }},
        {"--name *.txt --name=a?.doc", [](SearchOptions& o) { o.FileName = "*.txt/a?.doc"; }},
        {"--name *.txt/*.doc", [](SearchOptions& o) { o.FileName = "*.txt/*.doc"; }},
        {"--text two_words", [](SearchOptions& o) { o.ContainingText = true; o.ContainingStrings = "two words"; }},
        {"--case-sensitive", [](SearchOptions& o) { o.AdvancedOptions = true; o.SearchFlags.CaseSensitiveSearch = true; }},
        {"--no-subfolders", [](SearchOptions& o) { o.AdvancedOptions = true; o.SearchFlags.SearchSubFolders = false; }},
        {"--in-zip", [](SearchOptions& o) { o.AdvancedOptions = true; o.SearchFlags.SearchInZip = true; }},
        {"--only-archives",
         [](SearchOptions& o) { o.AdvancedOptions = true; o.SearchFlags.SearchInZip = o.SearchFlags.OnlyArchives = true; }},
        {"--last-days 7", [](SearchOptions& o) { o.SearchDate = true; o.DateCriterion.LastDays = 7; }},
        {"--changed --last-days=0",
         [](SearchOptions& o) { o.SearchDate = true; o.DateCriterion.DateType = 1; }},
        {"--opened --last-months 120",
         [](SearchOptions& o) { o.SearchDate = true; o.DateCriterion.DateType = 2; o.DateCriterion.DatePeriod = 1; o.DateCriterion.LastMonths = 120; }},
        {"--created --between 2024-01-31 2024-02-29",
         [](SearchOptions& o) {
             o.SearchDate = true;
             o.DateCriterion.DatePeriod = 2;
             // 2024-02-29 is accepted because 2024 is a leap year.
             o.DateCriterion.DateFrom = Day(2024, 1, 31);
             o.DateCriterion.DateTo = Day(2024, 2, 29);
         }},
        {"--between=1970-01-01,2038-01-19",
         [](SearchOptions& o) {
             o.SearchDate = true;
             o.DateCriterion.DatePeriod = 2;
             // DateFrom stays at its reset value because Day(1970, 1, 1) is 0. This form also
             // shows that "=" with a comma can join the two dates.
             o.DateCriterion.DateTo = Day(2038, 1, 19);
         }},
        {"--min-size 10MB", [](SearchOptions& o) { o.SearchSize = true; o.SizeCriterion = {0, 10, 2}; }},
        {"--max-size 500kb", [](SearchOptions& o) { o.SearchSize = true; o.SizeCriterion = {1, 500, 1}; }},
        {"--min-size 4294967295", [](SearchOptions& o) { o.SearchSize = true; o.SizeCriterion = {0, 4294967295u, 0}; }},
        {"--attr AHRSCDT",
         [](SearchOptions& o) { o.Attributes = true; o.AttributeFlags = {true, true, true, true, true, true, true}; }},
        {"--attr hs", [](SearchOptions& o) { o.Attributes = true; o.AttributeFlags.Hidden = o.AttributeFlags.System = true; }},
        {"--type (Pictures)", [](SearchOptions& o) { o.Type = true; o.FileType = "(Pictures)"; }},
        {"--type pictures", [](SearchOptions& o) { o.Type = true; o.FileType = "(Pictures)"; }},
        {"--report txt:/r", [](SearchOptions& o) { o.AfterSearchResults = true; o.AfterSearchResultsDir = "/r"; }},
        {"--report CSV:/r_s", [](SearchOptions& o) { o.AfterSearchResults = true; o.AfterSearchFormat = 1; o.AfterSearchResultsDir = "/r s"; }},
        {"--report=html:C:x", [](SearchOptions& o) { o.AfterSearchResults = true; o.AfterSearchFormat = 2; o.AfterSearchResultsDir = "C:x"; }},
        {"--copy-to /c", [](SearchOptions& o) { o.AfterSearchAction = 1; o.AfterSearchFilesDir = "/c"; }},
        {"--move-to /m", [](SearchOptions& o) { o.AfterSearchAction = 2; o.AfterSearchFilesDir = "/m"; }},
        {"--delete-found --yes", [](SearchOptions& o) { o.AfterSearchAction = 3; }},
        {"--threads 1 --stop-after 5 --wins 10.0.0.1 --user alice --save x.so", [](SearchOptions&) {}},  // not in the record
    };
    // The reset record searches every name ("*"), so the cases that set no --name compare against
    // that mask.
    const SearchOptions base = Built("search --computers pc1");
    EXPECT_EQ(base.FileName, QStringLiteral("*"));
    EXPECT_EQ(base.ComputersList, QStringList{QStringLiteral("pc1")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        SearchOptions expected = base;
        c.expect(expected);
        // An empty case adds only a trailing blank, which Args drops.
        const QString line = QStringLiteral("search --computers pc1 ") + QString::fromUtf8(c.args);
        // This relies on SearchOptions equality covering every field, including the nested
        // criteria.
        EXPECT_EQ(Built(line.toUtf8().constData()), expected);
    }
}

TEST(SearchFlagsTest, RangesAndNetworksUnderTheRangeRules) {
    const struct {
        const char* args;
        QStringList stored;
    } cases[] = {
        {"--range 192.168.1.5-192.168.1.5", {"3232235781-3232235781"}},
        {"--range 10.0.0.254_-_10.0.1.1", {"167772414-167772417"}},
        {"--range 192.168.1.7/32", {"3232235783-3232235783"}},
        {"--range 192.168.1.77/24", {"3232235776-3232236031"}},  // host bits name their network
        {"--range 10.0.0.0/16", {"167772160-167837695"}},
        {"--range 10.0.0.0/31 --range 10.0.0.0-10.0.0.1", {"167772160-167772161"}},  // the same range once
        {"--range 10.0.0.0/17 --range=10.1.0.0/17", {"167772160-167804927", "167837696-167870463"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const SearchOptions o = Built((QStringLiteral("search ") + QString::fromUtf8(c.args)).toUtf8().constData());
        // Giving --range turns the search over to IP ranges, so ComputersSearch is off.
        EXPECT_FALSE(o.ComputersSearch);
        EXPECT_EQ(o.IpRanges, c.stored);
    }
}

// These lines are refused already by CliArguments::Parse. Each error must name the flag and what
// it accepts, and must stay on one line.
TEST(SearchFlagsTest, BadValuesNameTheFlagAndTheAcceptedForms) {
    const struct {
        const char* args;
        const char* messagePart;
    } cases[] = {
        {"search", "--computers NAME,... or --range"},
        {"search a.so b.so", "at most one search options file"},
        {"schedule --name x", "go with the command search"},
        {"--computers pc1 show a.so", "go with the command search"},
        {"search --computers", "--computers needs computer names"},
        {"search --computers pc1,,pc2", "--computers needs computer names"},
        {"search --range 10.0.0.0/15", "covers 131072 addresses; a search covers at most 65536"},
        {"search --range 0.0.0.0/0", "covers 4294967296 addresses"},
        {"search --range 10.0.0.0/33", "is not a network; use A.B.C.D-E.F.G.H or A.B.C.D/NN"},
        {"search --range 10.0.0.0/", "is not a network"},
        {"search --range x/24", "is not a network"},
        {"search --range 10.0.0.9-10.0.0.1", "is reversed"},
        {"search --range 10.0.0.1", "is not a range; use A.B.C.D-E.F.G.H or A.B.C.D/NN"},
        {"search --range 10.0.0.1-", "is not a range"},
        {"search --range -10.0.0.1", "is not a range"},
        {"search --range 10.0.0.0/16 --range 10.1.0.0/32", "cover more than 65536 addresses"},
        {"search --computers a --range 10.0.0.1/32", "either computers or IP ranges"},
        {"search --computers a --name", "--name needs file name masks"},
        {"search --computers a --name *.txt//x", "--name needs file name masks"},
        {"search --computers a --text=", "--text needs the text"},
        {"search --computers a --changed", "need a period"},
        {"search --computers a --changed --opened --last-days 1", "give one of --created, --changed and --opened"},
        {"search --computers a --last-days 367", "--last-days needs a whole number from 0 to 366"},
        {"search --computers a --last-days -1", "--last-days needs a whole number from 0 to 366"},
        {"search --computers a --last-days x", "--last-days needs a whole number"},
        {"search --computers a --last-months 121", "--last-months needs a whole number from 0 to 120"},
        {"search --computers a --last-days 1 --last-months 1", "give one of --last-days, --last-months and --between"},
        {"search --computers a --between 2024-01-01", "--between needs two dates YYYY-MM-DD"},
        {"search --computers a --between 2024-02-30 2024-03-01", "--between needs two dates"},
        {"search --computers a --between 1969-12-31 2024-03-01", "--between needs two dates"},
        {"search --computers a --between 2024-03-02 2024-03-01", "give the earlier date first"},
        {"search --computers a --min-size 1.5MB", "--min-size needs a size: a whole number with B, KB or MB"},
        {"search --computers a --min-size 10GB", "--min-size needs a size"},
        {"search --computers a --max-size 4294967296", "--max-size needs a size"},
        {"search --computers a --min-size 1 --max-size 2", "a search has one size bound"},
        {"search --computers a --attr", "--attr needs attribute letters from AHRSCDT"},
        {"search --computers a --attr AX", "--attr needs attribute letters from AHRSCDT"},
        {"search --computers a --type=", "--type needs a file type group"},
        {"search --computers a --report pdf:/r", "--report needs txt, csv or html and a folder"},
        {"search --computers a --report html:", "--report needs txt, csv or html"},
        {"search --computers a --copy-to", "--copy-to needs a folder"},
        {"search --computers a --copy-to /a --move-to /b", "give one of --copy-to, --move-to and --delete-found"},
        {"search --computers a --move-to /b --delete-found --yes", "give one of --copy-to, --move-to and --delete-found"},
        {"search --computers a --delete-found", "add --yes to confirm"},
        {"search --computers a --threads 0", "--threads needs a whole number from 1 to 100"},
        {"search --computers a --threads 101", "--threads needs a whole number from 1 to 100"},
        {"search --computers a --stop-after 0", "--stop-after needs a whole number from 1"},
        {"search --computers a --wins", "--wins needs the IPv4 address of the WINS server"},
        {"search --computers a --wins wins.example", "--wins needs the IPv4 address of the WINS server"},
        {"search --computers a --wins 10.0.0.300", "--wins needs the IPv4 address of the WINS server"},
        {"search --computers a --user", "--user needs an account"},
        {"search --computers a --user DOM\\", "--user needs an account"},
        {"search --computers a --password secret", "--password is not accepted"},
        {"search --computers a --password=secret", "--password is not accepted"},
        {"search --computers a --password-file /p", "--password-file needs --user NAME"},
        {"search --computers a --save", "--save needs the path"},
        {"search --computers a --colour", "unknown option --colour"},
    };
    // Size checks: /15 covers 2^17 = 131072 addresses and /0 covers 2^32. The limit applies to the
    // sum, so a /16 plus a /32 gives 65537 and is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        QString error;
        EXPECT_FALSE(Parse(c.args, &error).has_value());
        // Only a part of each message is checked, so the wording around it can change without
        // breaking these cases.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.messagePart))) << error.toStdString();
        // A refusal is one line.
        EXPECT_FALSE(error.contains(QLatin1Char('\n')));
    }
}

// These lines parse, but building fails. "--report html" without a folder can be valid when an
// options file supplies one, and a type group name can only be checked when the record is built.
TEST(SearchFlagsTest, RefusalsThatNeedTheRecord) {
    const struct {
        const char* args;
        const char* messagePart;
    } cases[] = {
        {"search --computers a --report html", "--report needs a folder"},
        {"search --computers a --type NoSuchGroup", "no file type group \"NoSuchGroup\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        QString error;
        const auto args = Parse(c.args, &error);
        ASSERT_TRUE(args.has_value()) << error.toStdString();
        SearchOptions options;
        // The builder gets a fresh record here, so there is no file folder to fall back on and
        // "html" alone is refused.
        EXPECT_FALSE(BuildCliSearchOptions(*args, options, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.messagePart))) << error.toStdString();
    }
}

// --threads, --stop-after and --wins go into PerformanceSettings only. The earlier case list shows
// they leave SearchOptions unchanged.
TEST(SearchFlagsTest, RunFlagsChangeThisRunsSettingsOnly) {
    QString error;
    const auto args = Parse("search --computers a --threads 3 --stop-after 40 --wins 10.1.0.2", &error);
    ASSERT_TRUE(args.has_value());
    PerformanceSettings performance;
    ApplyRunFlags(args->search, performance);
    EXPECT_EQ(performance.MaxThreads, 3);
    EXPECT_EQ(performance.WinsServer, QStringLiteral("10.1.0.2"));
    // Giving --stop-after also switches StopIf on, so the count takes effect.
    EXPECT_TRUE(performance.StopIf);
    EXPECT_EQ(performance.StopCount, 40);
}

// Each test gets its own temporary folder, which is removed with the fixture, and path() names
// files inside it.
class SearchFlagsFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

// The file gives the search; each flag replaces what it names, and a criterion a flag switches
// on starts from its reset values instead of the values the file kept while it was off.
TEST_F(SearchFlagsFileTest, FlagsWinOverTheFileAndLeaveTheRestAlone) {
    SearchOptions file;
    file.FileName = QStringLiteral("*.doc");
    file.ComputersList = {QStringLiteral("pc1")};
    file.IpRanges = {QStringLiteral("257-276")};
    file.ContainingText = true;
    file.ContainingStrings = QStringLiteral("old");
    file.AdvancedOptions = false;
    // Advanced is off in the file, so this hidden "no subfolders" value must not come back when
    // --in-zip switches Advanced on.
    file.SearchFlags.SearchSubFolders = false;  // kept while Advanced is off
    file.SearchFlags.CaseSensitiveSearch = true;
    file.SearchDate = false;
    // Read from the other cases, these values are DateType 2, DatePeriod 1, LastDays 9 and
    // LastMonths 3.
    file.DateCriterion = {2, 1, 9, 3, 0, 0};
    file.SearchSize = true;
    // This size bound is a max of 5 MB. No flag below touches it, so the file's value passes
    // through unchanged.
    file.SizeCriterion = {1, 5, 2};
    file.AfterSearchResults = true;
    file.AfterSearchFormat = 1;
    file.AfterSearchResultsDir = QStringLiteral("/reports");
    file.AfterSearchAction = 1;
    file.AfterSearchFilesDir = QStringLiteral("/copies");
    // Saving must succeed before the file can be read back as the base record of the command line.
    ASSERT_TRUE(SearchOptionsFile::Save(file, path("f.so")).ok());

    const QString line = QStringLiteral("search %1 --range 10.0.0.1-10.0.0.3 --text new --in-zip --last-days 2 "
                                        "--report html --move-to /moved")
                             .arg(path("f.so"));
    QString error;
    const auto args = CliArguments::Parse(line.split(QLatin1Char(' ')), &error);
    ASSERT_TRUE(args.has_value()) << error.toStdString();
    SearchOptions built;
    // The options file gives the starting record; the flags on the line then overwrite it.
    ASSERT_TRUE(BuildCliSearchOptions(*args, built, &error)) << error.toStdString();

    SearchOptions expected = file;
    expected.ComputersSearch = false;
    expected.IpRanges = {QStringLiteral("167772161-167772163")};
    // ContainingText was already on in the file, so only the string changes.
    expected.ContainingStrings = QStringLiteral("new");
    expected.AdvancedOptions = true;
    // Switching Advanced on starts every search flag from its reset value, so the file's
    // case-sensitive setting is dropped too. Only --in-zip is then set.
    expected.SearchFlags = {true, false, true, false};  // not the file's hidden "no subfolders"
    expected.SearchDate = true;
    // Date was off in the file, so --last-days 2 starts from the reset criterion, and the file's
    // DateType 2 and LastDays 9 are gone.
    expected.DateCriterion = {0, 0, 2, 0, 0, 0};
    expected.AfterSearchFormat = 2;  // the file's folder stays
    // --move-to overrides the file's copy action (1 becomes 2) together with its folder.
    expected.AfterSearchAction = 2;
    expected.AfterSearchFilesDir = QStringLiteral("/moved");
    EXPECT_EQ(built, expected);

    // A criterion already on keeps its other values: only the date type changes.
    SearchOptions dated = file;
    // The same file with the date criterion switched on, to show that flags then change only what
    // they name.
    dated.SearchDate = true;
    ASSERT_TRUE(SearchOptionsFile::Save(dated, path("d.so")).ok());
    const auto onlyType = CliArguments::Parse(
        {QStringLiteral("search"), path("d.so"), QStringLiteral("--changed"), QStringLiteral("--last-months"), QStringLiteral("3")},
        &error);
    ASSERT_TRUE(onlyType.has_value());
    SearchOptions rebuilt;
    ASSERT_TRUE(BuildCliSearchOptions(*onlyType, rebuilt, &error));
    // Only DateType (2 to 1), DatePeriod (to 1, months) and LastMonths (3) change, while LastDays
    // 9 from the file stays.
    EXPECT_EQ(rebuilt.DateCriterion, (DateCriterion{1, 1, 9, 3, 0, 0}));
}

// What --save writes is what the desktop program's loader reads back; and the flags that
// "show" prints for a file state the same search again.
TEST_F(SearchFlagsFileTest, SavedRecordLoadsBackEqualAndShowRoundTrips) {
    // These lines cover limits that must survive both round trips: 4294967295KB, --last-months 0,
    // --last-days 366, a non-ASCII text with a blank, two ranges and each after-search action.
    const char* lines[] = {
        "search --computers pc1,pc2 --name *.txt/*.doc --text Grüße_x --case-sensitive --no-subfolders --only-archives "
        "--changed --between 2001-02-03 2037-12-31 --max-size 4294967295KB --attr ARD --type (Music) "
        "--report csv:/r_x --move-to /m",
        "search --range 192.168.0.0/16 --name a?.* --opened --last-months 0 --min-size 0 --delete-found --yes",
        "search --range 10.0.0.1-10.0.0.2 --range 10.0.0.9/32 --in-zip --created --last-days 366 --copy-to /c",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        QString error;
        auto args = Parse(line, &error);
        ASSERT_TRUE(args.has_value()) << error.toStdString();
        // saveFile is set after parsing so the record is written inside the temporary folder
        // rather than to a path on the line.
        args->search.saveFile = path("saved.so");
        SearchOptions built;
        ASSERT_TRUE(BuildCliSearchOptions(*args, built, &error)) << error.toStdString();
        ASSERT_TRUE(SearchOptionsFile::Save(built, args->search.saveFile).ok());
        SearchOptions loaded;
        ASSERT_TRUE(SearchOptionsFile::Load(loaded, args->search.saveFile));
        // Saving and then loading must give back every field unchanged.
        EXPECT_EQ(loaded, built);

        QStringList again = {QStringLiteral("search")};
        // Printing the loaded record as flags and parsing them again must rebuild the same record.
        // That way "show" output can be pasted back as a command line.
        again << SearchOptionsAsFlags(loaded);
        const auto reparsed = CliArguments::Parse(again, &error);
        ASSERT_TRUE(reparsed.has_value()) << error.toStdString() << " in " << again.join(QLatin1Char(' ')).toStdString();
        SearchOptions fromShown;
        ASSERT_TRUE(BuildCliSearchOptions(*reparsed, fromShown, &error)) << error.toStdString();
        EXPECT_EQ(fromShown, built);
        // The description holds the same flags, shell-quoted, after its "As flags:" label. mid(1)
        // drops the leading "search" word.
        EXPECT_TRUE(DescribeSearchOptions(loaded).contains(QStringLiteral("As flags:     ") + ShellQuoted(again.mid(1))));
    }
}

TEST(SearchFlagsTest, ShellQuotingKeepsEveryArgumentWhole) {
    EXPECT_EQ(ShellQuoted({QStringLiteral("--name"), QStringLiteral("*.txt"), QStringLiteral("a b"),
                           QStringLiteral("it's"), QStringLiteral("10.0.0.0/24"), QStringLiteral("OFFICE\\alice")}),
              QStringLiteral("--name '*.txt' 'a b' 'it'\\''s' 10.0.0.0/24 'OFFICE\\alice'"));
}

// Only the first line counts, and its LF or CRLF ending is dropped. Blanks are kept, the bytes are
// read as UTF-8, and both "" and "\n" give an empty password.
TEST(SearchFlagsTest, PasswordFileGivesItsFirstLineWithoutTheLineEnd) {
    const struct {
        QByteArray bytes;
        QString password;
    } cases[] = {
        {"pw", "pw"},
        {"pw\n", "pw"},
        {"pw\r\nsecond line\n", "pw"},
        {" with blanks \n", " with blanks "},
        {"Grüße\n", QStringLiteral("Grüße")},
        {"\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(PasswordFromFileBytes(c.bytes), c.password);
    }
}

}  // namespace
}  // namespace fendrake
