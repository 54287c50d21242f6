// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engine/FileCriteria.h"
#include "filetypes/FileTypeCatalogue.h"

namespace fendrake {
namespace {

constexpr qint64 kDay = 86400;
// Being an hour into the day shows that "today" starts at the day's beginning, not 24 hours back.
constexpr qint64 kNow = 20000 * kDay + 3600;  // one hour into day 20000

QStringList maskTexts(const FileCriteria& c) {
    QStringList out;
    for (const WildcardMask& m : c.masks())
        out.append(m.text());
    return out;
}

FileCriteria::ExtensionLookup catalogue() {
    // Knows only "(Pictures)", in any case, as jpg and png. Every other name gives nullopt, as an
    // unknown group would.
    return [](const QString& name) -> std::optional<QStringList> {
        if (name.compare(QLatin1String("(Pictures)"), Qt::CaseInsensitive) == 0)
            return QStringList{"jpg", "png"};
        return std::nullopt;
    };
}

FileInfo entry(const QString& name, qint64 size = 0, quint32 attributes = 0) {
    FileInfo e;
    e.name = name;
    e.fullPath = "/x/" + name;
    e.size = size;
    e.attributes = attributes;
    // All stamps are kNow, so a "last 0 days" bound passes unless a test moves one.
    e.created = e.modified = e.accessed = kNow;
    return e;
}

bool matches(FileCriteria& c, const FileInfo& e, bool inArchive = false) {
    // No scanner and an empty reader, with kNow as the current time.
    return c.FileMatches(e, inArchive, nullptr, {}, kNow);
}

// The cases show the rule: the name is cut at each "/" and empty parts are dropped. The parts come
// out last first, and a part with neither a wildcard nor a dot is wrapped in "*". So
// "*.doc/budget" gives "*budget*" and then "*.doc".
TEST(FileCriteriaTest, CutsMasksFromTheEnd) {
    const struct {
        const char* fileName;
        QStringList masks;
    } cases[] = {
        {"report", {"*report*"}},
        {"a.txt/b?", {"b?", "a.txt"}},
        {"/x/", {"*x*"}},
        {"*.doc/budget", {"*budget*", "*.doc"}},
        {"a//b", {"*b*", "*a*"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SearchOptions o;
        o.FileName = c.fileName;
        FileCriteria criteria;
        criteria.PrepareCriteria(o, catalogue());
        EXPECT_EQ(maskTexts(criteria), c.masks) << c.fileName;
    }
}

// Only the generic "*.*" is rewritten, to "*". A name without a dot keeps its text but still takes
// the group's extensions. A name with its own extension, or with several masks, ignores the group,
// and an unknown group adds nothing.
TEST(FileCriteriaTest, FileTypeGroupReplacesOnlyAGenericExtension) {
    const struct {
        const char* fileName;
        const char* fileType;
        QStringList extensions;
        const char* fileNameAfter;
    } cases[] = {
        {"*.*", "(Pictures)", {"jpg", "png"}, "*"},
        {"holiday", "(pictures)", {"jpg", "png"}, "holiday"},
        {"*.doc", "(Pictures)", {}, "*.doc"},
        {"a/b", "(Pictures)", {}, "a/b"},
        {"*.*", "(All files and folders)", {}, "*.*"},
    };
    for (const auto& c : cases) {
        SearchOptions o;
        o.FileName = c.fileName;
        o.Type = true;
        o.FileType = c.fileType;
        FileCriteria criteria;
        criteria.PrepareCriteria(o, catalogue());
        EXPECT_EQ(criteria.extensions(), c.extensions) << c.fileName;
        // PrepareCriteria edits the options it is handed, so FileName is checked afterwards.
        EXPECT_EQ(o.FileName, QString(c.fileNameAfter)) << c.fileName;
    }
    SearchOptions o;
    o.FileName = "*.*";
    o.Type = true;
    o.FileType = "(Pictures)";
    FileCriteria criteria;
    criteria.PrepareCriteria(o, catalogue());
    // The mask keeps its "*.*" text although FileName was rewritten. The extension list then
    // decides, in any case, and a name with no extension fails.
    EXPECT_EQ(maskTexts(criteria), QStringList{"*.*"});
    EXPECT_TRUE(matches(criteria, entry("a.PNG")));
    EXPECT_FALSE(matches(criteria, entry("a.gif")));
    EXPECT_FALSE(matches(criteria, entry("png")));
}

TEST(FileCriteriaTest, OnlyArchivesPassesZipNamesAtOnceUnderAdvancedOptions) {
    SearchOptions o;
    o.FileName = "*";
    o.SearchSize = true;
    o.SizeCriterion = {0, 5, 1};  // at least 5 KB
    o.SearchFlags.SearchInZip = true;
    o.SearchFlags.OnlyArchives = true;
    FileCriteria criteria;
    criteria.PrepareCriteria(o, catalogue());
    // The bound is at least 5 KB, so the 10-byte archive fails on size alone unless OnlyArchives
    // takes effect.
    EXPECT_FALSE(matches(criteria, entry("data.ZIP", 10)));
    // Set after PrepareCriteria and still heeded, so the criteria read the options when matching,
    // not only when prepared.
    o.AdvancedOptions = true;
    EXPECT_TRUE(matches(criteria, entry("data.ZIP", 10)));
    // Inside an archive, a ZIP name gets no shortcut and fails the size bound.
    EXPECT_FALSE(matches(criteria, entry("data.ZIP", 10), true));  // a member is tested normally
    EXPECT_FALSE(matches(criteria, entry("data.txt", 10)));
}

TEST(FileCriteriaTest, AttributesNeedAnyTickedBit) {
    SearchOptions o;
    o.FileName = "*";
    o.Attributes = true;
    FileCriteria criteria;
    criteria.PrepareCriteria(o, catalogue());
    // Attributes switched on with no bit ticked lets nothing through, whatever bits the file has.
    EXPECT_FALSE(matches(criteria, entry("a", 0, kAttrReadOnly | kAttrHidden | kAttrArchive)));
    o.AttributeFlags.Hidden = true;
    o.AttributeFlags.ReadOnly = true;
    criteria.PrepareCriteria(o, catalogue());
    EXPECT_EQ(criteria.attributeMask(), quint32(kAttrHidden | kAttrReadOnly));
    // One shared bit is enough: read-only alone passes a test for hidden or read-only.
    EXPECT_TRUE(matches(criteria, entry("a", 0, kAttrReadOnly)));
    EXPECT_FALSE(matches(criteria, entry("a", 0, kAttrArchive)));
    o.AttributeFlags = {};
    o.AttributeFlags.Compressed = true;
    o.AttributeFlags.Temporary = true;
    criteria.PrepareCriteria(o, catalogue());
    // Clearing the flags drops the earlier bits. Compressed is 0x800 and temporary 0x100, which
    // gives 0x900.
    EXPECT_EQ(criteria.attributeMask(), 0x900u);
}

// sizeType 0 means at least and 1 means at most; measure 0, 1 and 2 are bytes, KB and MB. The size
// is cut to whole units before an inclusive compare. For example, 2047 bytes is 1 KB and passes
// "at most 1 KB", while 2048 bytes is 2 KB and fails.
TEST(FileCriteriaTest, SizeBoundsAreInclusiveInWholeUnits) {
    const struct {
        qint32 sizeType;
        quint64 size;
        quint32 measure;
        qint64 bytes;
        bool passes;
    } cases[] = {
        {0, 1, 1, 1023, false}, {0, 1, 1, 1024, true},   {1, 1, 1, 2047, true},
        {1, 1, 1, 2048, false}, {1, 0, 1, 1023, true},   {1, 0, 1, 1024, false},
        {0, 2, 2, 2097151, false}, {0, 2, 2, 2097152, true}, {0, 7, 0, 7, true},
        {1, 7, 0, 8, false},
    };
    for (const auto& c : cases) {
        SearchOptions o;
        o.FileName = "*";
        o.SearchSize = true;
        o.SizeCriterion = {c.sizeType, c.size, c.measure};
        FileCriteria criteria;
        criteria.PrepareCriteria(o, catalogue());
        EXPECT_EQ(matches(criteria, entry("f", c.bytes)), c.passes) << c.bytes;
    }
}

// Period 0 counts the given days back from the start of today. Period 1 counts months of 30 days,
// so one month from day 20000 starts at day 19970. Period 2 widens from and to to cover their
// whole days.
TEST(FileCriteriaTest, DatePeriodsCountWholeUtcDays) {
    const struct {
        qint32 dateType;
        qint32 period;
        qint32 days;
        qint32 months;
        qint64 from, to;
        qint64 stamp;
        bool passes;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 20000 * kDay, true},           // last 0 days: today only
        {0, 0, 0, 0, 0, 0, 20000 * kDay - 1, false},
        {0, 0, 2, 0, 0, 0, 19998 * kDay, true},
        {0, 0, 2, 0, 0, 0, 19998 * kDay - 1, false},
        {0, 1, 0, 1, 0, 0, 19970 * kDay, true},           // a month is 30 days
        {0, 1, 0, 1, 0, 0, 19970 * kDay - 1, false},
        {0, 2, 0, 0, 100 * kDay + 5, 100 * kDay + 7, 100 * kDay + 86399, true},  // whole days
        {0, 2, 0, 0, 100 * kDay, 100 * kDay, 101 * kDay, false},
        {0, 2, 0, 0, 100 * kDay, 100 * kDay, 100 * kDay - 1, false},
    };
    for (const auto& c : cases) {
        SearchOptions o;
        o.FileName = "*";
        o.SearchDate = true;
        o.DateCriterion = {c.dateType, c.period, c.days, c.months, c.from, c.to};
        FileCriteria criteria;
        criteria.PrepareCriteria(o, catalogue());
        FileInfo e = entry("f");
        e.created = c.stamp;
        EXPECT_EQ(matches(criteria, e), c.passes) << c.stamp;
    }
}

TEST(FileCriteriaTest, DateTypePicksTheStamp) {
    SearchOptions o;
    o.FileName = "*";
    o.SearchDate = true;
    o.DateCriterion = {0, 0, 0, 0, 0, 0};
    FileCriteria criteria;
    criteria.PrepareCriteria(o, catalogue());
    FileInfo e = entry("f");
    e.created = 0;
    e.modified = kNow;
    e.accessed = 0;
    for (qint32 type : {0, 1, 2, 7}) {
        o.DateCriterion.DateType = type;
        // Only the modified stamp falls today, so only type 1 matches. The unknown type 7 matches
        // nothing.
        EXPECT_EQ(matches(criteria, e), type == 1) << type;
    }
}

TEST(FileCriteriaTest, TextTestRunsLastAndOnlyWithAText) {
    SearchOptions o;
    o.FileName = "*";
    o.ContainingText = true;
    o.SearchSize = true;
    // The 1 KB lower bound lets the reader's count show whether the text test ran.
    o.SizeCriterion = {0, 1, 1};
    FileCriteria criteria;
    criteria.PrepareCriteria(o, catalogue());
    int reads = 0;
    const auto reader = [&reads](TextScanner& s) {
        ++reads;
        // The scanner is reused across files, so it is reset before each file's content is fed.
        s.reset();
        return s.feed("xxABCxx", 7);
    };
    // No text: the switch alone does nothing.
    EXPECT_TRUE(criteria.FileMatches(entry("f", 2048), false, nullptr, reader, kNow));
    o.ContainingStrings = "abc";
    auto scanner = criteria.NewTextScanner();
    // The size test fails first, so the file is never read.
    EXPECT_FALSE(criteria.FileMatches(entry("f", 10), false, scanner.get(), reader, kNow));
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(criteria.FileMatches(entry("f", 2048), false, scanner.get(), reader, kNow));
    EXPECT_EQ(reads, 1);
    o.AdvancedOptions = true;
    o.SearchFlags.CaseSensitiveSearch = true;
    // The case mode is fixed when the scanner is made, so switching it needs a new scanner. "abc"
    // then misses "ABC".
    scanner = criteria.NewTextScanner();
    EXPECT_FALSE(criteria.FileMatches(entry("f", 2048), false, scanner.get(), reader, kNow));
}

TEST(FileCriteriaTest, CatalogueGroupsServeAsExtensionLists) {
    struct OneType : RegisteredTypeSource {
        QList<RegisteredType> registeredTypes() const override { return {{"md", "Markdown document", {}, {}}}; }
    };
    FileTypeCatalogue catalogue;
    catalogue.build(OneType());
    const FileCriteria::ExtensionLookup lookup = ExtensionsFromCatalogue(catalogue);
    // Type descriptions serve as group names and match in any case.
    EXPECT_EQ(lookup("markdown DOCUMENT"), std::optional<QStringList>(QStringList{"md"}));
    EXPECT_FALSE(lookup("(All files and folders)").has_value());
    // "(Pictures)" is known although the source registers only Markdown, so the catalogue adds
    // that group itself.
    const std::optional<QStringList> pictures = lookup("(Pictures)");
    ASSERT_TRUE(pictures.has_value());
    EXPECT_TRUE(pictures->contains("jpg", Qt::CaseInsensitive));
}

TEST(FileCriteriaTest, ZipNames) {
    // Only a last extension of exactly "zip", in any case, counts. A bare "zip" has no extension.
    EXPECT_TRUE(IsZipName("a.zip"));
    EXPECT_TRUE(IsZipName("a.b.ZiP"));
    EXPECT_FALSE(IsZipName("zip"));
    EXPECT_FALSE(IsZipName("a.zip.txt"));
    EXPECT_FALSE(IsZipName("a.zipx"));
}

}  // namespace
}  // namespace fendrake
