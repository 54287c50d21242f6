// SPDX-License-Identifier: MIT
#include "options/SearchOptionsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "TestPrinters.h"
#include "platform/LocalFileSystem.h"

namespace fendrake {
namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Hidden and system entries are listed too, so a leftover file of any name shows up in the
// comparison.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Only FileName and Files are set, which is enough to tell one save apart from another in the
// bytes or on reload.
SearchOptions recordNamed(const QString& fileName)
{
    SearchOptions o;
    o.FileName = fileName;
    o.Files = {fileName};
    return o;
}

// The single step of a save that FaultyFileSystem makes fail.
enum class Fault { Open, Write, Flush, Close, Rename };

// The local file system with one step made to fail, as a full disk, a lost network drive or a
// refused rename would.
class FaultyFileSystem final : public FileSystem {
public:
    // code is the errno value reported by the failing step, and it comes back in Save's status.
    FaultyFileSystem(Fault fault, int code) : fault_(fault), code_(code) {}

    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override
    {
        return real_.list(folder, onEntry);
    }
    IoStatus stat(const QString& path, FileInfo* out) override { return real_.stat(path, out); }
    std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode, IoStatus* status) override
    {
        // With an Open fault, no file is opened or created, and the error names the path.
        if (fault_ == Fault::Open) {
            *status = IoStatus::fromErrno(code_, path);
            return nullptr;
        }
        std::unique_ptr<RandomAccessFile> file = real_.open(path, mode, status);
        // The real file is wrapped so that Write, Flush and Close faults hit every file opened
        // through this class. A failed real open passes its own status through.
        return file ? std::make_unique<FaultyFile>(std::move(file), fault_, code_) : nullptr;
    }
    IoStatus copy(const QString& from, const QString& to, bool overwrite) override { return real_.copy(from, to, overwrite); }
    IoStatus remove(const QString& path) override { return real_.remove(path); }
    IoStatus rename(const QString& from, const QString& to) override
    {
        // The rename is refused without moving anything, so the file written beforehand stays
        // under its source name.
        return fault_ == Fault::Rename ? IoStatus::fromErrno(code_, from) : real_.rename(from, to);
    }
    IoStatus setAttributes(const QString& path, quint32 attributes) override { return real_.setAttributes(path, attributes); }
    IoStatus createFolderPath(const QString& path) override { return real_.createFolderPath(path); }
    QString join(const QString& folder, const QString& name) const override { return real_.join(folder, name); }

private:
    class FaultyFile final : public RandomAccessFile {
    public:
        FaultyFile(std::unique_ptr<RandomAccessFile> real, Fault fault, int code)
            : real_(std::move(real)), fault_(fault), code_(code) {}

        IoStatus read(void* buf, qint64 len, qint64* got) override { return real_->read(buf, len, got); }
        IoStatus write(const void* buf, qint64 len) override
        {
            if (fault_ != Fault::Write)
                return real_->write(buf, len);
            // Half of it lands, as when the disk fills up in the middle.
            real_->write(buf, len / 2);
            return IoStatus::fromErrno(code_, QStringLiteral("write"));
        }
        IoStatus seek(qint64 pos) override { return real_->seek(pos); }
        qint64 position() const override { return real_->position(); }
        IoStatus size(qint64* out) override { return real_->size(out); }
        IoStatus truncate(qint64 size) override { return real_->truncate(size); }
        // A Flush fault skips the real flush completely.
        IoStatus flush() override { return fault_ == Fault::Flush ? IoStatus::fromErrno(code_, QStringLiteral("flush")) : real_->flush(); }
        IoStatus close() override
        {
            // The real close runs first, so the descriptor is released even when a failure is
            // reported.
            const IoStatus closed = real_->close();
            return fault_ == Fault::Close ? IoStatus::fromErrno(code_, QStringLiteral("close")) : closed;
        }

    private:
        std::unique_ptr<RandomAccessFile> real_;
        Fault fault_;
        int code_;
    };

