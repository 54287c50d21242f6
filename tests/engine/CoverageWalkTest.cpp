// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "FakeFileSystem.h"
#include "engine/CoverageLedger.h"
#include "engine/FileCriteria.h"
#include "engine/FolderWalker.h"

namespace fendrake {
namespace {

using test::FakeFileSystem;

const QString kShare = QStringLiteral("\\\\h\\s");
QString At(const char* relative) { return kShare + u'\\' + QString::fromUtf8(relative); }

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

        SearchOptions options;
        options.FileName = QStringLiteral("*.txt");
        options.ContainingText = true;
        options.ContainingStrings = QStringLiteral("cov");
        FileCriteria criteria;
        criteria.PrepareCriteria(options, {});
        std::atomic<bool> running{true};
        ResultRecordList records;
        CoverageLedger ledger;
        ledger.reset(1);
        WalkShared shared;
        shared.criteria = &criteria;
        shared.running = &running;
        shared.records = &records;
        shared.coverage = &ledger;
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

}  // namespace
}  // namespace fendrake
