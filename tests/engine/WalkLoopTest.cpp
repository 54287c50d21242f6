// SPDX-License-Identifier: MIT
// Loops of links and trees whose folders look alike, on the local file system and in memory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/time.h>
#include <unistd.h>

#include "FakeFileSystem.h"
#include "QtPrinters.h"
#include "RecordingSink.h"
#include "engine/FolderWalker.h"
#include "platform/LocalFileSystem.h"

namespace fendrake {
namespace {

// Every file and folder below root gets the same times, as a tree unpacked or made within
// one second has.
void SameTimes(const QString& root) {
    const timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    QStringList paths{root};
    for (int i = 0; i < paths.size(); ++i) {
        const QDir dir(paths[i]);
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks))
            paths.append(dir.filePath(name));
    }
    for (const QString& p : paths)
        ASSERT_EQ(::utimes(QFile::encodeName(p).constData(), times), 0);
}

class WalkLoopTest : public ::testing::Test {
protected:
    QStringList walk(FileSystem& fs, const QString& root) {
        criteria_.PrepareCriteria(options_, {});
        ResultRecordList records;
        WalkShared shared{&criteria_, &running_, &records, &sink_};
        FolderWalker(shared, fs, 0).WalkFolder(root);
        QStringList found;
        for (const ResultRecord* r : records.snapshot())
            found.append(r->location.mid(root.size()) + u'|' + r->name);
        found.sort();
        return found;
    }

    SearchOptions options_;
    FileCriteria criteria_;
    std::atomic<bool> running_{true};
    test::RecordingSink sink_;
};

// a/{x,y}/{x,y}/{x,y}, a file in each leaf, every listing of a level alike: all 8 are found,
// and a link from a leaf back to the top adds nothing.
TEST_F(WalkLoopTest, LocalFoldersThatLookAlikeAreAllWalked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("a");
    QStringList expected;
    for (const char* p : {"x", "y"})
        for (const char* q : {"x", "y"})
            for (const char* r : {"x", "y"}) {
                const QString leaf = QStringLiteral("/%1/%2/%3").arg(p, q, r);
                ASSERT_TRUE(QDir().mkpath(root + leaf));
                QFile f(root + leaf + "/item.dat");
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("same");
                expected.append(leaf + "|item.dat");
            }
    SameTimes(root);
    LocalFileSystem fs;
    options_.FileName = "item.dat";
    EXPECT_EQ(walk(fs, root), expected);

    ASSERT_EQ(::symlink("../../..", QFile::encodeName(root + "/x/y/x/up").constData()), 0);
    ASSERT_EQ(::symlink("..", QFile::encodeName(root + "/y/back").constData()), 0);
    EXPECT_EQ(walk(fs, root), expected);
}

// A file system that tells no identity: a loop is cut by depth, with one log line.
TEST_F(WalkLoopTest, WithoutIdentitiesALoopIsCutByDepth) {
    test::FakeFileSystem fs;
    fs.tellIdentities(false);
    const QString top = QStringLiteral("\\\\h\\s\\top");
    fs.addFolder(top);
    fs.addFile(top + "\\a.txt");
    fs.linkFolder(top + "\\again", top);
    options_.FileName = "*.txt";
    const QStringList found = walk(fs, QStringLiteral("\\\\h\\s"));
    EXPECT_EQ(found.size(), int(FolderWalker::kMaxFolderDepth) - 1);
    EXPECT_TRUE(found.contains("\\top|a.txt"));
    const QStringList lines = sink_.texts(WM_LOG_ENTRY);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Folders more than 256 levels deep are not searched")) << lines[0].toStdString();
}

}  // namespace
}  // namespace fendrake