    LocalFileSystem real_;
    Fault fault_;
    int code_;
};

TEST(SearchOptionsSave, FailedSaveLeavesPreviousFileUntouched)
{
    // For each case, a good file is saved first. Then a save through the faulty file system must
    // fail with the given code and message, leave the old bytes as they were, and leave no extra
    // entry in the folder.
    const struct {
        const char* name;
        Fault fault;
        int code;
        const char* message;  // %1 stands for the path
    } cases[] = {
        {"create_denied", Fault::Open, EACCES, "Access to %1 was denied."},
        {"disk_full_mid_write", Fault::Write, ENOSPC, "Disk full while accessing %1."},
        {"flush_fails", Fault::Flush, EIO, "A hardware I/O error was reported while accessing %1."},
        {"close_reports_quota", Fault::Close, EDQUOT, "Disk full while accessing %1."},
        {"rename_fails", Fault::Rename, EXDEV, "An unknown error occurred while accessing %1. ("},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("criteria.so"));
        ASSERT_TRUE(SearchOptionsFile::Save(recordNamed(QStringLiteral("old.txt")), path).ok());
        const QByteArray before = fileBytes(path);

        FaultyFileSystem fs(c.fault, c.code);
        // The new record differs in size from the old one, so even a partial overwrite would show
        // in the byte comparison.
        const IoStatus status = SearchOptionsFile::Save(recordNamed(QString(3000, u'n')), path, fs);

        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_EQ(status.code(), c.code) << c.name;
        // The check uses startsWith because the message for an unknown code goes on after "(".
        EXPECT_TRUE(status.message().startsWith(QString::fromLatin1(c.message).arg(path))) << c.name << ": " << status.message().toStdString();
        EXPECT_EQ(fileBytes(path), before) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("criteria.so")}) << c.name;
    }
}

TEST(SearchOptionsSave, RefusesWhatCannotBeReplaced)
{
    QTemporaryDir dir;
    const QString folderTarget = dir.filePath(QStringLiteral("folder.so"));
    ASSERT_TRUE(QDir().mkdir(folderTarget));
    const QString readOnly = dir.filePath(QStringLiteral("kept.so"));
    ASSERT_TRUE(SearchOptionsFile::Save(recordNamed(QStringLiteral("kept")), readOnly).ok());
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QByteArray readOnlyBefore = fileBytes(readOnly);
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/x.so"));

    const struct {
        QString path;
        QString message;
    } cases[] = {
        {folderTarget, QStringLiteral("Access to %1 was denied.").arg(folderTarget)},
        {readOnly, QStringLiteral("Access to %1 was denied.").arg(readOnly)},
        {missingFolder, QStringLiteral("%1 contains an incorrect path.").arg(missingFolder)},
    };
    for (const auto& c : cases) {
        const IoStatus status = SearchOptionsFile::Save(recordNamed(QStringLiteral("new")), c.path);
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message(), c.message);
    }
    EXPECT_TRUE(QFileInfo(folderTarget).isDir());
    EXPECT_EQ(fileBytes(readOnly), readOnlyBefore);
    // None of the three failed saves left any new entry in the folder.
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("folder.so"), QStringLiteral("kept.so")}));
}

