// SPDX-License-Identifier: MIT
#include "results/AfterSearch.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <sys/stat.h>

#include "FaultyFileSystem.h"
#include "ReportTestSupport.h"
#include "platform/LocalFileSystem.h"

namespace fendrake::testing {
namespace {

// One expected log entry: its level, its text (only a prefix for failure lines) and its image.
struct Line {
    qint32 level;
    QString text;
    qint32 image;
};

bool RunTool(const QString& program, const QStringList& args, const QString& folder = {}, QByteArray* out = nullptr)
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, args);
    // On a timeout the output is not read and false is returned.
    if (!process.waitForFinished(30000))
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class AfterSearchTest : public ::testing::Test {
protected:
    // stage is scratch space for MakeZip and tmp receives extracted archive members.
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        for (const char* folder : {"src", "src/sub", "dest", "tmp", "stage"})
            ASSERT_TRUE(QDir().mkpath(Path(folder)));
    }
    // The immutable flag is lifted again, since otherwise the temporary root could not be removed.
    void TearDown() override
    {
        for (const QString& folder : immutable_)
            RunTool("chattr", {"-i", folder});
    }

    QString Path(const QString& relative) const { return root_.filePath(relative); }

    ResultRecord File(const QString& relative, const QByteArray& content)
    {
        EXPECT_TRUE(WriteAll(Path(relative), content));
        return Found(relative);
    }
    // A record for a path below the root, which need not exist.
    ResultRecord Found(const QString& relative) const
    {
        ResultRecord r;
        // The record splits the absolute path into parent folder and last name.
        r.location = PathFileSystems::ParentOf(Path(relative));
        r.name = PathFileSystems::NameOf(Path(relative));
        return r;
    }
    ResultRecord Member(const QString& archive, const QString& name) const
    {
        ResultRecord r;
        r.location = Path(archive);
        r.name = name;
        r.inArchive = true;
        return r;
    }
    // Builds an archive with the zip tool from member paths and contents.
    void MakeZip(const QString& archive, const std::vector<std::pair<QString, QByteArray>>& members)
    {
        // The staging folder is cleared so that each archive starts from an empty stage.
        QDir(Path("stage")).removeRecursively();
        QStringList names;
        for (const auto& [name, content] : members) {
            ASSERT_TRUE(QDir().mkpath(PathFileSystems::ParentOf(Path("stage/" + name))));
            ASSERT_TRUE(WriteAll(Path("stage/" + name), content));
            names << name;
        }
        // Any old archive is removed first, since zip would otherwise add to it.
        QFile::remove(Path(archive));
        // zip runs inside stage so member names are stored relative to it, such as docs/a.txt.
        ASSERT_TRUE(RunTool("zip", QStringList{"-q", "-X", Path(archive)} + names, Path("stage")));
    }
    QStringList ZipNames(const QString& archive)
    {
        QByteArray out;
        EXPECT_TRUE(RunTool("unzip", {"-Z1", Path(archive)}, {}, &out));
        // unzip -Z1 prints one member name per line.
        return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }
    bool ZipTests(const QString& archive) { return RunTool("unzip", {"-tq", Path(archive)}); }
    // chattr +i; false when the file system does not support it.
    bool MakeImmutable(const QString& relative)
    {
        if (!RunTool("chattr", {"+i", Path(relative)}))
            return false;
        immutable_ << Path(relative);
        return true;
    }

    std::vector<LogEntry> Run(qint32 action, const QString& folder, const std::vector<ResultRecord>& records,
                              FileSystem* fs = nullptr, FileSystem* network = nullptr)
    {
        std::vector<const ResultRecord*> pointers;
        for (const ResultRecord& r : records)
            pointers.push_back(&r);
        // Without fs the local file system is used; without network no UNC path can be served.
        const PathFileSystems fileSystems(fs ? *fs : local_, network);
        CollectingSink sink;
        AfterSearchContext context{pointers, nullptr, false, &sink, &fileSystems, kEnd, {}, Path("tmp")};
        RunAfterSearchAction(context, action, folder);
        // After every run, whatever the action, no extracted copy may remain in tmp.
        EXPECT_EQ(EntriesOf(Path("tmp")), QStringList()) << "extracted copies left behind";
        return sink.entries;
    }

