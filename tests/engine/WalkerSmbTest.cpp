// SPDX-License-Identifier: MIT
// The folder walker against real Samba hosts (label "smb"; run inside scripts/smb-lab.sh).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <atomic>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

#include "../smb/SmbLab.h"
#include "QtPrinters.h"
#include "RecordingSink.h"
#include "engine/FolderWalker.h"
#include "platform/LocalFileSystem.h"
#include "platform/SmbFileSystem.h"

namespace fendrake {
namespace {

// The three shares sit on the host that SetUp's provider gives named credentials; any other host
// is reached with anonymous credentials.
const QString kPublic = QStringLiteral("\\\\127.0.0.2\\public");
const QString kPrivate = QStringLiteral("\\\\127.0.0.2\\private");
const QString kRw = QStringLiteral("\\\\127.0.0.2\\rw");

// Each test gets a fresh client and file system, but sink_ and last_ live as long as one test, so
// messages from all of its walks pile up in sink_, and a later walk overwrites last_ entries of
// the same name.
class WalkerSmbTest : public ::testing::Test {
protected:
    void SetUp() override {
        FENDRAKE_REQUIRE_LAB();
        client_ = SmbClient::create();
        // The provider is asked by host name only, so every share on one host is opened with the
        // same credentials.
        client_->setCredentialsProvider([](const QString& host) {
            return host == QLatin1String("127.0.0.2") ? lab::alice() : SmbCredentials::anonymous();
        });
        fs_ = std::make_unique<SmbFileSystem>(client_);
    }

    // "relative location|name" per record, sorted; the root itself is "".
    QStringList walk(FileSystem& fs, const QString& root) {
        // Each call builds its own records, stop flag and criteria from the current options_, so a
        // test can change options_ between walks and compare the results one by one.
        ResultRecordList records;
        std::atomic<bool> running{true};
        FileCriteria criteria;
        criteria.PrepareCriteria(options_, {});
        WalkShared shared{&criteria, &running, &records, &sink_};
        FolderWalker walker(shared, fs, 0);
        walker.WalkFolder(root);
        QStringList found;
        for (const ResultRecord* r : records.snapshot()) {
            // Cutting off the root and turning '/' into '\\' makes an SMB walk and a walk of the
            // disk behind the share give equal strings, e.g. root + "/sub/deeper" becomes
            // "\\sub\\deeper"; sorting removes any dependence on listing order.
            QString where = r->location.mid(root.size()).replace(u'/', u'\\');
            found.append(where + u'|' + r->name);
            // Only the last record of each name is kept, so a name found in two folders leaves
            // just one entry for later field checks.
            last_[r->name] = *r;
        }
        found.sort();
        return found;
    }
    QStringList walk(const QString& root = kPublic) { return walk(*fs_, root); }

    void writeRemote(const QString& path, const QByteArray& data) {
        IoStatus status;
        // CreateTruncate lets a file left by an earlier run be overwritten instead of failing the
        // open.
        auto file = fs_->open(path, OpenMode::CreateTruncate, &status);
        ASSERT_TRUE(file && status.ok()) << status.message().toStdString();
        ASSERT_TRUE(file->write(data.constData(), data.size()).ok());
        ASSERT_TRUE(file->close().ok());
    }