// Saving through a symbolic link must leave the link in place, write the new record to its target,
// and keep the target's 0600 mode.
TEST(SearchOptionsSave, ReplacesLinkedFileAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.so"));
    const QString link = dir.filePath(QStringLiteral("link.so"));
    ASSERT_TRUE(SearchOptionsFile::Save(recordNamed(QStringLiteral("old")), real).ok());
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(real, link));

    ASSERT_TRUE(SearchOptionsFile::Save(recordNamed(QStringLiteral("new")), link).ok());

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    SearchOptions loaded;
    ASSERT_TRUE(SearchOptionsFile::Load(loaded, real));
    EXPECT_EQ(loaded.FileName, QStringLiteral("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("link.so"), QStringLiteral("real.so")}));
}

// Runs in a child process with a mount namespace of its own, so that the small file system it
// mounts is seen by nobody else and vanishes with it. Returns the problems found, or "SKIP ...".
std::string saveOnFullDisk(const QString& folder)
{
    // unshare gives this process a mount namespace of its own. Marking "/" as recursively private
    // stops the tmpfs mount from spreading back to the parent's namespace.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "SKIP cannot make a private mount namespace: " + std::string(std::strerror(errno));
    const QByteArray target = QFile::encodeName(folder);
    // A 32 KB tmpfs is mounted over the test folder. In this process it hides whatever the folder
    // held before.
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=32k") != 0)
        return "SKIP cannot mount a tmpfs: " + std::string(std::strerror(errno));

    std::string problems;
    const QString path = QDir(folder).filePath(QStringLiteral("default.so"));
    const QString filler = QDir(folder).filePath(QStringLiteral("filler"));
    // The first save lands on an empty disk, so any failure here is unrelated to space.
    if (!SearchOptionsFile::Save(recordNamed(QStringLiteral("old")), path).ok())
        return "the first save failed";
    const QByteArray before = fileBytes(path);
    {
        QFile fill(filler);
        if (!fill.open(QIODevice::WriteOnly))
            return "cannot create the filler";
        const QByteArray block(1024, 'x');
        // 1 KB blocks are written until a write or flush fails, or until 64 KB, which is more than
        // the disk holds. The loop has an empty body because the condition does all the work.
        for (int i = 0; i < 64 && fill.write(block) == block.size() && fill.flush(); ++i) {
        }
    }
    SearchOptions big;
    big.FileName = QString(6000, u'b');  // about 13 KB: fits the free disk, not the full one
    // This save goes through the default local file system, so the real ENOSPC comes from the
    // kernel.
    const IoStatus full = SearchOptionsFile::Save(big, path);
    if (full.ok())
        problems += "the save on a full disk reported success; ";
    if (full.code() != ENOSPC || full.message() != QStringLiteral("Disk full while accessing %1.").arg(path))
        problems += "unexpected failure: " + full.message().toStdString() + "; ";
    if (fileBytes(path) != before)
        problems += "the previous file changed; ";
    if (entriesOf(folder) != QStringList{QStringLiteral("default.so"), QStringLiteral("filler")})
        problems += "left over: " + entriesOf(folder).join(QLatin1Char(' ')).toStdString() + "; ";

    // With the filler gone, the same record must save and load back. This shows the failed attempt
    // left nothing behind that blocks a later save.
    QFile::remove(filler);
    if (!SearchOptionsFile::Save(big, path).ok())
        problems += "the save after freeing space failed; ";
    SearchOptions loaded;
    if (!SearchOptionsFile::Load(loaded, path) || !(loaded == big))
        problems += "the record saved after freeing space did not load back; ";
    return problems;
}

TEST(SearchOptionsSave, FullDiskLeavesPreviousFileUntouched)
{
    // The child's mount would fail without root, so the test is skipped before any fork.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    QTemporaryDir dir;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The mount happens only in the child, so the test process and its namespace never see the
    // small file system.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string problems = saveOnFullDisk(dir.path());
        // The report goes to the pipe, and its return value is ignored. _exit skips the atexit
        // handlers and the static destructors copied from the test process.
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], problems.data(), problems.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buf[512];
    // The loop reads until end of file. That comes only after the child exits, because the parent
    // has already closed its own write end.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        report.append(buf, size_t(n));
    ::close(pipeFds[0]);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    // A child that crashed or exited with another code fails here, before its report is looked at.
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    // A report starting with "SKIP " marks the test as skipped, with the text after that prefix as
    // the reason.
    if (report.rfind("SKIP ", 0) == 0)
        GTEST_SKIP() << report.substr(5);
    // An empty report means the child found no problem.
    EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace fendrake
