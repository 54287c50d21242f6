// SPDX-License-Identifier: MIT
#include "platform/LocalFileSystem.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace fendrake {

namespace {

// One system call never moves more than this; larger requests loop.
constexpr qint64 kMaxChunk = qint64(1) << 30;
// Size of the one buffer copyBytes reads into and writes from, 1 MiB; a larger file takes several
// rounds.
constexpr qint64 kCopyBuffer = qint64(1) << 20;

// Turns a path into the bytes the system calls take, by Qt's local 8-bit file name encoding;
// QFile::decodeName is its inverse.
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Builds the message as <verb> "<path>" followed by ": " and the reason, e.g. Cannot remove
// "/tmp/x": plus the text for code; the default code is errno as it stands when the call is made.
IoStatus failure(const char* verb, const QString& path, int code = errno)
{
    return IoStatus::fromErrno(code, QStringLiteral("%1 \"%2\"").arg(QLatin1String(verb), path));
}

// Drops trailing slashes except a lone one, then keeps what follows the last slash: "/a/b//" gives
// "b", "name" gives "name", and "/" gives an empty string.
QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// The text before the last slash: "/a/b" gives "/a", "/a" gives "/", and a name without a slash
// gives "." for the working folder.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// A birth time is used only when statx reports it in the mask and it is not zero seconds;
// otherwise the status change time stands in.
qint64 birthOrChange(const struct statx& sx)
{
    if ((sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0)
        return sx.stx_btime.tv_sec;
    return sx.stx_ctime.tv_sec;
}

// Types other than folder and regular file, such as a dangling link, get neither the directory nor
// the archive bit; read-only looks only at the owner's write bit, whoever runs the program.
quint32 dosBits(const struct statx& sx, const QString& name)
{
    quint32 bits = 0;
    if (S_ISDIR(sx.stx_mode))
        bits |= kAttrDirectory;
    else if (S_ISREG(sx.stx_mode))
        bits |= kAttrArchive;
    if (name.startsWith(QLatin1Char('.')))
        bits |= kAttrHidden;
    if (!(sx.stx_mode & S_IWUSR))
        bits |= kAttrReadOnly;
    return bits;
}

// path is relative to the folder open as folderFd (AT_FDCWD: to the working folder).
int statPath(int folderFd, const char* path, int flags, struct statx* sx)
{
    // STATX_BTIME is only requested; a file system may leave it out of stx_mask, which
    // birthOrChange checks.
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_CTIME | STATX_BTIME;
    // Returns 0 on success, else the errno of the failed call, so callers need not read errno
    // afterwards.
    return ::statx(folderFd, path, flags, mask, sx) == 0 ? 0 : errno;
}

// Folders report size 0 whatever the directory's own size; name and attributes come from the path
// as given, not from a link target's name.
void fillInfo(const struct statx& sx, const QString& path, FileInfo* out)
{
    out->name = lastComponent(path);
    out->fullPath = path;
    out->size = S_ISDIR(sx.stx_mode) ? 0 : qint64(sx.stx_size);
    out->attributes = dosBits(sx, out->name);
    out->created = birthOrChange(sx);
    out->modified = sx.stx_mtime.tv_sec;
    out->accessed = sx.stx_atime.tv_sec;
}

// Opens path with O_NONBLOCK, so that a FIFO without a writer (a search walks whatever a
// folder holds) fails here instead of waiting forever; only a regular file is kept, with
// O_NONBLOCK cleared again. Returns the descriptor, or -1 with *code set: the open's errno,
// EISDIR for a folder, EINVAL for a FIFO, device or socket.
int openRegular(const QByteArray& path, int flags, struct stat* st, int* code)
{
    // The mode 0666, less the umask, applies only when flags hold O_CREAT.
    const int fd = ::open(path.constData(), flags | O_NONBLOCK, 0666);
    if (fd < 0) {
        *code = errno;
        return -1;
    }
    // Each failure below closes the descriptor before returning -1, so a descriptor is handed out
    // only on success.
    if (::fstat(fd, st) != 0)
        *code = errno;
    else if (!S_ISREG(st->st_mode))
        *code = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        *code = errno;
    else
        return fd;
    ::close(fd);
    return -1;
}

// Owns one descriptor and keeps the offset itself in pos_, which follows the kernel's offset
// through read, write and seek.
class LocalFile final : public RandomAccessFile {
public:
    LocalFile(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    ~LocalFile() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Loops until len bytes or end of file, so a short count with success means end of file: 10
    // bytes asked 4 bytes before the end give *got 4. Interrupted calls are retried.
    IoStatus read(void* buf, qint64 len, qint64* got) override
    {
        *got = 0;
        auto* out = static_cast<char*>(buf);
        while (*got < len) {
            const ssize_t n = ::read(fd_, out + *got, size_t(std::min(len - *got, kMaxChunk)));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failure("Cannot read", path_);
            }
            if (n == 0)
                break;
            *got += n;
        }
        pos_ += *got;
        return {};
    }

    // Keeps writing until all len bytes are out, since one write may take only part; on an error
    // pos_ still counts the bytes already written.
    IoStatus write(const void* buf, qint64 len) override
    {
        const auto* in = static_cast<const char*>(buf);
        qint64 done = 0;
        while (done < len) {
            const ssize_t n = ::write(fd_, in + done, size_t(std::min(len - done, kMaxChunk)));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                pos_ += done;
                return failure("Cannot write", path_);
            }
            done += n;
        }
        pos_ += done;
        return {};
    }

    // Positions past the end are accepted as lseek accepts them; only negative ones are refused,
    // before any system call.
    IoStatus seek(qint64 pos) override
    {
        if (pos < 0)
            return failure("Cannot seek in", path_, EINVAL);
        if (::lseek(fd_, off_t(pos), SEEK_SET) < 0)
            return failure("Cannot seek in", path_);
        pos_ = pos;
        return {};
    }

    qint64 position() const override { return pos_; }

    // Asks the open descriptor, so the size includes writes made through it and does not depend on
    // what the path names now.
    IoStatus size(qint64* out) override
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            return failure("Cannot get the size of", path_);
        *out = st.st_size;
        return {};
    }