    static void ExpectLines(const std::vector<LogEntry>& got, const std::vector<Line>& expected)
    {
        // On a count mismatch every logged text is printed to show what came out.
        ASSERT_EQ(got.size(), expected.size()) << [&] {
            std::string all;
            for (const LogEntry& e : got)
                all += e.text.toStdString() + "\n";
            return all;
        }();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].level, expected[i].level) << i;
            // A failure line ends with the reason, which the file system words.
            if (expected[i].image == kLogImageFailure)
                EXPECT_TRUE(got[i].text.startsWith(expected[i].text)) << got[i].text.toStdString();
            else
                EXPECT_EQ(got[i].text, expected[i].text) << i;
            EXPECT_EQ(got[i].image, expected[i].image) << i;
            // No entry is coloured.
            EXPECT_EQ(got[i].colour, 0u) << i;
        }
    }

    QTemporaryDir root_;
    LocalFileSystem local_;
    QStringList immutable_;
};

TEST_F(AfterSearchTest, CopyReplacesButNotReadOnlyTargets)
{
    ASSERT_TRUE(WriteAll(Path("dest/a.txt"), "old"));
    ASSERT_TRUE(WriteAll(Path("dest/r.txt"), "protected"));
    // r.txt is made read-only so the copy must fail for it while a.txt is still replaced.
    ASSERT_EQ(::chmod(Path("dest/r.txt").toLocal8Bit().constData(), 0444), 0);
    // Records from src and src/sub both land directly in dest, so sub/b.txt becomes dest/b.txt.
    const std::vector<ResultRecord> records = {File("src/a.txt", "new a"), File("src/sub/b.txt", "b"),
                                               File("src/r.txt", "r")};
    // Every line has level 2; the images are 7 for the opening line, 6 for success, 10 for failure
    // and 9 for the closing line.
    ExpectLines(Run(kActionCopy, Path("dest"), records),
                {{2, "Copying found files to " + Path("dest") + "/...", 7},
                 {2, "File " + Path("src/a.txt") + " copied", 6},
                 {2, "File " + Path("src/sub/b.txt") + " copied", 6},
                 {2, "File " + Path("src/r.txt") + " not copied: ", 10},
                 {2, "End of after search actions", 9}});
    EXPECT_EQ(ReadAll(Path("dest/a.txt")), "new a");
    EXPECT_EQ(ReadAll(Path("dest/b.txt")), "b");
    EXPECT_EQ(ReadAll(Path("dest/r.txt")), "protected");
    EXPECT_EQ(ReadAll(Path("src/a.txt")), "new a");
}

TEST_F(AfterSearchTest, MoveNeverReplacesAnExistingName)
{
    ASSERT_TRUE(WriteAll(Path("dest/a.txt"), "earlier run"));
    // The name with %2%1 must be logged and moved unchanged; self.txt already lies in the target
    // folder.
    const std::vector<ResultRecord> records = {File("src/a.txt", "first"), File("src/sub/a.txt", "second"),
                                               File("src/c%2%1", "c"), File("dest/self.txt", "self")};
    // The target is given with a trailing slash, yet the opening line shows a single one.
    ExpectLines(Run(kActionMove, Path("dest") + "/", records),
                {{2, "Moving found files to " + Path("dest") + "/...", 7},
                 {2, "File " + Path("src/a.txt") + " moved as " + Path("dest/a (2).txt"), 6},
                 {2, "File " + Path("src/sub/a.txt") + " moved as " + Path("dest/a (3).txt"), 6},
                 {2, "File " + Path("src/c%2%1") + " moved", 6},
                 {2, "File " + Path("dest/self.txt") + " not moved: ", 10},
                 {2, "End of after search actions", 9}});
    EXPECT_EQ(ReadAll(Path("dest/self.txt")), "self");
    EXPECT_EQ(ReadAll(Path("dest/a.txt")), "earlier run");
    EXPECT_EQ(ReadAll(Path("dest/a (2).txt")), "first");
    EXPECT_EQ(ReadAll(Path("dest/a (3).txt")), "second");
    EXPECT_EQ(ReadAll(Path("dest/c%2%1")), "c");
    // The sources are gone while the sub folder itself stays.
    EXPECT_EQ(EntriesOf(Path("src")), QStringList{"sub"});
    EXPECT_EQ(EntriesOf(Path("src/sub")), QStringList());
}

