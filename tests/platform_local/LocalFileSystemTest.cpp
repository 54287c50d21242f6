// SPDX-License-Identifier: MIT
#include "platform/LocalFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

using namespace fendrake;

namespace {

// Each test gets its own temporary folder dir_ and a LocalFileSystem; every helper builds its
// paths inside that folder.
class LocalFileSystemTest : public ::testing::Test {
protected:
    // Joins with a single '/', so "a" becomes "<dir>/a"; the name is not normalised, so "x/y"
    // reaches a subfolder.
    QString path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // A failed ASSERT here returns only from this helper, not from the test that called it.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray readFile(const QString& name)
    {
        QFile f(path(name));
        // A file that cannot be opened reads as "<missing>", so a comparison shows that it is
        // absent rather than empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList names()
    {
        QStringList out;
        // The callback returns true to keep listing. A failed listing is a non-fatal failure, so
        // the names gathered so far are still returned.
        EXPECT_TRUE(fs_.list(dir_.path(), [&](const FileInfo& info) {
                           out << info.name;
                           return true;
                       }).ok());
        // Sorted so that comparisons do not depend on the order in which list visits entries.
        out.sort();
        return out;
    }

    // Runs call and tells whether it came back on its own. A call still waiting for a writer
    // of the FIFO after a few seconds is released by opening the write end, so that a fault
    // fails the test instead of hanging the run.
    template <typename Call>
    bool returnsWithoutAWriter(const QString& fifo, Call call)
    {
        // done tells the watchdog that call came back; released records that the watchdog had to
        // open the write end.
        std::atomic<bool> done {false};
        std::atomic<bool> released {false};
        std::thread watchdog([&] {
            // 50 polls of 100 ms give the call about five seconds before it is released.
            for (int i = 0; i < 50 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done) {
                released = true;
                // O_NONBLOCK keeps this open from waiting itself. A call blocked opening the FIFO
                // for reading is a reader, so this open succeeds and lets it return; with no
                // reader the open fails and nothing changes.
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        call();
        done = true;
        watchdog.join();
        // True only when the watchdog never had to step in.
        return !released;
    }

    QTemporaryDir dir_;
    LocalFileSystem fs_;
};

// Expected bits: a plain file gets Archive, a leading dot adds Hidden, mode 0444 adds ReadOnly,
// and a folder gets Directory alone with size 0.
TEST_F(LocalFileSystemTest, StatDerivesDosBits)
{
    writeFile("plain.txt", "abc");
    writeFile(".hidden", "x");
    writeFile("locked", "x");
    // 0444 removes every write bit, which is what ReadOnly is derived from.
    ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0444), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("sub"));

    struct Case {
        const char* name;
        quint32 attributes;
        qint64 size;
    } cases[] = {
        {"plain.txt", kAttrArchive, 3},
        {".hidden", kAttrArchive | kAttrHidden, 1},
        {"locked", kAttrArchive | kAttrReadOnly, 1},
        {"sub", kAttrDirectory, 0},
    };
    // The files were just created, so their modified and created times must lie within 60 seconds
    // of the wall clock; accessed is only required to be positive.
    const qint64 now = std::time(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileInfo info;
        ASSERT_TRUE(fs_.stat(path(c.name), &info).ok());
        EXPECT_EQ(info.name, QString::fromLatin1(c.name));
        EXPECT_EQ(info.fullPath, path(c.name));
        EXPECT_EQ(info.attributes, c.attributes);
        EXPECT_EQ(info.size, c.size);
        EXPECT_NEAR(double(info.modified), double(now), 60.0);
        EXPECT_NEAR(double(info.created), double(now), 60.0);
        EXPECT_GT(info.accessed, 0);
    }
    FileInfo missing;
    // A missing path reports errno ENOENT as the status code.
    EXPECT_EQ(fs_.stat(path("nope"), &missing).code(), ENOENT);
}

TEST_F(LocalFileSystemTest, ListStopsWhenAskedAndReportsMissingFolder)
{
    writeFile("a", "1");
    writeFile("b", "2");
    writeFile("c", "3");
    EXPECT_EQ(names(), (QStringList{"a", "b", "c"}));
    int seen = 0;
    // ++seen reaches 2 on the second entry and 2 < 2 is false, so the listing stops after two
    // entries and still reports success.
    EXPECT_TRUE(fs_.list(dir_.path(), [&](const FileInfo&) { return ++seen < 2; }).ok());
    EXPECT_EQ(seen, 2);
    const IoStatus status = fs_.list(path("absent"), [](const FileInfo&) { return true; });
    EXPECT_EQ(status.code(), ENOENT);
    // The error message names the folder that was asked for.
    EXPECT_TRUE(status.message().contains("absent"));
}

TEST_F(LocalFileSystemTest, OpenModes)
{
    writeFile("data", "0123456789");
    IoStatus status;
    // Neither ReadOnly nor ReadWrite creates a missing file; both fail with ENOENT.
    EXPECT_EQ(fs_.open(path("absent"), OpenMode::ReadOnly, &status), nullptr);
    EXPECT_EQ(status.code(), ENOENT);
    EXPECT_EQ(fs_.open(path("absent"), OpenMode::ReadWrite, &status), nullptr);
    EXPECT_EQ(status.code(), ENOENT);
    // A folder cannot be opened as a file and reports EISDIR.
    EXPECT_EQ(fs_.open(dir_.path(), OpenMode::ReadOnly, &status), nullptr);
    EXPECT_EQ(status.code(), EISDIR);

    auto ro = fs_.open(path("data"), OpenMode::ReadOnly, &status);
    ASSERT_NE(ro, nullptr);
    // A handle opened ReadOnly refuses writes.
    EXPECT_FALSE(ro->write("x", 1).ok());

    auto rw = fs_.open(path("data"), OpenMode::ReadWrite, &status);
    ASSERT_NE(rw, nullptr);
    // Writing "AB" at 8 overwrites "89" and leaves the position at 10; truncating to 9 then drops
    // the B, giving "01234567A".
    ASSERT_TRUE(rw->seek(8).ok());
    ASSERT_TRUE(rw->write("AB", 2).ok());
    EXPECT_EQ(rw->position(), 10);
    ASSERT_TRUE(rw->truncate(9).ok());
    qint64 size = 0;
    ASSERT_TRUE(rw->size(&size).ok());
    EXPECT_EQ(size, 9);
    ASSERT_TRUE(rw->flush().ok());
    ASSERT_TRUE(rw->close().ok());
    EXPECT_EQ(readFile("data"), QByteArray("01234567A"));

    // CreateTruncate empties an existing file to size 0 and also creates a missing one.
    auto created = fs_.open(path("data"), OpenMode::CreateTruncate, &status);
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(created->size(&size).ok());
    EXPECT_EQ(size, 0);
    auto fresh = fs_.open(path("fresh"), OpenMode::CreateTruncate, &status);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(QFile::exists(path("fresh")));
}

TEST_F(LocalFileSystemTest, LargeReadFillsTheBufferAndEndReadsZero)
{
    // 3 MiB plus 17 bytes filled with i*7 cut to a byte, so any chunk read out of place differs
    // from the original.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    writeFile("big", big);
    IoStatus status;
    auto f = fs_.open(path("big"), OpenMode::ReadOnly, &status);
    ASSERT_NE(f, nullptr);
    QByteArray got(big.size() + 100, '\0');
    qint64 n = 0;
    // One read into a buffer 100 bytes larger than the file must return the whole file, not just a
    // partial count.
    ASSERT_TRUE(f->read(got.data(), got.size(), &n).ok());
    EXPECT_EQ(n, big.size());
    EXPECT_EQ(got.left(n), big);
    // At the end of the file a read succeeds with 0 bytes instead of failing.
    ASSERT_TRUE(f->read(got.data(), got.size(), &n).ok());
    EXPECT_EQ(n, 0);
    // Seeking 5 bytes before the end and asking for 100 returns only those 5 and leaves the
    // position at the file size.
    ASSERT_TRUE(f->seek(big.size() - 5).ok());
    ASSERT_TRUE(f->read(got.data(), 100, &n).ok());
    EXPECT_EQ(n, 5);
    EXPECT_EQ(f->position(), big.size());
}

TEST_F(LocalFileSystemTest, CopyHonoursOverwriteAndLeavesNoTemporaryFile)
{
    writeFile("src", "new bytes");
    writeFile("dst", "old");
    // Mode 0640 is set so that the copy's mode can be checked against it below.
    ASSERT_EQ(::chmod(QFile::encodeName(path("src")).constData(), 0640), 0);

    // Without overwrite an existing target gives EEXIST and its old content stays.
    const IoStatus refused = fs_.copy(path("src"), path("dst"), false);
    EXPECT_EQ(refused.code(), EEXIST);
    EXPECT_EQ(readFile("dst"), QByteArray("old"));

    ASSERT_TRUE(fs_.copy(path("src"), path("dst"), true).ok());
    EXPECT_EQ(readFile("dst"), QByteArray("new bytes"));
    ASSERT_TRUE(fs_.copy(path("src"), path("other"), false).ok());
    EXPECT_EQ(readFile("other"), QByteArray("new bytes"));
    FileInfo a, b;
    ASSERT_TRUE(fs_.stat(path("src"), &a).ok());
    ASSERT_TRUE(fs_.stat(path("other"), &b).ok());
    // The copy carries over the modification time and the permission bits of the source.
    EXPECT_EQ(a.modified, b.modified);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("other")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A missing source gives ENOENT, a folder source EISDIR, and a target folder that does not
    // exist ENOENT; missing folders are not created.
    EXPECT_EQ(fs_.copy(path("absent"), path("x"), true).code(), ENOENT);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    EXPECT_EQ(fs_.copy(path("folder"), path("x"), true).code(), EISDIR);
    EXPECT_EQ(fs_.copy(path("src"), path("no/such/dir/x"), true).code(), ENOENT);
    // No temporary file is left by any copy, including the ones that failed.
    EXPECT_EQ(names(), (QStringList{"dst", "folder", "other", "src"}));
}

// A FIFO in a searched folder has no writer: reading or copying it must fail, not wait.
TEST_F(LocalFileSystemTest, FifoIsRefusedWithoutWaitingForAWriter)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    IoStatus opened;
    // The handle open returns is discarded; only the status is checked, and a FIFO must be refused
    // with EINVAL.
    EXPECT_TRUE(returnsWithoutAWriter(path("pipe"), [&] { fs_.open(path("pipe"), OpenMode::ReadOnly, &opened); }));
    EXPECT_EQ(opened.code(), EINVAL);
    IoStatus copied;
    EXPECT_TRUE(returnsWithoutAWriter(path("pipe"), [&] { copied = fs_.copy(path("pipe"), path("copy"), true); }));
    EXPECT_EQ(copied.code(), EINVAL);
    // The failed copy created neither "copy" nor any temporary file.
    EXPECT_EQ(names(), QStringList {"pipe"});
}

// The temporary file beside the target must stay within the name limit of 255 bytes too.
TEST_F(LocalFileSystemTest, CopyToTheLongestNameAllowed)
{
    // 251 'n' characters plus ".txt" make 255 ASCII characters, hence 255 bytes.
    const QString longName = QString(251, u'n') + ".txt";
    writeFile("src", "bytes");
    const IoStatus status = fs_.copy(path("src"), path(longName), false);
    // On failure the status message is printed with the test output.
    EXPECT_TRUE(status.ok()) << status.message().toStdString();
    EXPECT_EQ(readFile(longName), QByteArray("bytes"));
    EXPECT_EQ(names(), (QStringList {longName, "src"}));
}

// A name whose bytes are no text in the system's encoding could not be opened again by the
// path the listing would give; it is left out rather than reported under a wrong name.
TEST_F(LocalFileSystemTest, ListLeavesOutNamesThatDoNotDecode)
{
    // The file is made with ::open on these raw bytes so that the 0xFF byte reaches the file
    // system unchanged.
    const QByteArray raw = QFile::encodeName(dir_.path()) + "/bad\xff.txt";
    // O_EXCL makes the creation fail if the name already exists.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    writeFile("good.txt", "x");
    // Only the name that decodes is reported.
    EXPECT_EQ(names(), QStringList {"good.txt"});
    ::unlink(raw.constData());  // the temporary folder cannot name it either
}

TEST_F(LocalFileSystemTest, RemoveAndRename)
{
    writeFile("a", "A");
    writeFile("b", "B");
    ASSERT_TRUE(QDir(dir_.path()).mkpath("empty"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("full/x"));
    // Rename replaces the existing b, which now holds a's content.
    ASSERT_TRUE(fs_.rename(path("a"), path("b")).ok());
    EXPECT_EQ(readFile("b"), QByteArray("A"));
    // After the rename a no longer exists, so a second rename reports ENOENT.
    EXPECT_EQ(fs_.rename(path("a"), path("c")).code(), ENOENT);
    EXPECT_TRUE(fs_.remove(path("b")).ok());
    // remove deletes an empty folder but fails on one that still holds a subfolder.
    EXPECT_TRUE(fs_.remove(path("empty")).ok());
    EXPECT_FALSE(fs_.remove(path("full")).ok());
    // Removing an already removed file reports ENOENT.
    EXPECT_EQ(fs_.remove(path("b")).code(), ENOENT);
    EXPECT_EQ(names(), QStringList{"full"});
}

TEST_F(LocalFileSystemTest, SetAttributesMapsReadOnlyOnly)
{
    writeFile("f", "x");
    const QByteArray raw = QFile::encodeName(path("f"));
    struct stat st {};
    // ReadOnly clears every write bit (mask 0222); Hidden is accepted but leaves no trace, as the
    // stat below shows.
    ASSERT_TRUE(fs_.setAttributes(path("f"), kAttrReadOnly | kAttrHidden).ok());
    ASSERT_EQ(::stat(raw.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    FileInfo info;
    ASSERT_TRUE(fs_.stat(path("f"), &info).ok());
    EXPECT_EQ(info.attributes, kAttrArchive | kAttrReadOnly);  // hidden cannot be stored locally

    // kAttrNormal gives the owner's write bit back.
    ASSERT_TRUE(fs_.setAttributes(path("f"), kAttrNormal).ok());
    ASSERT_EQ(::stat(raw.constData(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);

    ASSERT_TRUE(QDir(dir_.path()).mkdir("d"));
    // After ReadOnly is set on a folder, stat still reports Directory alone for it.
    ASSERT_TRUE(fs_.setAttributes(path("d"), kAttrDirectory | kAttrReadOnly).ok());
    ASSERT_TRUE(fs_.stat(path("d"), &info).ok());
    EXPECT_EQ(info.attributes, quint32(kAttrDirectory));
    EXPECT_EQ(fs_.setAttributes(path("absent"), 0).code(), ENOENT);
}

TEST_F(LocalFileSystemTest, SetTimes)
{
    writeFile("f", "x");
    // The first time is the modification time and the second the access time, in seconds; stat
    // reads both back exactly.
    ASSERT_TRUE(fs_.setTimes(path("f"), 1000000000, 1100000000).ok());
    FileInfo info;
    ASSERT_TRUE(fs_.stat(path("f"), &info).ok());
    EXPECT_EQ(info.modified, 1000000000);
    EXPECT_EQ(info.accessed, 1100000000);
    EXPECT_EQ(fs_.setTimes(path("absent"), 0, 0).code(), ENOENT);
}

TEST_F(LocalFileSystemTest, CopyPermissions)
{
    writeFile("from", "x");
    writeFile("to", "y");
    ASSERT_EQ(::chmod(QFile::encodeName(path("from")).constData(), 0604), 0);
    ASSERT_TRUE(fs_.copyPermissions(path("from"), path("to")).ok());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("to")).constData(), &st), 0);
    // The mask 07777 includes the setuid, setgid and sticky bits, so the mode must be exactly
    // 0604.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(fs_.copyPermissions(path("absent"), path("to")).code(), ENOENT);
}

TEST_F(LocalFileSystemTest, CreateFolderPathAndJoin)
{
    // A trailing slash is accepted and every missing level of x/y/z is created.
    ASSERT_TRUE(fs_.createFolderPath(path("x/y/z/")).ok());
    EXPECT_TRUE(QFileInfo(path("x/y/z")).isDir());
    // A folder that already exists is not an error.
    EXPECT_TRUE(fs_.createFolderPath(path("x/y")).ok());
    writeFile("file", "1");
    // A file in the way gives ENOTDIR, both as an inner component and as the last one.
    EXPECT_EQ(fs_.createFolderPath(path("file/sub")).code(), ENOTDIR);
    EXPECT_EQ(fs_.createFolderPath(path("file")).code(), ENOTDIR);

    // join adds one '/' unless the base already ends with one; an empty base yields the name
    // alone.
    EXPECT_EQ(fs_.join("/a/b", "c"), QString("/a/b/c"));
    EXPECT_EQ(fs_.join("/a/b/", "c"), QString("/a/b/c"));
    EXPECT_EQ(fs_.join("/", "c"), QString("/c"));
    EXPECT_EQ(fs_.join("", "c"), QString("c"));
}

}  // namespace
