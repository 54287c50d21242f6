// SPDX-License-Identifier: MIT
// Deleting members: the rewritten archive passes unzip -t, the other members survive byte for
// byte, and a process killed in the middle leaves either the old or the new archive.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZipTestTools.h"

namespace fendrake::ziptest {
namespace {

// Builds archives with the Info-ZIP command-line tool, deletes members through a CZipArchive
// opened read-write, and checks the result with unzip and with byte comparisons against the file
// as it was before the delete. makeArchive writes members m0..m(n-1) under src, zips them and
// returns their contents keyed by name. expectMembers then tests the archive with unzip -t,
// streams it through CZipArchive and extracts each member by name with unzip. The kill tests fork
// a child that deletes member 1 and end it either from the rewrite hook, at a stage and occurrence
// held in two file-level globals, or by a timed SIGKILL from the parent.
class ZipDeleteTest : public ZipFixture {
public:
    // Members m0..m(n-1) of different sizes, made by Info-ZIP.
    QMap<QString, QByteArray> makeArchive(const QString& name, int count, qsizetype unit, const QString& extra = {})
    {
        QMap<QString, QByteArray> files;
        QDir().mkpath(path("src"));
        for (int i = 0; i < count; ++i) {
            const QString member = QString("m%1.bin").arg(i);
            // Even indices get "text " repeated, odd ones the other generator, and member i is
            // unit*(i+1) bytes long. With unit 40000: m0 is 8000 repeats (40000 bytes), m1 is
            // 80000 bytes, m2 is 24000 repeats (120000 bytes).
            const QByteArray bytes = (i % 2) ? noise(unit * (i + 1), quint32(i)) : QByteArray("text ").repeated(unit * (i + 1) / 5);
            writeAll(path("src/" + member), bytes);
            files.insert(member, bytes);
        }
        QFile::remove(path(name));
        // QMap keys come out sorted, and the tests use at most 6 members, so zip receives m0..m5
        // in order; that is why the tests can treat index i as m<i>.
        shell(QString("cd src && zip -q ../%1 %2 %3").arg(name, QStringList(files.keys()).join(' '), extra));
        return files;
    }