TEST_F(AfterSearchTest, MoveWhoseSourceStaysIsNotLoggedAsMoved)
{
    FaultyFileSystem fs;
    fs.undeletableMarker = "/src/";
    const std::vector<ResultRecord> records = {File("src/a.txt", "a")};
    // The expected lines show a move whose delete step fails: it is logged as copied but not
    // deleted, and both copies remain.
    ExpectLines(Run(kActionMove, Path("dest"), records, &fs),
                {{2, "Moving found files to " + Path("dest") + "/...", 7},
                 {2, "File " + Path("src/a.txt") + " copied to " + Path("dest/a.txt") + " but not deleted: ", 10},
                 {2, "End of after search actions", 9}});
    EXPECT_EQ(ReadAll(Path("src/a.txt")), "a");
    EXPECT_EQ(ReadAll(Path("dest/a.txt")), "a");
}

ResultRecord NetworkRecord(const QString& location, const QString& name, bool inArchive = false)
{
    ResultRecord r;
    r.location = location;
    r.name = name;
    r.inArchive = inArchive;
    return r;
}

TEST_F(AfterSearchTest, NetworkFilesReachLocalFolders)
{
    ASSERT_TRUE(QDir().mkpath(Path("net/HOST/share/dir")));
    ASSERT_TRUE(WriteAll(Path("net/HOST/share/dir/a.txt"), "network a"));
    MakeZip("net/HOST/share/x.zip", {{"m.txt", "member"}, {"n.txt", "kept"}});
    // The checks on disk below show that \\HOST\share is served from net/HOST/share.
    UncOnLocalFileSystem network(Path("net"));
    const std::vector<ResultRecord> records = {NetworkRecord("\\\\HOST\\share\\dir", "a.txt"),
                                               NetworkRecord("\\\\HOST\\share\\x.zip", "m.txt", true)};
    ExpectLines(Run(kActionMove, Path("dest"), records, nullptr, &network),
                {{2, "Moving found files to " + Path("dest") + "/...", 7},
                 {2, "File \\\\HOST\\share\\dir\\a.txt moved", 6},
                 {2, "Zipped file \\\\HOST\\share\\x.zip\\m.txt moved", 6},
                 {2, "End of after search actions", 9}});
    EXPECT_EQ(ReadAll(Path("dest/a.txt")), "network a");
    EXPECT_EQ(ReadAll(Path("dest/m.txt")), "member");
    EXPECT_EQ(EntriesOf(Path("net/HOST/share/dir")), QStringList());
    EXPECT_TRUE(ZipTests("net/HOST/share/x.zip"));
    // Only the moved member leaves the archive; n.txt remains and the archive still tests valid.
    EXPECT_EQ(ZipNames("net/HOST/share/x.zip"), QStringList{"n.txt"});
    // Without a network file system the records are reported, not lost.
    ExpectLines(Run(kActionCopy, Path("dest"), {NetworkRecord("\\\\HOST\\share", "x.zip")}),
                {{2, "Copying found files to " + Path("dest") + "/...", 7},
                 {2, "File \\\\HOST\\share\\x.zip not copied: ", 10},
                 {2, "End of after search actions", 9}});
}

TEST_F(AfterSearchTest, MoveIntoAFullDiskKeepsTheSource)
{
    ASSERT_TRUE(QDir().mkpath(Path("net/HOST/share")));
    ASSERT_TRUE(WriteAll(Path("net/HOST/share/a.txt"), "more than four bytes"));
    UncOnLocalFileSystem network(Path("net"));
    FaultyFileSystem full;
    // The expected results show that writes past 4 bytes fail: the 20-byte source is kept and no
    // partial file stays in dest.
    full.writeLimit = 4;
    ExpectLines(Run(kActionMove, Path("dest"), {NetworkRecord("\\\\HOST\\share", "a.txt")}, &full, &network),
                {{2, "Moving found files to " + Path("dest") + "/...", 7},
                 {2, "File \\\\HOST\\share\\a.txt not moved: ", 10},
                 {2, "End of after search actions", 9}});
    EXPECT_EQ(ReadAll(Path("net/HOST/share/a.txt")), "more than four bytes");
    EXPECT_EQ(EntriesOf(Path("dest")), QStringList());
}

