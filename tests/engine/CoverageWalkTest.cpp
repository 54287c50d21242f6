// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "FakeFileSystem.h"
#include "engine/CoverageLedger.h"
#include "engine/FileCriteria.h"
#include "engine/FolderWalker.h"
#include "engine/SearchAgain.h"

namespace fendrake {
namespace {

using test::FakeFileSystem;

const QString kShare = QStringLiteral("\\\\h\\s");
QString At(const char* relative) { return kShare + u'\\' + QString::fromUtf8(relative); }

// What a walk needs beside its file system: criteria for a name mask (and, when given, a text
// the files must contain), the records, and a ledger for one host.
struct Walk {
    explicit Walk(const QString& mask, const QString& text = {}) {
        options.FileName = mask;
        options.ContainingText = !text.isEmpty();
        options.ContainingStrings = text;
        criteria.PrepareCriteria(options, {});
        ledger.reset(1);
        shared.criteria = &criteria;
        shared.running = &running;
        shared.records = &records;
        shared.coverage = &ledger;
    }
    SearchOptions options;  // the criteria keep referring to it
    FileCriteria criteria;
    std::atomic<bool> running{true};
    ResultRecordList records;
    CoverageLedger ledger;
    WalkShared shared;
};

// What the walker puts into the ledger: folders listed, files tested, bytes read for the
// content test, and each folder or file it could not search with its kind; a share whose
// top folder refuses its listing is a denied share, a folder below it is a folder not listed.
TEST(CoverageWalkTest, WalkerCountsWhatItSearchedAndNamesWhatItCouldNot) {
    const struct {
        const char* name;
        QStringList unreadable;
        quint64 folders, files, bytes;
        QStringList entries;  // "kind where"
    } cases[] = {
        {"everything readable", {}, 4, 4, 9 + 3 + 3 + 3, {}},
        {"denied folders and a file",
         {At("denied"), At("sub\\locked"), At("c.txt")},
         2,
         3,
         9 + 3,
         {"folder-not-listed " + At("denied"), "folder-not-listed " + At("sub\\locked"), "file-not-read " + At("c.txt")}},
        {"denied share", {kShare}, 0, 0, 0, {"share-denied " + kShare}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileSystem fs;
        fs.addFolder(kShare);
        fs.addFile(At("a.txt"), "hello cov");
        fs.addFile(At("c.txt"), "cov");
        fs.addFolder(At("denied"));
        fs.addFile(At("denied\\d.txt"), "cov");
        fs.addFolder(At("sub"));
        fs.addFile(At("sub\\b.txt"), "cov");
        fs.addFolder(At("sub\\locked"));
        for (const QString& path : c.unreadable) fs.makeUnreadable(path);

        Walk walk(QStringLiteral("*.txt"), QStringLiteral("cov"));
        CoverageLedger& ledger = walk.ledger;
        WalkShared& shared = walk.shared;
        FolderWalker(shared, fs, 0).WalkFolder(kShare);

        const CoverageLedger::Totals t = ledger.totals();
        EXPECT_EQ(t.foldersListed, c.folders);
        EXPECT_EQ(t.filesTested, c.files);
        EXPECT_EQ(t.bytesRead, c.bytes);
        QStringList entries;
        for (const CoverageEntry& e : ledger.entries()) {
            entries << QLatin1String(CoverageKindName(e.kind)) + u' ' + e.where;
            EXPECT_EQ(e.error, EACCES);
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(ledger.partial(), !c.entries.isEmpty());
    }
}

// Searching again what the ledger names, as the engine does for "Search these again": once the
// causes are fixed exactly the files the first walk missed are found, none twice; with the
// causes still there the same places come back with the same kinds (a folder below a share
// stays a folder, not a denied share).
TEST(CoverageWalkTest, SearchingTheLedgerAgainFindsExactlyWhatWasMissed) {
    const struct {
        const char* name;
        QStringList unreadable;
        bool fixed;
        QStringList firstFound, againFound, againEntries;
    } cases[] = {
        {"folders and a file, fixed",
         {At("denied"), At("sub\\locked"), At("c.txt")},
         true,
         {At("a.txt"), At("sub\\b.txt")},
         {At("c.txt"), At("denied\\d.txt"), At("sub\\locked\\e.txt")},
         {}},
        {"folders and a file, still denied",
         {At("denied"), At("sub\\locked"), At("c.txt")},
         false,
         {At("a.txt"), At("sub\\b.txt")},
         {},
         {"folder-not-listed " + At("denied"), "folder-not-listed " + At("sub\\locked"), "file-not-read " + At("c.txt")}},
        {"denied share, fixed",
         {kShare},
         true,
         {},
         {At("a.txt"), At("c.txt"), At("denied\\d.txt"), At("sub\\b.txt"), At("sub\\locked\\e.txt")},
         {}},
        {"denied share, still denied", {kShare}, false, {}, {}, {"share-denied " + kShare}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileSystem fs;
        fs.addFolder(kShare);
        fs.addFile(At("a.txt"), "cov a");
        fs.addFile(At("c.txt"), "cov c");
        fs.addFolder(At("denied"));
        fs.addFile(At("denied\\d.txt"), "cov d");
        fs.addFolder(At("sub"));
        fs.addFile(At("sub\\b.txt"), "cov b");
        fs.addFolder(At("sub\\locked"));
        fs.addFile(At("sub\\locked\\e.txt"), "cov e");
        for (const QString& path : c.unreadable) fs.makeUnreadable(path);

        Walk walk(QStringLiteral("*.txt"), QStringLiteral("cov"));
        ResultRecordList& records = walk.records;
        CoverageLedger& ledger = walk.ledger;
        WalkShared& shared = walk.shared;
        const auto found = [&records](std::size_t from) {
            QStringList paths;
            const std::vector<const ResultRecord*> all = records.snapshot();
            for (std::size_t i = from; i < all.size(); ++i) paths << all[i]->location + u'\\' + all[i]->name;
            paths.sort();
            return paths;
        };
        FolderWalker(shared, fs, 0).WalkFolder(kShare);
        EXPECT_EQ(found(0), c.firstFound);

        if (c.fixed)
            for (const QString& path : c.unreadable) fs.makeReadable(path);
        const SearchAgainList again = SearchAgainFrom(ledger);
        const std::size_t before = records.snapshot().size();
        ledger.reset(0);
        FolderWalker walker(shared, fs, 0);
        for (const QString& share : again.shares) walker.WalkFolder(share, true);
        for (const QString& folder : again.folders) walker.WalkFolder(folder, false);
        for (const QString& file : again.files) walker.SearchEntry(file);
        EXPECT_EQ(found(before), c.againFound);
        QStringList entries;
        for (const CoverageEntry& e : ledger.entries()) entries << QLatin1String(CoverageKindName(e.kind)) + u' ' + e.where;
        EXPECT_EQ(entries, c.againEntries);
    }
}

// A file searched again that is gone, or a folder now, is named again instead of tested.
TEST(CoverageWalkTest, SearchEntryOfAPlaceThatIsNoFile) {
    FakeFileSystem fs;
    fs.addFolder(kShare);
    fs.addFolder(At("dir"));
    Walk walk(QStringLiteral("*"));
    FolderWalker walker(walk.shared, fs, 0);
    walker.SearchEntry(At("gone.txt"));
    walker.SearchEntry(At("dir"));
    EXPECT_EQ(walk.records.count(), 0u);
    ASSERT_EQ(walk.ledger.entries().size(), 2u);
    EXPECT_EQ(walk.ledger.entries()[0].error, ENOENT);
    EXPECT_EQ(walk.ledger.entries()[1].kind, CoverageKind::FileNotRead);
}

}  // namespace
}  // namespace fendrake