    void expectMembers(const QString& archive, const QMap<QString, QByteArray>& files)
    {
        // An exit code of 0 from unzip -tq means every member passed unzip's own test.
        EXPECT_EQ(run(dir_.path(), "unzip -tq " + archive), 0);
        CZipArchive zip;
        zip.OpenArchive(fs_, path(archive));
        EXPECT_EQ(streamAll(zip), files);
        // Clearing check first keeps a file extracted in an earlier case from satisfying a later
        // comparison.
        QDir(path("check")).removeRecursively();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            // -o lets unzip overwrite without prompting, which would otherwise block the run.
            EXPECT_EQ(run(dir_.path(), QString("unzip -qo %1 %2 -d check").arg(archive, it.key())), 0);
            EXPECT_EQ(readAll(path("check/" + it.key())), it.value()) << it.key().toStdString();
        }
    }
};

TEST_F(ZipDeleteTest, DeletingFirstMiddleAndLastMember)
{
    // stubAndComment prepends bytes before the first member and sets an archive comment, so the
    // rewrite must keep both the shifted offsets and the trailing comment.
    struct Case {
        const char* name;
        int index;
        bool stubAndComment;
    } cases[] = {
        {"first", 0, false}, {"middle", 2, false}, {"last", 4, false},
        {"first after a stub", 0, true}, {"last after a stub", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = makeArchive("a.zip", 5, 40000);
        if (c.stubAndComment) {
            // After the 3000-byte prefix, zip -A adjusts the stored offsets to count it, and -z
            // reads the new archive comment from standard input.
            writeAll(path("a.zip"), noise(3000, 5) + readAll(path("a.zip")));
            shell("zip -qA a.zip && echo 'kept comment' | zip -qz a.zip");
        }
        // The mode is set to 0640 before the delete and compared after it, so the rewritten file
        // must carry over the original permissions.
        ASSERT_EQ(::chmod(QFile::encodeName(path("a.zip")).constData(), 0640), 0);
        const QByteArray before = readAll(path("a.zip"));
        // localOffsets gives one local header offset per member in order; the removed span and the
        // expected new offsets are derived from them.
        const QList<qint64> offsets = localOffsets("a.zip");
        const qint64 dirStart = before.indexOf(QByteArray("PK\x01\x02", 4));
        CZipArchive zip;
        zip.OpenArchive(fs_, path("a.zip"), CZipArchive::openReadWrite);
        const QByteArray comment = zip.Comment();
        ASSERT_TRUE(zip.DeleteMember(c.index));
        zip.CloseArchive();
        files.remove(QString("m%1.bin").arg(c.index));
        expectMembers("a.zip", files);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path("a.zip")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);

        // The bytes: everything before the member, then everything after it up to the old
        // directory, then the new directory.
        const QByteArray after = readAll(path("a.zip"));
        const qint64 from = offsets[c.index];
        // The deleted span runs to the next member's header, or to the directory start when the
        // last member goes. Deleting index 2: from = offsets[2], to = offsets[3], and to - from
        // bytes disappear.
        const qint64 to = c.index + 1 < offsets.size() ? offsets[c.index + 1] : dirStart;
        EXPECT_EQ(after.left(from), before.left(from));
        // The bytes that followed the deleted member, up to the old directory, now start where the
        // deleted member started.
        EXPECT_EQ(after.mid(from, dirStart - to), before.mid(to, dirStart - to));
        // The new directory begins right after the moved bytes, at from + (dirStart - to).
        EXPECT_EQ(after.indexOf(QByteArray("PK\x01\x02", 4)), from + dirStart - to);
        EXPECT_TRUE(after.endsWith(comment));
        QList<qint64> expected = offsets;
        expected.removeAt(c.index);
        // Every member after the deleted one moves down by exactly the deleted length; the members
        // before it keep their offsets.
        for (int i = c.index; i < expected.size(); ++i)
            expected[i] -= to - from;
        EXPECT_EQ(localOffsets("a.zip"), expected);
    }
}

TEST_F(ZipDeleteTest, SeveralDeletionsAndReadsBeforeClosing)
{
    auto files = makeArchive("a.zip", 6, 30000);
    CZipArchive zip;
    zip.OpenArchive(fs_, path("a.zip"), CZipArchive::openReadWrite);
    // Indices count in the current list, not the original. Deleting 1 leaves m0 m2 m3 m4 m5,
    // deleting 0 leaves m2 m3 m4 m5, and deleting 2 removes m4.
    ASSERT_TRUE(zip.DeleteMember(1));
    ASSERT_TRUE(zip.DeleteMember(0));
    ASSERT_TRUE(zip.DeleteMember(2));  // m4 of m2 m3 m4 m5
    // Only three members (m2 m3 m5) are left, so index 3 is past the end and the call fails
    // without throwing.
    EXPECT_FALSE(zip.DeleteMember(3));
    EXPECT_FALSE(zip.DeleteMember(-1));
    for (const int i : {0, 1, 4})
        files.remove(QString("m%1.bin").arg(i));
    // Members still read from where they are in the file as it was opened.
    EXPECT_EQ(streamAll(zip), files);
    zip.CloseArchive();
    expectMembers("a.zip", files);

    // Deleting index 0 until the count reaches 0 checks that an archive emptied by deletion still
    // reopens and reports no members.
    zip.OpenArchive(fs_, path("a.zip"), CZipArchive::openReadWrite);
    while (zip.MemberCount() > 0)
        ASSERT_TRUE(zip.DeleteMember(0));
    zip.CloseArchive();
    zip.OpenArchive(fs_, path("a.zip"));
    EXPECT_EQ(zip.MemberCount(), 0);
}

// The archive is written beside itself first; that name must stay within the limit of 255 bytes.
TEST_F(ZipDeleteTest, ArchiveWithTheLongestNameAllowed)
{
    // 251 ASCII letters plus ".zip" make exactly 255 bytes.
    const QString name = QString(251, u'a') + ".zip";
    auto files = makeArchive(name, 3, 1000);
    CZipArchive zip;
    zip.OpenArchive(fs_, path(name), CZipArchive::openReadWrite);
    ASSERT_TRUE(zip.DeleteMember(1));
    EXPECT_NO_THROW(zip.CloseArchive());
    files.remove("m1.bin");
    expectMembers(name, files);
}

TEST_F(ZipDeleteTest, NothingChangesWithoutAWritableCleanClose)
{
    makeArchive("a.zip", 3, 1000);
    const QByteArray before = readAll(path("a.zip"));
    CZipArchive zip;
    zip.OpenArchive(fs_, path("a.zip"));
    try {
        // Deleting from an archive opened without openReadWrite must throw a file error instead of
        // returning false.
        zip.DeleteMember(0);
        ADD_FAILURE() << "deleted from a read-only archive";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.cause(), CZipException::fileError);
    }
    zip.CloseArchive();