TEST_F(AfterSearchTest, DeleteFilesAndReportWhatStays)
{
    ResultRecord folder = Found("src/sub");
    // A folder record is refused by delete rather than removed with its contents.
    folder.directory = true;
    ASSERT_TRUE(WriteAll(Path("outside.txt"), "outside"));
    ResultRecord hostile = Found("src/x");
    // A name reaching outside its location with ../ is refused, and the file it points at stays.
    hostile.name = "../outside.txt";
    const std::vector<ResultRecord> records = {File("src/a.txt", "a"), Found("src/missing.txt"), folder, hostile};
    ExpectLines(Run(kActionDelete, QString(), records),
                {{2, "Deleting found files...", 7},
                 {2, "File " + Path("src/a.txt") + " deleted", 6},
                 {2, "File " + Path("src/missing.txt") + " not deleted: ", 10},
                 {2, "File " + Path("src/sub") + " not deleted: ", 10},
                 {2, "File " + Path("src/../outside.txt") + " not deleted: ", 10},
                 {2, "End of after search actions", 9}});
    EXPECT_EQ(EntriesOf(Path("src")), QStringList{"sub"});
    EXPECT_EQ(ReadAll(Path("outside.txt")), "outside");
}

TEST_F(AfterSearchTest, NothingToDo)
{
    const std::vector<ResultRecord> one = {File("src/a.txt", "a")};
    // Copy and move with no target folder, no action and the unknown action 4 all log nothing at
    // all.
    EXPECT_TRUE(Run(kActionCopy, QString(), one).empty());
    EXPECT_TRUE(Run(kActionMove, QString(), one).empty());
    EXPECT_TRUE(Run(kActionNone, Path("dest"), one).empty());
    EXPECT_TRUE(Run(4, Path("dest"), one).empty());
    // Delete needs no folder; with no records it still logs its opening and closing lines.
    ExpectLines(Run(kActionDelete, Path("dest"), {}),
                {{2, "Deleting found files...", 7}, {2, "End of after search actions", 9}});
    EXPECT_EQ(ReadAll(Path("src/a.txt")), "a");
}

