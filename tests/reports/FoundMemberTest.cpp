// SPDX-License-Identifier: MIT
// A content search finds one member among members of the same file name (or even the same whole
// name); the after-search action must then act on exactly that member, or on nothing.
#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>

#include "ReportTestSupport.h"
#include "engine/FolderWalker.h"
#include "platform/LocalFileSystem.h"
#include "results/AfterSearch.h"
#include "zip/ZipArchive.h"

namespace fendrake::testing {
namespace {

// Every file below a folder and every member of every archive there, with size and SHA-256,
// as python's zipfile reads them: "path|size|sha" and "archive:name#n|size|sha", where n counts
// the members of that whole name from 1.
const char kInventory[] = R"(
import hashlib, os, sys, zipfile
root = sys.argv[1]
for folder, _, files in sorted(os.walk(root)):
    for f in sorted(files):
        p = os.path.join(folder, f)
        rel = os.path.relpath(p, root)
        data = open(p, 'rb').read()
        print('%s|%d|%s' % (rel, len(data), hashlib.sha256(data).hexdigest()))
        if f.endswith('.zip'):
            seen = {}
            with zipfile.ZipFile(p) as z:
                for info in z.infolist():
                    seen[info.filename] = seen.get(info.filename, 0) + 1
                    m = z.open(info).read()
                    print('%s:%s#%d|%d|%s' % (rel, info.filename, seen[info.filename], len(m), hashlib.sha256(m).hexdigest()))
)";

// Two members stored under one whole name, the second holding the text; python's zipfile
// writes them (with a warning) as other tools may.
const char kMakeTwins[] = R"(
import sys, warnings, zipfile
warnings.simplefilter('ignore')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('same/data.txt', sys.argv[2])
    z.writestr('same/data.txt', 'the needle twin')
    z.writestr('other.txt', 'other')
)";

bool RunTool(const QString& program, const QStringList& args, const QString& folder, QByteArray* out = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class FoundMemberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        for (const char* folder : {"share", "stage/a_keep", "stage/b_found", "dest", "tmp"})
            ASSERT_TRUE(QDir().mkpath(Path(folder)));
    }
    QString Path(const QString& relative) const { return dir_.filePath(relative); }

    // odd.zip by the zip tool: a_keep/data.txt first, without the text, then b_found/data.txt
    // with it; twins.zip by python (see kMakeTwins) with firstTwin as the first twin's text.
    void MakeArchives(const QByteArray& foundText, const QByteArray& firstTwin)
    {
        QFile::remove(Path("share/odd.zip"));
        ASSERT_TRUE(WriteAll(Path("stage/a_keep/data.txt"), "kept, never found"));
        ASSERT_TRUE(WriteAll(Path("stage/b_found/data.txt"), foundText));
        ASSERT_TRUE(RunTool("zip", {"-q", "-X", Path("share/odd.zip"), "a_keep/data.txt", "b_found/data.txt"}, Path("stage")));
        ASSERT_TRUE(RunTool("python3", {"-c", kMakeTwins, Path("share/twins.zip"), QString::fromUtf8(firstTwin)}, Path(".")));
    }

    // What a content search for "needle" in data.txt files and archives finds.
    std::vector<const ResultRecord*> Search()
    {
        options_.FileName = "data.txt";
        options_.AdvancedOptions = true;
        options_.SearchFlags.SearchInZip = true;
        options_.ContainingText = true;
        options_.ContainingStrings = "needle";
        criteria_.PrepareCriteria(options_, {});
        records_.clear();
        std::atomic<bool> running{true};
        WalkShared shared{&criteria_, &running, &records_, nullptr};
        FolderWalker(shared, fs_, 0).WalkFolder(Path("share"));
        return records_.snapshot();
    }

    QMap<QString, QString> Inventory()
    {
        QByteArray out;
        EXPECT_TRUE(RunTool("python3", {"-c", kInventory, Path(".")}, Path("."), &out));
        QMap<QString, QString> items;
        for (const QByteArray& line : out.split('\n')) {
            const qsizetype bar = line.indexOf('|');
            if (bar > 0 && !line.startsWith("stage/"))
                items.insert(QString::fromUtf8(line.left(bar)), QString::fromUtf8(line.mid(bar + 1)));
        }
        return items;
    }

    QStringList Act(qint32 action, const std::vector<const ResultRecord*>& records)
    {
        const PathFileSystems fileSystems(fs_, nullptr);
        CollectingSink sink;
        AfterSearchContext context{records, nullptr, false, &sink, &fileSystems, kEnd, {}, Path("tmp")};
        RunAfterSearchAction(context, action, Path("dest"));
        return sink.texts();
    }

    QTemporaryDir dir_;
    LocalFileSystem fs_;
    SearchOptions options_;
    FileCriteria criteria_;
    ResultRecordList records_;
};