    zip.OpenArchive(fs_, path("a.zip"), CZipArchive::openReadWrite);
    ASSERT_TRUE(zip.DeleteMember(0));
    // CloseArchive(true) is expected to drop the pending delete; the final byte comparison depends
    // on it.
    zip.CloseArchive(true);
    {
        // This archive goes out of scope without CloseArchive, and its delete must not reach the
        // file either.
        CZipArchive dropped;
        dropped.OpenArchive(fs_, path("a.zip"), CZipArchive::openReadWrite);
        ASSERT_TRUE(dropped.DeleteMember(1));
    }
    EXPECT_EQ(readAll(path("a.zip")), before);
    // Only a.zip remains in the directory, so neither dropped close leaves a file behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList {"a.zip"});
}

TEST_F(ZipDeleteTest, MembersOutOfDirectoryOrderAreNotDeleted)
{
    // The directory lists the second member first: moving "the bytes after the next member"
    // would cut the wrong data, so the delete is refused and the archive stays readable.
    makeWithPython("import struct, zipfile\n"
                   "z = zipfile.ZipFile('o.zip', 'w')\n"
                   "z.writestr('one.txt', b'first')\n"
                   "z.writestr('two.txt', b'second')\n"
                   "z.close()\n"
                   "b = open('o.zip', 'rb').read()\n"
                   "start = b.index(b'PK\\x01\\x02')\n"
                   "second = b.index(b'PK\\x01\\x02', start + 4)\n"
                   "end = b.index(b'PK\\x05\\x06')\n"
                   "open('o.zip', 'wb').write(b[:start] + b[second:end] + b[start:second] + b[end:])\n");
    const QByteArray before = readAll(path("o.zip"));
    CZipArchive zip;
    zip.OpenArchive(fs_, path("o.zip"), CZipArchive::openReadWrite);
    EXPECT_EQ(streamAll(zip), (QMap<QString, QByteArray> {{"one.txt", "first"}, {"two.txt", "second"}}));
    // Both deletions are refused, whichever member is chosen, and the bytes stay identical.
    EXPECT_FALSE(zip.DeleteMember(0));
    EXPECT_FALSE(zip.DeleteMember(1));
    zip.CloseArchive();
    EXPECT_EQ(readAll(path("o.zip")), before);
}

// The stage at which the child kills itself, and at which occurrence of it.
CZipArchive::RewriteStage g_killStage;
// Counts down on each matching stage; the child kills itself when it reaches zero.
int g_killAt = 0;

void killAtStage(CZipArchive::RewriteStage stage)
{
    // SIGKILL cannot be caught, so the child dies with no destructors or cleanup, as a crash
    // would. With stage Copying and count 4, the fourth Copying report kills it.
    if (stage == g_killStage && --g_killAt == 0)
        ::raise(SIGKILL);
}

// Deletes member 1 in a child process; returns after the child ended or was killed.
void deleteInChild(const QString& archive, CZipArchive::RewriteHook hook, int killAfterMicroseconds)
{
    // The work runs in a forked child so that killing it leaves the test process and its fixture
    // running.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child builds its own file system object and installs the hook only in its own
        // address space, so the parent's later runs are unaffected.
        LocalFileSystem fs;
        CZipArchive::SetRewriteHook(hook);
        CZipArchive zip;
        zip.OpenArchive(fs, archive, CZipArchive::openReadWrite);
        zip.DeleteMember(1);
        zip.CloseArchive();
        ::_exit(0);
    }
    // A negative delay means no timed kill, so only the hook, if any, can end the child early.
    if (killAfterMicroseconds >= 0) {
        ::usleep(useconds_t(killAfterMicroseconds));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    // Waiting reaps the child, so the archive is inspected only after the child has ended.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
}