    std::shared_ptr<SmbClient> client_;
    std::unique_ptr<SmbFileSystem> fs_;
    SearchOptions options_;
    test::RecordingSink sink_;
    QHash<QString, ResultRecord> last_;
};

// The walk over SMB finds what the same walk finds on the disk behind the share.
TEST_F(WalkerSmbTest, WholeShareWithMasksMatchesTheDiskBehindIt) {
    options_.FileName = "*.txt/*.bin/sub";
    const QStringList remote = walk();
    // The final "Searching in" text must be the share root exactly as passed, with backslashes.
    EXPECT_EQ(sink_.texts(WM_LOG_SEARCHING_IN).last(), kPublic);
    LocalFileSystem local;
    // The local walk of the directory that backs the share is the reference; any name the SMB
    // layer drops, changes or adds shows up as a difference.
    const QStringList onDisk = walk(local, lab::shareDir("127.0.0.2", "public"));
    EXPECT_EQ(remote, onDisk);
    EXPECT_TRUE(remote.contains("\\sub\\deeper|deep.txt"));
    EXPECT_TRUE(remote.contains(QString::fromUtf8("|日本語ファイル.txt")));
    // A name holding percent signs must come back unchanged, not read as an escape sequence.
    EXPECT_TRUE(remote.contains("|100% done %41.txt"));
    // The folder "sub" matches the mask "sub" and must be reported once, not once per listing that
    // shows it.
    EXPECT_EQ(remote.count("|sub"), 1);
}

// Flags are cleared between checks so that each walk filters on a single DOS attribute bit; the
// hidden check expects the folder "sub" among its results.
TEST_F(WalkerSmbTest, DosBitsSeenThroughSmb) {
    options_.FileName = "*";
    options_.Attributes = true;
    options_.AttributeFlags.Hidden = true;
    EXPECT_EQ(walk(), (QStringList{"|hidden.txt", "|sub"}));
    EXPECT_TRUE(last_["sub"].directory);
    options_.AttributeFlags = {};
    options_.AttributeFlags.ReadOnly = true;
    EXPECT_EQ(walk(), QStringList{"|readonly.txt"});
    options_.AttributeFlags = {};
    options_.AttributeFlags.System = true;
    EXPECT_EQ(walk(), QStringList{"|system.txt"});
    EXPECT_TRUE(last_["system.txt"].system);
}

TEST_F(WalkerSmbTest, DateAndSizeCriteria) {
    options_.FileName = "*";
    options_.SearchDate = true;
    const qint64 day = QDateTime(QDate(2021, 3, 4), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    options_.DateCriterion = {1, 2, 0, 0, day, day};
    EXPECT_EQ(walk(), QStringList{"|plain.txt"});
    options_.SearchDate = false;
    options_.SearchSize = true;
    options_.SizeCriterion = {0, 5, 2};  // at least 5 MB
    EXPECT_EQ(walk(), QStringList{"|big.bin"});
    // The record carries the exact byte size, 5 × 1024 × 1024 + 123 = 5,243,003, not a value
    // rounded to the size unit.
    EXPECT_EQ(last_["big.bin"].size, quint64(5 * 1024 * 1024 + 123));
}

// Each of the three files holds the same words in a different byte encoding; the last search
// expects all three to match one lowercase query, so the text test has to recognise each encoding
// and fold case beyond ASCII.
TEST_F(WalkerSmbTest, TextInAsciiUtf8AndUtf16Files) {
    writeRemote(kRw + "\\walker-utf8.txt", QByteArray("Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln\n"));
    writeRemote(kRw + "\\walker-1252.txt", QByteArray("Gr\xfc\xdf" "e aus K\xf6ln\n"));
    writeRemote(kRw + "\\walker-utf16be.txt", QByteArray("\0G\0r\0\xfc\0\xdf\0e\0 \0a\0u\0s\0 \0K\0\xf6\0l\0n", 28));
    options_.FileName = "*.txt";
    options_.ContainingText = true;
    // The query is upper case while the file is not, so this match shows that text search ignores
    // case.
    options_.ContainingStrings = "PLAIN TEXT";
    EXPECT_EQ(walk(), QStringList{"|plain.txt"});
    options_.ContainingStrings = "utf-16 welt";
    EXPECT_EQ(walk(), QStringList{"|utf16.txt"});
    options_.ContainingStrings = QString::fromUtf8("WELT ÄÖÜ");
    EXPECT_EQ(walk(), QStringList{"|utf16.txt"});
    options_.ContainingStrings = QString::fromUtf8("grüße aus köln");
    EXPECT_EQ(walk(kRw), (QStringList{"|walker-1252.txt", "|walker-utf16be.txt", "|walker-utf8.txt"}));
    // Removes the files written above so that the writable share holds only what it held before
    // this test.
    for (const char* name : {"walker-utf8.txt", "walker-1252.txt", "walker-utf16be.txt"})
        EXPECT_TRUE(fs_->remove(kRw + "\\" + QLatin1String(name)).ok());
}

// With OnlyArchives only members inside archives are results; a member stored under a subfolder in
// its archive, such as deep.txt, is still reported with the archive as its location and only its
// last name.
TEST_F(WalkerSmbTest, MembersOfRemoteArchives) {
    options_.FileName = "*.txt";
    options_.AdvancedOptions = true;
    options_.SearchFlags.SearchInZip = true;
    options_.SearchFlags.OnlyArchives = true;
    const QString archive = "\\archive.zip|";
    const QString names = "\\names.zip|";
    EXPECT_EQ(walk(), (QStringList{archive + "deep.txt", archive + "inner.txt", archive + "plain.txt",
                                   names + "stored.txt", names + QString::fromUtf8("ünïcödé.txt")}));
    EXPECT_TRUE(last_["deep.txt"].inArchive);
    options_.ContainingText = true;
    options_.ContainingStrings = "stored member";
    EXPECT_EQ(walk(), QStringList{names + "stored.txt"});
}

// One folder of this share cannot be listed: the walk still finds the rest, and the locked folder
// is still announced in a "Searching in" line.
TEST_F(WalkerSmbTest, UnreadableFolderIsSkipped) {
    options_.FileName = "*.txt";
    EXPECT_EQ(walk(kPrivate), (QStringList{"\\open|visible.txt", "|top.txt"}));
    EXPECT_TRUE(sink_.texts(WM_LOG_SEARCHING_IN).contains(kPrivate + "\\locked"));
}

// Workers of a run walk shares side by side, each borrowing its own helper: 32 walks at once,
// half listing a 2,400-file tree and half reading every file of a share for a text, give
// exactly what one walk alone gives, round after round.
// cache/0..3/0..3/item.dat on a share, every folder of a level alike (names, times): all 16
// files are found; a link on the server back up the tree adds nothing, as the server's file
// id of the folder it leads to tells.
TEST_F(WalkerSmbTest, FoldersThatLookAlikeAreAllWalked) {
    // The process id makes the folder name unique, so repeated or concurrent runs do not meet each
    // other's trees on the shared disk.
    const QString unique = QStringLiteral("loops-%1").arg(::getpid());
    const QString disk = lab::shareDir("127.0.0.2", "rw") + u'/' + unique;
    QStringList expected;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const QString leaf = QStringLiteral("cache/%1/%2").arg(i).arg(j);
            ASSERT_TRUE(QDir().mkpath(disk + u'/' + leaf));
            QFile f(disk + u'/' + leaf + "/item.dat");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            expected.append(QStringLiteral("\\cache\\%1\\%2|item.dat").arg(i).arg(j));
        }
    // Giving every entry the same time (with -h, the links themselves rather than their targets)
    // leaves the folders of a level told apart only by name and server file id; 4 × 4 leaves give
    // the 16 expected entries.
    ASSERT_EQ(std::system(QStringLiteral("find '%1' -exec touch -h -d '2026-01-01 00:00:00' {} +").arg(disk).toLocal8Bit().constData()), 0);
    options_.FileName = "item.dat";
    const QString root = kRw + u'\\' + unique;
    EXPECT_EQ(walk(root), expected);
    // The link from cache/2/1 back up two levels leads to a folder already walked; the second walk
    // must still give exactly the same 16 entries.
    ASSERT_EQ(::symlink("../..", QFile::encodeName(disk + "/cache/2/1/up").constData()), 0);
    EXPECT_EQ(walk(root), expected);
}

// All 32 threads share fs_ and the two criteria prepared below, but each has its own records and
// stop flag; the sink is null, so no messages are recorded.
TEST_F(WalkerSmbTest, ThirtyTwoParallelWalksFindWhatOneWalkFinds) {
    const QString tree = QStringLiteral("\\\\127.0.0.3\\tree");
    SearchOptions listing;
    listing.FileName = "*";
    SearchOptions reading;
    reading.FileName = "*";
    reading.ContainingText = true;
    reading.ContainingStrings = "plain text";
    options_ = listing;
    const QStringList treeAlone = walk(tree);
    options_ = reading;
    const QStringList publicAlone = walk();
    ASSERT_GT(treeAlone.size(), 2000);
    ASSERT_FALSE(publicAlone.isEmpty());

    FileCriteria listCriteria, readCriteria;
    listCriteria.PrepareCriteria(listing, {});
    readCriteria.PrepareCriteria(reading, {});
    // The round count comes from the environment, and at least two rounds run: an unset variable
    // gives toInt() = 0, qMax(1, 0) = 1, and the loop bound qMax(2, 1) = 2.
    const int rounds = qMax(1, lab::env("FENDRAKE_SMB_STRESS_ROUNDS").toInt());
    for (int round = 0; round < qMax(2, rounds); ++round) {
        std::vector<QStringList> found(32);
        std::vector<std::thread> workers;
        for (int i = 0; i < 32; ++i) {
            workers.emplace_back([&, i] {
                const bool lists = i % 2 == 0;
                const QString root = lists ? tree : kPublic;
                ResultRecordList records;
                std::atomic<bool> running{true};
                WalkShared shared{lists ? &listCriteria : &readCriteria, &running, &records, nullptr};
                FolderWalker walker(shared, *fs_, qint16(i));
                walker.WalkFolder(root);
                for (const ResultRecord* r : records.snapshot())
                    found[i].append(r->location.mid(root.size()) + u'|' + r->name);
                found[i].sort();
            });
        }
        for (auto& t : workers)
            t.join();
        // Stops at the first walk that differs from its lone reference walk, naming the walk and
        // round.
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(found[i], i % 2 == 0 ? treeAlone : publicAlone) << "walk " << i << " of round " << round;
    }
}

}  // namespace
}  // namespace fendrake