const QString kOddFound = "share/odd.zip:b_found/data.txt#1";
const QString kTwinFound = "share/twins.zip:same/data.txt#2";

TEST_F(FoundMemberTest, ActionsReachExactlyTheFoundMember)
{
    const struct {
        qint32 action;
        QString verb;
    } cases[] = {{kActionDelete, "deleted"}, {kActionMove, "moved"}, {kActionCopy, "copied"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb.toStdString());
        QDir(Path("dest")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Path("dest")));
        MakeArchives("found: the needle", "plain words");
        const std::vector<const ResultRecord*> found = Search();
        ASSERT_EQ(found.size(), 2u);
        const QMap<QString, QString> before = Inventory();
        ASSERT_TRUE(before.contains(kOddFound) && before.contains(kTwinFound));

        const QStringList lines = Act(c.action, found);
        ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
        for (const ResultRecord* r : found)
            EXPECT_TRUE(lines.contains("Zipped file " + r->location + "\\data.txt " + c.verb)
                        || lines.contains("Zipped file " + r->location + "\\data.txt " + c.verb + " as " + Path("dest/data (2).txt")))
                << lines.join('\n').toStdString();
        for (const char* archive : {"share/odd.zip", "share/twins.zip"})
            EXPECT_TRUE(RunTool("unzip", {"-tq", Path(archive)}, Path(".")));

        // Only the found members may have gone (and, for a move, arrived in the destination).
        QMap<QString, QString> expected = before;
        QMap<QString, QString> after = Inventory();
        QStringList arrived;
        if (c.action != kActionCopy) {
            for (const QString& key : {QString("share/odd.zip"), QString("share/twins.zip"), kOddFound, kTwinFound})
                expected.remove(key);
            after.remove("share/odd.zip");
            after.remove("share/twins.zip");
        }
        if (c.action == kActionMove) {
            arrived = {after.take("dest/data.txt"), after.take("dest/data (2).txt")};
            arrived.sort();
            QStringList foundContent = {before.value(kOddFound), before.value(kTwinFound)};
            foundContent.sort();
            EXPECT_EQ(arrived, foundContent);
        } else if (c.action == kActionCopy) {
            // A copy replaces a target of the same name: the later record's member stays.
            EXPECT_EQ(after.take("dest/data.txt"),
                      before.value(found[1]->location.endsWith("odd.zip") ? kOddFound : kTwinFound));
        }
        EXPECT_EQ(after, expected);
    }
}

// An archive changed since the search: where the found member can no longer be told apart
// with certainty, nothing is done to any member.
TEST_F(FoundMemberTest, AChangedArchiveIsLeftAlone)
{
    MakeArchives("found: the needle", "plain words");
    const std::vector<const ResultRecord*> found = Search();
    ASSERT_EQ(found.size(), 2u);
    // The same names again, but the found member of odd.zip has other content now, and the
    // twins are alike while the recorded position holds another member.
    const bool oddFirst = found[0]->location.endsWith("odd.zip");
    const ResultRecord odd = *found[oddFirst ? 0 : 1];
    ResultRecord twin = *found[oddFirst ? 1 : 0];
    twin.memberIndex = 2;
    MakeArchives("found: the needle, since changed", "the needle twin");
    const QMap<QString, QString> before = Inventory();
    const QStringList lines = Act(kActionDelete, {&odd, &twin});
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[1].contains(" not deleted: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(" not deleted: ")) << lines[2].toStdString();
    EXPECT_EQ(Inventory(), before);
}

}  // namespace
}  // namespace fendrake::testing
