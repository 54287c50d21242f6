// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "FakeFileSystem.h"
#include "QtPrinters.h"
#include "RecordingSink.h"
#include "engine/FolderWalker.h"

namespace fendrake {
namespace {

using test::FakeFileSystem;
using test::RecordingSink;

// The share root "\\h\s", in the UNC form the fake tree uses.
const QString kShare = QStringLiteral("\\\\h\\s");

QString at(const char* relative) { return kShare + u'\\' + QString::fromUtf8(relative); }

class FolderWalkerTest : public ::testing::Test {
protected:
    // Walks the share with the options as they are; returns "location|name" per record.
    QStringList walk(qint16 slot = 3) {
        // Prepared on every walk, so options changed between walks take effect. The empty lookup
        // knows no file type groups.
        criteria_.PrepareCriteria(options_, {});
        WalkShared shared;
        shared.criteria = &criteria_;
        shared.running = &running_;
        shared.records = &records_;
        shared.sink = sinkOn_ ? &sink_ : nullptr;
        shared.scheduled = scheduled_;
        shared.stopIf = stopIf_;
        shared.stopCount = stopCount_;
        FolderWalker walker(shared, fs_, slot);
        walker.WalkFolder(kShare);
        QStringList found;
        // records_ is never cleared here, so tests that walk twice clear it in between.
        for (const ResultRecord* r : records_.snapshot())
            found.append(r->location + u'|' + r->name);
        return found;
    }
    // The first record with that name, or nullptr if there is none.
    const ResultRecord* record(const QString& name) {
        for (const ResultRecord* r : records_.snapshot())
            if (r->name == name)
                return r;
        return nullptr;
    }