    // The offset is not moved, so pos_ may lie beyond a shortened end.
    IoStatus truncate(qint64 size) override
    {
        if (::ftruncate(fd_, off_t(size)) != 0)
            return failure("Cannot truncate", path_);
        return {};
    }

    // fsync pushes the data to the storage device, not only out of the process; this class buffers
    // nothing itself.
    IoStatus flush() override
    {
        if (::fsync(fd_) != 0)
            return failure("Cannot flush", path_);
        return {};
    }

    // A second call, or one after a failed close, returns success with nothing to do; the
    // destructor closes only while fd_ is still open.
    IoStatus close() override
    {
        if (fd_ < 0)
            return {};
        const int rc = ::close(fd_);
        fd_ = -1;
        // Linux releases the descriptor even when close reports an error, so no retry.
        if (rc != 0)
            return failure("Cannot close", path_);
        return {};
    }

private:
    // -1 once closed.
    int fd_;
    QString path_;
    // Advanced by read and write, set by seek.
    qint64 pos_ = 0;
};

// Reads until end of file; each chunk is written in a loop because a write may take fewer bytes
// than asked, and interrupted calls are retried.
IoStatus copyBytes(int from, int to, const QString& source, const QString& target)
{
    std::vector<char> buffer(kCopyBuffer);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure("Cannot read", source);
        }
        if (n == 0)
            return {};
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(to, buffer.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return failure("Cannot write", target);
            }
            done += w;
        }
    }
}

// Moves the finished temporary file to its final name; without overwrite an existing target
// must survive, and the check must not race with another writer.
int publish(const QByteArray& temp, const QByteArray& target, bool overwrite)
{
    // Plain rename replaces an existing target in one step.
    if (overwrite)
        return ::rename(temp.constData(), target.constData()) == 0 ? 0 : errno;
    // With RENAME_NOREPLACE the kernel checks for an existing target and moves in one step,
    // failing with EEXIST if the target is there.
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these codes mean the flag is not supported; any other, EEXIST included, is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails atomically on an existing name.
    if (::link(temp.constData(), target.constData()) == 0) {
        ::unlink(temp.constData());
        return 0;
    }
    // The errno of link, EEXIST when the target already exists; the temporary file is left for the
    // caller to remove.
    return errno;
}

}  // namespace

// Callers that do not want the identity still pay for the one fstat listIdentified makes.
IoStatus LocalFileSystem::list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry)
{
    FolderIdentity self;
    return listIdentified(folder, onEntry, &self);
}