TEST_F(AfterSearchTest, ArchiveMembers)
{
    const struct {
        qint32 action;
        QString member;
        QStringList destAfter;
        QStringList zipAfter;
        QString verb;
    } cases[] = {
        {kActionCopy, "a.txt", {"a.txt"}, {"b.txt", "c.txt", "docs/a.txt"}, "copied"},
        {kActionMove, "a.txt", {"a.txt"}, {"b.txt", "c.txt"}, "moved"},
        {kActionDelete, "B.TXT", {}, {"c.txt", "docs/a.txt"}, "deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb.toStdString());
        QDir(Path("dest")).removeRecursively();
        QDir().mkpath(Path("dest"));
        MakeZip("x.zip", {{"b.txt", "bravo"}, {"c.txt", "charlie"}, {"docs/a.txt", "alpha"}});
        const QByteArray before = ReadAll(Path("x.zip"));
        // gone.zip does not exist and zz.txt is not in x.zip; both fail before the real member is
        // handled.
        const std::vector<ResultRecord> records = {Member("gone.zip", "a.txt"), Member("x.zip", "zz.txt"),
                                                   Member("x.zip", c.member)};
        const QString opening = c.action == kActionDelete ? QString("Deleting found files...")
            : (c.action == kActionCopy ? "Copying" : "Moving") + QString(" found files to ") + Path("dest") + "/...";
        const QString verbNot = " not " + c.verb + ": ";
        ExpectLines(Run(c.action, Path("dest"), records),
                    {{2, opening, 7},
                     {2, "Zipped file " + Path("gone.zip") + "\\a.txt" + verbNot, 10},
                     {2, "Zipped file " + Path("x.zip") + "\\zz.txt" + verbNot, 10},
                     {2, "Zipped file " + Path("x.zip") + "\\" + c.member + " " + c.verb, 6},
                     {2, "End of after search actions", 9}});
        EXPECT_EQ(EntriesOf(Path("dest")), c.destAfter);
        if (!c.destAfter.isEmpty()) {
            EXPECT_EQ(ReadAll(Path("dest/a.txt")), "alpha");
        }
        EXPECT_TRUE(ZipTests("x.zip"));
        QStringList names = ZipNames("x.zip");
        names.sort();
        EXPECT_EQ(names, c.zipAfter);
        if (c.action == kActionCopy) {
            EXPECT_EQ(ReadAll(Path("x.zip")), before);
        }
    }
}

TEST_F(AfterSearchTest, SameMemberNamesFromTwoArchivesStayApart)
{
    MakeZip("x.zip", {{"a.txt", "from x"}, {"keep.txt", "k"}});
    MakeZip("y.zip", {{"d/a.txt", "from y"}, {"keep.txt", "k"}});
    // Both members are named a.txt; the second, from d/ in y.zip, is renamed rather than mixed
    // with the first.
    ExpectLines(Run(kActionMove, Path("dest"), {Member("x.zip", "a.txt"), Member("y.zip", "a.txt")}),
                {{2, "Moving found files to " + Path("dest") + "/...", 7},
                 {2, "Zipped file " + Path("x.zip") + "\\a.txt moved", 6},
                 {2, "Zipped file " + Path("y.zip") + "\\a.txt moved as " + Path("dest/a (2).txt"), 6},
                 {2, "End of after search actions", 9}});
    EXPECT_EQ(ReadAll(Path("dest/a.txt")), "from x");
    EXPECT_EQ(ReadAll(Path("dest/a (2).txt")), "from y");
    EXPECT_TRUE(ZipTests("x.zip"));
    EXPECT_EQ(ZipNames("y.zip"), QStringList{"keep.txt"});
}

TEST_F(AfterSearchTest, ReadOnlyFoldersStopNothingButTheFileConcerned)
{
    const std::vector<ResultRecord> records = {File("src/a.txt", "a")};
    MakeZip("src/sub/x.zip", {{"m.txt", "member"}});
    // Root ignores permission bits, so an immutable folder is needed to make dest refuse writes.
    if (!MakeImmutable("dest"))
        GTEST_SKIP() << "chattr +i is not supported here, so a read-only folder cannot be made for root";
    ExpectLines(Run(kActionMove, Path("dest"), records),
                {{2, "Moving found files to " + Path("dest") + "/...", 7},
                 {2, "File " + Path("src/a.txt") + " not moved: ", 10},
                 {2, "End of after search actions", 9}});
    EXPECT_EQ(ReadAll(Path("src/a.txt")), "a");

    ASSERT_TRUE(RunTool("chattr", {"-i", Path("dest")}));
    // With src and the archive immutable, the copies succeed but neither the file nor the member
    // can be removed from its source.
    ASSERT_TRUE(MakeImmutable("src"));
    ASSERT_TRUE(MakeImmutable("src/sub/x.zip"));
    ExpectLines(Run(kActionMove, Path("dest"), {records[0], Member("src/sub/x.zip", "m.txt")}),
                {{2, "Moving found files to " + Path("dest") + "/...", 7},
                 {2, "File " + Path("src/a.txt") + " copied to " + Path("dest/a.txt") + " but not deleted: ", 10},
                 {2, "Zipped file " + Path("src/sub/x.zip") + "\\m.txt copied to " + Path("dest/m.txt")
                      + " but not removed from the archive: ", 10},
                 {2, "End of after search actions", 9}});
    EXPECT_EQ(ReadAll(Path("src/a.txt")), "a");
    EXPECT_EQ(ReadAll(Path("dest/m.txt")), "member");
    EXPECT_TRUE(ZipTests("src/sub/x.zip"));
}

}  // namespace
}  // namespace fendrake::testing