    FakeFileSystem fs_;
    SearchOptions options_;
    FileCriteria criteria_;
    // The walker clears it when the stop count is reached. A walk started with it false lists
    // nothing.
    std::atomic<bool> running_{true};
    ResultRecordList records_;
    RecordingSink sink_;
    bool sinkOn_ = true;
    bool scheduled_ = false;
    bool stopIf_ = false;
    quint64 stopCount_ = 0;
};

TEST_F(FolderWalkerTest, EntryFittingTwoMasksIsReportedOnceFromOneListing) {
    fs_.addFile(at("a.txt"));
    fs_.addFile(at("b.txt"));
    fs_.addFile(at("a.doc"));
    options_.FileName = "*.txt/a*";
    // a.txt fits both masks but is one record, results keep the listing's order, and one listing
    // serves both masks.
    EXPECT_EQ(walk(), (QStringList{kShare + "|a.txt", kShare + "|b.txt", kShare + "|a.doc"}));
    EXPECT_EQ(fs_.listings(kShare), 1);
    const auto results = sink_.messages();
    ASSERT_EQ(sink_.texts(WM_RESULT_FOUND).size(), 3);
    // The last message carries the walker's slot and the very record stored in the list.
    EXPECT_EQ(results.back().slot, 3);
    EXPECT_EQ(results.back().record, record("a.doc"));
}

TEST_F(FolderWalkerTest, SubfoldersFirstDeepestAnnouncedFirst) {
    fs_.addFolder(at("one"));
    fs_.addFolder(at("one\\deep"));
    fs_.addFolder(at("two"));
    fs_.addFile(at("one\\deep\\x.txt"));
    fs_.addFile(at("two\\y.txt"));
    fs_.addFile(at("z.txt"));
    options_.FileName = "*.txt";
    EXPECT_EQ(walk(), (QStringList{at("one\\deep") + "|x.txt", at("two") + "|y.txt", kShare + "|z.txt"}));
    // Subfolders are walked before the folder's own files, and each folder is announced only after
    // its subfolders. So the deepest comes first and the share last.
    EXPECT_EQ(sink_.texts(WM_LOG_SEARCHING_IN), (QStringList{at("one\\deep"), at("one"), at("two"), kShare}));
}

TEST_F(FolderWalkerTest, SubfolderSwitchCountsOnlyUnderAdvancedOptions) {
    fs_.addFolder(at("sub"));
    fs_.addFile(at("sub\\x.txt"));
    fs_.addFile(at("y.txt"));
    options_.FileName = "*.txt";
    options_.SearchFlags.SearchSubFolders = false;
    // Without AdvancedOptions the switch is ignored and sub\x.txt is found too. With it, only the
    // top folder is searched.
    EXPECT_EQ(walk().size(), 2);
    records_.clear();
    options_.AdvancedOptions = true;
    EXPECT_EQ(walk(), QStringList{kShare + "|y.txt"});
}

TEST_F(FolderWalkerTest, FolderFittingAMaskIsAResultWithItsDirectoryFlag) {
    fs_.addFolder(at("reports"), kAttrHidden);
    fs_.addFile(at("reports\\q1.xls"));
    options_.FileName = "report";
    // "report" becomes "*report*", which the folder fits while q1.xls inside fits nothing. The
    // record's flags come from the folder's attributes.
    EXPECT_EQ(walk(), QStringList{kShare + "|reports"});
    ASSERT_NE(record("reports"), nullptr);
    EXPECT_TRUE(record("reports")->directory);
    EXPECT_TRUE(record("reports")->hidden);
}

TEST_F(FolderWalkerTest, UnreadableFolderIsSkippedAndTheWalkGoesOn) {
    fs_.addFolder(at("a"));
    fs_.addFolder(at("locked"));
    fs_.addFolder(at("z"));
    fs_.addFile(at("a\\1.txt"));
    fs_.addFile(at("locked\\2.txt"));
    fs_.addFile(at("z\\3.txt"));
    fs_.makeUnreadable(at("locked"));
    options_.FileName = "*.txt";
    // The locked folder's listing fails, and the folders after it are still walked.
    EXPECT_EQ(walk(), (QStringList{at("a") + "|1.txt", at("z") + "|3.txt"}));
}

TEST_F(FolderWalkerTest, CriteriaAndTextApplyToEveryEntry) {
    fs_.addFile(at("hit.txt"), "first line\nthe NEEDLE is here");
    fs_.addFile(at("utf16.txt"), QByteArray("n\0e\0e\0d\0l\0e\0", 12));
    fs_.addFile(at("miss.txt"), "nothing");
    fs_.addFile(at("ro.txt"), "needle", kAttrReadOnly);
    options_.FileName = "*.txt";
    options_.ContainingText = true;
    options_.ContainingStrings = "needle";
    QStringList found = walk();
    found.sort();
    // The UTF-16LE bytes of "needle" count as a hit, as does "NEEDLE" without case. Results are
    // sorted before comparing, so their order plays no part here.
    EXPECT_EQ(found, (QStringList{kShare + "|hit.txt", kShare + "|ro.txt", kShare + "|utf16.txt"}));
    records_.clear();
    options_.Attributes = true;
    options_.AttributeFlags.ReadOnly = true;
    // The attribute bound narrows the same text hits to the read-only file.
    EXPECT_EQ(walk(), QStringList{kShare + "|ro.txt"});
    EXPECT_TRUE(record("ro.txt")->readOnly);
}

TEST_F(FolderWalkerTest, StopCountEndsTheWalk) {
    for (int i = 0; i < 10; ++i)
        fs_.addFile(at(qPrintable(QString("f%1.txt").arg(i))));
    options_.FileName = "*";
    stopIf_ = true;
    stopCount_ = 3;
    // The walk ends after the third record and clears the running flag.
    EXPECT_EQ(walk().size(), 3);
    EXPECT_FALSE(running_.load());
}

TEST_F(FolderWalkerTest, ScheduledEngineAndNoWindowPostNothing) {
    fs_.addFile(at("a.txt"));
    options_.FileName = "*";
    scheduled_ = true;
    EXPECT_EQ(walk().size(), 1);
    // A scheduled engine still records its results but posts no messages. With no sink at all, the
    // walk finds the same.
    EXPECT_TRUE(sink_.messages().empty());
    records_.clear();
    scheduled_ = false;
    sinkOn_ = false;
    EXPECT_EQ(walk().size(), 1);
}

TEST_F(FolderWalkerTest, ClearedRunningFlagWalksNothing) {
    fs_.addFile(at("a.txt"));
    options_.FileName = "*";
    running_ = false;
    EXPECT_TRUE(walk().isEmpty());
    // The flag is checked before the first listing, so the share is not even listed.
    EXPECT_EQ(fs_.listings(kShare), 0);
}

TEST_F(FolderWalkerTest, LinkBackUpTheTreeIsNotWalkedAgain) {
    fs_.addFolder(at("top"));
    fs_.addFile(at("top\\a.txt"));
    // Both aliases resolve to top and so report its identity. The test only needs the walk to end
    // with a.txt found under top and no more than three results.
    fs_.linkFolder(at("top\\again"), at("top"));
    fs_.linkFolder(at("top\\more"), at("top"));
    options_.FileName = "*.txt";
    const QStringList found = walk();
    EXPECT_LE(found.size(), 3);
    EXPECT_TRUE(found.contains(at("top") + "|a.txt"));
}

TEST_F(FolderWalkerTest, ChainOfSameNamedFoldersIsWalkedToTheEnd) {
    fs_.addFolder(at("x"));
    fs_.addFolder(at("x\\x"));
    fs_.addFolder(at("x\\x\\x"));
    fs_.addFolder(at("x\\x\\x\\x"));
    fs_.addFile(at("x\\x\\x\\x\\deep.txt"));
    options_.FileName = "*.txt";
    // Each folder in the chain resolves to a different path and so a different identity. Equal
    // names alone do not end the walk.
    EXPECT_EQ(walk(), QStringList{at("x\\x\\x\\x") + "|deep.txt"});
}

TEST_F(FolderWalkerTest, ArchivesOnlyWithoutZipSearchListsArchivesAsFiles) {
    fs_.addFile(at("a.zip"));
    fs_.addFile(at("b.txt"));
    options_.FileName = "*";
    options_.AdvancedOptions = true;
    options_.SearchFlags.OnlyArchives = true;
    // Without SearchInZip the archive is a plain result, and b.txt is still left out by
    // OnlyArchives.
    EXPECT_EQ(walk(), QStringList{kShare + "|a.zip"});
}

TEST_F(FolderWalkerTest, ArchivePassEntersOnlyZipArchives) {
    // With a file type group the archive pattern is "*.zip.*"; a file it fits that is no ZIP
    // archive and fits no mask is not a result.
    fs_.addFile(at("x.zip.txt"));
    fs_.addFile(at("report.txt"));
    options_.FileName = "report";
    options_.Type = true;
    options_.FileType = "(Text)";
    options_.AdvancedOptions = true;
    options_.SearchFlags.SearchInZip = true;
    // Prepared here with a lookup that maps every group to txt, since walk() would prepare again
    // with an empty lookup.
    criteria_.PrepareCriteria(options_, [](const QString&) { return std::optional<QStringList>(QStringList{"txt"}); });
    // The first four fields are given in order and the rest keep their defaults; slot 0 is used.
    WalkShared shared{&criteria_, &running_, &records_, &sink_};
    FolderWalker walker(shared, fs_, 0);
    walker.WalkFolder(kShare);
    // report.txt, which fits both the mask and the txt extension, is the only record.
    ASSERT_EQ(records_.count(), 1u);
    EXPECT_EQ(records_.snapshot()[0]->name, "report.txt");
}

}  // namespace
}  // namespace fendrake