IoStatus LocalFileSystem::listIdentified(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry,
                                         FolderIdentity* self)
{
    *self = {};
    // A folder that cannot be opened fails the call before onEntry is ever called, and *self stays
    // unknown.
    DIR* dir = ::opendir(encoded(folder).constData());
    if (!dir)
        return failure("Cannot list", folder);
    // The folder as opened, at the end of whatever links led to it.
    struct stat st {};
    // Device and inode of the opened folder; if fstat fails, *self stays unknown and the listing
    // goes on.
    if (::fstat(::dirfd(dir), &st) == 0)
        *self = FolderIdentity{quint64(st.st_dev), quint64(st.st_ino)};
    IoStatus result;
    for (;;) {
        // readdir returns null both at the end and on error; only errno, cleared before each call,
        // tells them apart, so a read error after some entries still reports failure.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                result = failure("Cannot list", folder);
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // A name that does not decode could not be opened again by the path given out.
        if (encoded(name) != QByteArrayView(entry->d_name))
            continue;
        // The name relative to the open folder: the kernel does not walk the whole path
        // again for every entry. An entry that vanished since readdir is simply not listed;
        // a dangling link is.
        struct statx sx {};
        // First with links followed, so a link shows its target's status; if that fails, the
        // link's own status, so a dangling link still appears. If both fail the entry is skipped.
        if (statPath(::dirfd(dir), entry->d_name, 0, &sx) != 0
            && statPath(::dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW, &sx) != 0)
            continue;
        FileInfo info;
        // fullPath is the folder as given joined with the name, so it keeps any links in folder
        // rather than the resolved path.
        fillInfo(sx, join(folder, name), &info);
        // Stopping early leaves result as success.
        if (!onEntry(info))
            break;
    }
    ::closedir(dir);
    return result;
}

// Links are followed, so a dangling link fails here though list shows it.
IoStatus LocalFileSystem::stat(const QString& path, FileInfo* out)
{
    struct statx sx {};
    if (const int code = statPath(AT_FDCWD, encoded(path).constData(), 0, &sx))
        return failure("Cannot get the status of", path, code);
    fillInfo(sx, path, out);
    return {};
}

// *status is written on success and failure alike, so it must not be null.
std::unique_ptr<RandomAccessFile> LocalFileSystem::open(const QString& path, OpenMode mode, IoStatus* status)
{
    // O_CLOEXEC keeps the descriptor from passing into programs started later.
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::ReadOnly:
        flags |= O_RDONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    case OpenMode::CreateTruncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    struct stat st {};
    int code = 0;
    const int fd = openRegular(encoded(path), flags, &st, &code);
    if (fd < 0) {
        *status = failure("Cannot open", path, code);
        return nullptr;
    }
    *status = {};
    // The LocalFile takes ownership of fd and closes it when destroyed.
    return std::make_unique<LocalFile>(fd, path);
}

// Only a regular file can be copied; the data goes to a temporary file, gets the source's
// permission bits and times, is flushed, and only then takes the target's name.
IoStatus LocalFileSystem::copy(const QString& from, const QString& to, bool overwrite)
{
    struct stat st {};
    int code = 0;
    const int in = openRegular(encoded(from), O_RDONLY | O_CLOEXEC, &st, &code);
    if (in < 0)
        return failure("Cannot copy", from, code);
    const QByteArray target = encoded(to);
    // An early answer before anything is created; publish checks again in one step, since the
    // target may appear in between.
    if (!overwrite && ::access(target.constData(), F_OK) == 0) {
        ::close(in);
        return failure("Cannot copy to", to, EEXIST);
    }
    // Part of the name tells a leftover of a crash apart; all of a long one would pass the
    // limit on the length of a name.
    QByteArray temp = encoded(join(parentOf(to), QStringLiteral(".%1.fkcopy-XXXXXX").arg(lastComponent(to).left(40))));
    // mkostemp replaces the six X with a unique suffix and creates the file exclusively with mode
    // 0600: for "/d/report.txt" the name is "/d/.report.txt.fkcopy-" plus six characters.
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return failure("Cannot create a file beside", to);
    }
    IoStatus status = copyBytes(in, out, from, to);
    ::close(in);
    // Permission bits and times are set without checking their results; only the fsync decides the
    // status.
    if (status.ok()) {
        ::fchmod(out, st.st_mode & 07777);
        // Access time first, then modification time, with nanoseconds, the order futimens expects.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        if (::fsync(out) != 0)
            status = failure("Cannot flush", to);
    }
    // A failing close can mean data never reached the file, so it counts as a write failure unless
    // an earlier error is already reported.
    if (::close(out) != 0 && status.ok())
        status = failure("Cannot write", to);
    if (status.ok()) {
        if (const int code = publish(temp, target, overwrite))
            status = failure("Cannot copy to", to, code);
    }
    // On any failure the temporary file is unlinked, so no partial copy stays beside the target.
    if (!status.ok())
        ::unlink(temp.constData());
    return status;
}

