// SPDX-License-Identifier: MIT
#include "results/FileTransfer.h"

#include <QRandomGenerator>
#include <cerrno>
#include <vector>

#include "results/PathFileSystems.h"

namespace fendrake {

AtomicFileWriter::AtomicFileWriter(FileSystem& fs, QString target) : fs_(fs), target_(std::move(target)) {}

AtomicFileWriter::~AtomicFileWriter()
{
    if (!committed_)
        discard();
}

IoStatus AtomicFileWriter::open()
{
    // A random suffix keeps two writers of the same target (two searches ending in the
    // same second) from sharing a temporary file. Part of the name tells a leftover of a
    // crash apart; all of a long one would pass the limit on the length of a name.
    const QString hidden = u'.' + PathFileSystems::NameOf(target_).left(40) + QStringLiteral(".fkpart-")
        + QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    const QString folder = PathFileSystems::ParentOf(target_);
    temp_ = folder.isEmpty() ? hidden : fs_.join(folder, hidden);
    file_ = fs_.open(temp_, OpenMode::CreateTruncate, &status_);
    if (!file_ && status_.ok())
        status_ = IoStatus(EIO, QStringLiteral("Cannot create \"%1\"").arg(temp_));
    if (!file_)
        temp_.clear();
    return status_;
}

IoStatus AtomicFileWriter::write(const char* data, qint64 length)
{
    if (!status_.ok())
        return status_;
    if (!file_)
        return status_ = IoStatus(EBADF, QStringLiteral("\"%1\" is not open").arg(target_));
    status_ = file_->write(data, length);
    if (status_.ok())
        written_ += length;
    return status_;
}

IoStatus AtomicFileWriter::commit(bool overwrite)
{
    if (status_.ok() && !file_)
        status_ = IoStatus(EBADF, QStringLiteral("\"%1\" is not open").arg(target_));
    if (!status_.ok())
        return status_;
    status_ = file_->flush();
    const IoStatus closed = file_->close();
    file_.reset();
    if (status_.ok())
        status_ = closed;
    FileInfo existing;
    const bool replacing = status_.ok() && fs_.stat(target_, &existing).ok();
    if (replacing && !overwrite)
        status_ = IoStatus(EEXIST, QStringLiteral("\"%1\" exists").arg(target_));
    // A replaced file keeps who may read it; best effort, as not every file system can tell.
    if (replacing && status_.ok())
        fs_.copyPermissions(target_, temp_);
    if (status_.ok())
        status_ = fs_.rename(temp_, target_);
    if (!status_.ok())
        return status_;
    committed_ = true;
    return status_;
}

void AtomicFileWriter::discard()
{
    file_.reset();
    if (!temp_.isEmpty())
        fs_.remove(temp_);
    temp_.clear();
}

namespace {

constexpr qint64 kCopyBlock = 256 * 1024;

IoStatus checkReplaceable(FileSystem& fs, const QString& target, bool overwrite)
{
    FileInfo info;
    if (!fs.stat(target, &info).ok())
        return {};
    if (!overwrite)
        return IoStatus(EEXIST, QStringLiteral("\"%1\" exists").arg(target));
    if (info.isDirectory())
        return IoStatus(EISDIR, QStringLiteral("\"%1\" is a folder").arg(target));
    // Replacing a read-only file would defeat its protection; the copy fails instead, as it
    // does on systems that keep the bit in the file itself.
    if (info.attributes & kAttrReadOnly)
        return IoStatus(EACCES, QStringLiteral("\"%1\" is read-only").arg(target));
    return {};
}

IoStatus copyStream(RandomAccessFile& in, AtomicFileWriter& out, const QString& source)
{
    std::vector<char> buffer(kCopyBlock);
    for (;;) {
        qint64 got = 0;
        IoStatus status = in.read(buffer.data(), kCopyBlock, &got);
        if (!status.ok())
            return status;
        if (got == 0)
            return {};
        if (got < 0 || got > kCopyBlock)
            return IoStatus(EIO, QStringLiteral("Bad read from \"%1\"").arg(source));
        status = out.write(buffer.data(), got);
        if (!status.ok())
            return status;
    }
}

QString serverOf(const QString& path)
{
    if (!PathFileSystems::IsUncPath(path))
        return {};
    qsizetype end = 2;
    while (end < path.size() && path[end] != u'\\' && path[end] != u'/')
        ++end;
    return path.mid(2, end - 2).toLower();
}

// Whether a file system's own copy can serve both paths: the SMB one copies only within one
// server, so a copy between two servers goes through this program.
bool sameServer(const QString& source, const QString& target)
{
    return PathFileSystems::IsUncPath(source) == PathFileSystems::IsUncPath(target)
        && serverOf(source) == serverOf(target);
}

IoStatus checkSize(FileSystem& fs, const QString& target, qint64 expected)
{
    FileInfo info;
    IoStatus status = fs.stat(target, &info);
    if (status.ok() && info.size != expected)
        status = IoStatus(EIO, QStringLiteral("\"%1\" has %2 bytes instead of %3").arg(target, QString::number(info.size), QString::number(expected)));
    return status;
}

}  // namespace

IoStatus CopyFileBetween(FileSystem& from, const QString& source, FileSystem& to, const QString& target,
                         bool overwrite, qint64* bytes)
{
    FileInfo sourceInfo;
    IoStatus status = from.stat(source, &sourceInfo);
    if (!status.ok())
        return status;
    if (sourceInfo.isDirectory())
        return IoStatus(EISDIR, QStringLiteral("\"%1\" is a folder").arg(source));
    status = checkReplaceable(to, target, overwrite);
    if (!status.ok())
        return status;

    if (&from == &to && sameServer(source, target)) {
        status = from.copy(source, target, overwrite);
    } else {
        std::unique_ptr<RandomAccessFile> in = from.open(source, OpenMode::ReadOnly, &status);
        if (!in)
            return status.ok() ? IoStatus(EIO, QStringLiteral("Cannot open \"%1\"").arg(source)) : status;
        AtomicFileWriter out(to, target);
        status = out.open();
        if (status.ok())
            status = copyStream(*in, out, source);
        const IoStatus closed = in->close();
        if (status.ok())
            status = closed;
        if (status.ok() && out.written() != sourceInfo.size)
            status = IoStatus(EIO, QStringLiteral("Read %1 bytes of \"%2\" instead of %3")
                                       .arg(QString::number(out.written()), source, QString::number(sourceInfo.size)));
        if (status.ok())
            status = out.commit(overwrite);
        // The copy keeps the source's times where the target's file system can store them.
        if (status.ok())
            to.setTimes(target, sourceInfo.modified, sourceInfo.accessed);
    }
    if (status.ok())
        status = checkSize(to, target, sourceInfo.size);
    if (status.ok() && bytes)
        *bytes = sourceInfo.size;
    return status;
}

namespace {

constexpr int kMaxNameTries = 9999;

QString numberedName(const QString& name, int number)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    // A leading dot ("".profile") is part of the name, not an extension.
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

}  // namespace

QString FreeTargetName(FileSystem& fs, const QString& folder, const QString& name, IoStatus* status)
{
    for (int number = 1; number <= kMaxNameTries; ++number) {
        const QString candidate = number == 1 ? name : numberedName(name, number);
        FileInfo info;
        const IoStatus found = fs.stat(fs.join(folder, candidate), &info);
        if (found.ok())
            continue;
        if (found.code() == ENOENT)
            return candidate;
        if (status)
            *status = found;
        return {};
    }
    if (status)
        *status = IoStatus(EEXIST, QStringLiteral("No free name for \"%1\" in \"%2\"").arg(name, folder));
    return {};
}

}  // namespace fendrake