// Kept members keep their stored names exactly, in the local header and in the directory,
// whatever separators and flags they were written with; unzip -t then finds nothing amiss.
TEST_F(ZipDeleteTest, KeptMembersKeepTheirStoredNames)
{
    // Each backslash pair in C++ becomes one escaped backslash in Python, so the stored names hold
    // single backslashes, as the expected output shows.
    makeWithPython("import zipfile\n"
                   "z = zipfile.ZipFile('names.zip', 'w')\n"
                   "for name in ['gone.txt', 'win\\\\keep\\\\kept.txt', 'unix/keep/kept2.txt', 'mixed\\\\a/b.txt']:\n"
                   "    z.writestr(name, 'content of ' + name)\n"
                   "z.close()\n");
    {
        CZipArchive zip;
        zip.OpenArchive(fs_, path("names.zip"), CZipArchive::openReadWrite);
        // Index 0 is gone.txt; the three names with mixed separators must come through the rewrite
        // unchanged.
        ASSERT_TRUE(zip.DeleteMember(0));
        zip.CloseArchive();
    }
    EXPECT_EQ(run(dir_.path(), "unzip -tq names.zip"), 0);
    // Local and central names, as python's zipfile reads them byte for byte.
    makeWithPython("import struct, zipfile\n"
                   "z = zipfile.ZipFile('names.zip')\n"
                   "f = open('names.zip', 'rb')\n"
                   "out = open('names.txt', 'w')\n"
                   "for i in z.infolist():\n"
                   "    f.seek(i.header_offset)\n"
                   "    h = f.read(30)\n"
                   "    local = f.read(struct.unpack('<H', h[26:28])[0])\n"
                   "    out.write('%s|%s\\n' % (i.orig_filename, local.decode()))\n"
                   "    assert z.read(i) == ('content of ' + i.orig_filename).encode()\n");
    // Each line pairs the directory name with the local header name; both sides must match each
    // other and the name as first written.
    EXPECT_EQ(readAll(path("names.txt")),
              QByteArray("win\\keep\\kept.txt|win\\keep\\kept.txt\n"
                         "unix/keep/kept2.txt|unix/keep/kept2.txt\n"
                         "mixed\\a/b.txt|mixed\\a/b.txt\n"));
}

TEST_F(ZipDeleteTest, KilledDeleteLeavesTheOldOrTheNewArchive)
{
    // Four members of 1.5, 3, 4.5 and 6 million bytes make the rewrite last long enough for timed
    // kills to land inside it.
    makeArchive("a.zip", 4, 1500 * 1000);
    const QByteArray oldBytes = readAll(path("a.zip"));
    // The same delete on a copy records how long it takes and what the finished file looks like.
    ASSERT_TRUE(QFile::copy(path("a.zip"), path("ref.zip")));
    QElapsedTimer timer;
    timer.start();
    {
        CZipArchive zip;
        zip.OpenArchive(fs_, path("ref.zip"), CZipArchive::openReadWrite);
        ASSERT_TRUE(zip.DeleteMember(1));
        zip.CloseArchive();
    }
    const qint64 deleteMicros = timer.nsecsElapsed() / 1000;
    const QByteArray newBytes = readAll(path("ref.zip"));
    ASSERT_NE(oldBytes, newBytes);

    using Stage = CZipArchive::RewriteStage;
    struct Case {
        Stage stage;
        int occurrence;
        bool replaced;
    } cases[] = {
        {Stage::TempCreated, 1, false}, {Stage::Copying, 1, false}, {Stage::Copying, 4, false},
        {Stage::DirectoryWritten, 1, false}, {Stage::Flushed, 1, false}, {Stage::Replaced, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stage) << "#" << c.occurrence);
        writeAll(path("a.zip"), oldBytes);
        g_killStage = c.stage;
        g_killAt = c.occurrence;
        deleteInChild(path("a.zip"), &killAtStage, -1);
        EXPECT_EQ(readAll(path("a.zip")), c.replaced ? newBytes : oldBytes);
        EXPECT_EQ(run(dir_.path(), "unzip -tq a.zip"), 0);
    }
    // Kills at random moments across the whole operation (open included).
    auto* random = QRandomGenerator::global();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        writeAll(path("a.zip"), oldBytes);
        // The delay is drawn from [0, 1.5 × deleteMicros]; the +1 keeps the bound at least 1. Some
        // delays outlast the child, so a round can also end with the delete complete.
        deleteInChild(path("a.zip"), nullptr, int(random->bounded(qint64(deleteMicros * 3 / 2 + 1))));
        const QByteArray now = readAll(path("a.zip"));
        // Any kill moment must leave one of the two whole files, never a mix of them.
        EXPECT_TRUE(now == oldBytes || now == newBytes);
        EXPECT_EQ(run(dir_.path(), "unzip -tq a.zip"), 0);
    }
}

}  // namespace
}  // namespace fendrake::ziptest