// lstat, so a symbolic link is removed itself, never its target; a folder goes through rmdir and
// must be empty.
IoStatus LocalFileSystem::remove(const QString& path)
{
    const QByteArray raw = encoded(path);
    struct stat st {};
    if (::lstat(raw.constData(), &st) != 0)
        return failure("Cannot remove", path);
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(raw.constData()) : ::unlink(raw.constData());
    if (rc != 0)
        return failure("Cannot remove", path);
    return {};
}

// An existing target is replaced. The message reads Cannot rename "from" to "to", since failure
// wraps the joined text in quotes.
IoStatus LocalFileSystem::rename(const QString& from, const QString& to)
{
    if (::rename(encoded(from).constData(), encoded(to).constData()) != 0)
        return failure("Cannot rename", from + QStringLiteral("\" to \"") + to);
    return {};
}

// stat follows links, so a link's target is the one changed.
IoStatus LocalFileSystem::setAttributes(const QString& path, quint32 attributes)
{
    const QByteArray raw = encoded(path);
    struct stat st {};
    if (::stat(raw.constData(), &st) != 0)
        return failure("Cannot set the attributes of", path);
    // A folder's read-only bit means nothing to the programs that set it; honouring it
    // locally would stop files from being created inside.
    if (S_ISDIR(st.st_mode))
        return {};
    // Example: 0664 with read-only set becomes 0444; cleared again it becomes 0644, as only the
    // owner's write bit comes back.
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // chmod is called only when the bits actually change.
    if (mode != (st.st_mode & 07777) && ::chmod(raw.constData(), mode) != 0)
        return failure("Cannot set the attributes of", path);
    return {};
}

IoStatus LocalFileSystem::setTimes(const QString& path, qint64 modified, qint64 accessed)
{
    // utimensat takes the access time first, then the modification time; nanoseconds are set to
    // zero and links are followed.
    const struct timespec times[2] = {{time_t(accessed), 0}, {time_t(modified), 0}};
    if (::utimensat(AT_FDCWD, encoded(path).constData(), times, 0) != 0)
        return failure("Cannot set the times of", path);
    return {};
}

// Copies only the permission, set-id and sticky bits (07777) of the file from names, following
// links on both sides.
IoStatus LocalFileSystem::copyPermissions(const QString& from, const QString& to)
{
    struct stat st {};
    if (::stat(encoded(from).constData(), &st) != 0)
        return failure("Cannot get the status of", from);
    if (::chmod(encoded(to).constData(), st.st_mode & 07777) != 0)
        return failure("Cannot set the permissions of", to);
    return {};
}

// Trailing slashes are dropped first, except a lone "/".
IoStatus LocalFileSystem::createFolderPath(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    // Reached only for an empty path, reported as ENOENT.
    if (p.isEmpty())
        return failure("Cannot create the folder", path, ENOENT);
    const QByteArray raw = encoded(p);
    struct stat st {};
    // An existing folder is success; anything else of that name gives ENOTDIR.
    if (::stat(raw.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? IoStatus() : failure("Cannot create the folder", p, ENOTDIR);
    // Parents first, recursively: "a/b/c" makes "a", then "a/b", then "a/b/c"; a name without a
    // slash is made in the working folder directly.
    if (p.contains(QLatin1Char('/'))) {
        const IoStatus parent = createFolderPath(parentOf(p));
        if (!parent.ok())
            return parent;
    }
    // Mode 0777 less the umask.
    if (::mkdir(raw.constData(), 0777) != 0) {
        // Another thread may have made it between the check and here.
        const int code = errno;
        if (code == EEXIST && ::stat(raw.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return {};
        return failure("Cannot create the folder", p, code);
    }
    return {};
}

// An empty folder leaves name as it is, and a trailing slash is not doubled: "/a/" and "b" give
// "/a/b".
QString LocalFileSystem::join(const QString& folder, const QString& name) const
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

}  // namespace fendrake
