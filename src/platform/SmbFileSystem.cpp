// SPDX-License-Identifier: MIT
#include "platform/SmbFileSystem.h"

#include <cerrno>
#include <vector>

#include "platform/SmbErrors.h"
#include "platform/SmbFile.h"

namespace fendrake {

SmbFileSystem::SmbFileSystem(std::shared_ptr<SmbClient> client) : client_(std::move(client)) {}

// Every operation except listing passes needShare, so a bare "\\host" is accepted only by list and
// listIdentified. Errors name the raw text, because no parsed form exists yet.
IoStatus SmbFileSystem::parse(const QString& text, UncPath* out, bool needShare) const
{
    const std::optional<UncPath> path = UncPath::parse(text);
    if (!path)
        return smbStatus(EINVAL, text, QStringLiteral("not a valid UNC path (\\\\host\\share\\...)"));
    if (needShare && path->isHost())
        return smbStatus(EINVAL, text, QStringLiteral("a share name is needed"));
    *out = *path;
    return IoStatus::success();
}

FileInfo SmbFileSystem::toFileInfo(const smbproto::Entry& entry, const QString& fullPath)
{
    FileInfo info;
    info.name = QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
    info.fullPath = fullPath;
    info.size = static_cast<qint64>(entry.size);
    info.attributes = entry.attributes;
    info.created = entry.created;
    info.modified = entry.modified;
    info.accessed = entry.accessed;
    return info;
}

IoStatus SmbFileSystem::list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry)
{
    FolderIdentity self;
    return listIdentified(folder, onEntry, &self);
}

IoStatus SmbFileSystem::listIdentified(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry,
                                       FolderIdentity* self)
{
    *self = {};
    UncPath path;
    IoStatus status = parse(folder, &path, false);
    if (!status.ok())
        return status;
    if (path.isHost()) {
        QList<SmbShareInfo> shares;
        // The listShares status is returned only after delivering whatever shares it filled in.
        // Only disk shares are passed on, and each appears as a folder.
        status = client_->listShares(path.host(), &shares);
        for (const SmbShareInfo& share : std::as_const(shares)) {
            if (!share.isDisk())
                continue;
            FileInfo info;
            info.name = share.name;
            info.fullPath = join(path.toUnc(), share.name);
            // Hidden shares also carry kAttrHidden, so callers can filter them like hidden files.
            info.attributes = quint32(kAttrDirectory) | (share.hidden() ? quint32(kAttrHidden) : 0u);
            if (!onEntry(info))
                break;
        }
        return status;
    }
    std::vector<smbproto::Entry> entries;
    std::uint64_t folderId = 0;
    status = client_->listFolder(path, &entries, &folderId);
    if (!status.ok())
        return status;
    self->id = folderId;
    const QString base = path.toUnc();
    for (const smbproto::Entry& entry : entries) {
        FileInfo info = toFileInfo(entry, QString());
        // fullPath is built with join from the normalised folder path plus the name decoded from
        // UTF-8.
        info.fullPath = join(base, info.name);
        // A false return from onEntry stops delivery early; the listing still reports the status
        // it received.
        if (!onEntry(info))
            break;
    }
    return status;
}

IoStatus SmbFileSystem::stat(const QString& text, FileInfo* out)
{
    UncPath path;
    IoStatus status = parse(text, &path, true);
    if (!status.ok())
        return status;
    smbproto::Entry entry;
    status = client_->stat(path, &entry);
    if (!status.ok())
        return status;
    *out = toFileInfo(entry, path.toUnc());
    // The name is taken from the requested path's last part and replaces whatever name the entry
    // carried.
    out->name = path.name();
    return status;
}

std::unique_ptr<RandomAccessFile> SmbFileSystem::open(const QString& text, OpenMode mode, IoStatus* status)
{
    UncPath path;
    *status = parse(text, &path, true);
    if (!status->ok())
        return nullptr;
    // ReadOnly and any mode not tested below open read-only.
    quint32 flags = smbproto::kOpenRead;
    if (mode == OpenMode::ReadWrite)
        flags = smbproto::kOpenReadWrite;
    else if (mode == OpenMode::CreateTruncate)
        flags = smbproto::kOpenCreateTruncate;
    SmbClient::OpenResult opened;
    *status = client_->open(path, flags, &opened);
    if (!status->ok())
        return nullptr;
    // The file keeps the normalised UNC form, which later appears in its error messages.
    return std::make_unique<SmbFile>(client_, std::move(opened), path.toUnc());
}

IoStatus SmbFileSystem::copy(const QString& from, const QString& to, bool overwrite)
{
    UncPath source, target;
    IoStatus status = parse(from, &source, true);
    if (status.ok())
        status = parse(to, &target, true);
    if (!status.ok())
        return status;
    // Hosts are compared case-insensitively; the same host lets one helper copy server-side
    // without the bytes passing through here.
    if (source.host().compare(target.host(), Qt::CaseInsensitive) == 0)
        return client_->copy(source, target, overwrite);
    return copyAcrossHosts(source.toUnc(), target.toUnc(), overwrite);
}

// Two hosts may want two accounts, which one helper context cannot hold: the bytes pass through
// this process, into a temporary file beside the target first (smbproto::partName), which
// replaces the target only when complete.
IoStatus SmbFileSystem::copyAcrossHosts(const QString& from, const QString& to, bool overwrite)
{
    FileInfo existing;
    // Checked only when overwrite is false, and any stat failure counts as "absent". The check
    // happens before anything is opened, so refusing creates no part file.
    if (!overwrite && stat(to, &existing).ok())
        return smbStatus(EEXIST, to);
    IoStatus status;
    std::unique_ptr<RandomAccessFile> in = open(from, OpenMode::ReadOnly, &status);
    if (!in)
        return status;
    const qsizetype slash = to.lastIndexOf(u'\\');
    // Example: to = "\\h\s\d\a.txt" keeps "\\h\s\d\" and appends partName("a.txt"), so the part
    // file lands in the same folder as the target.
    const QString part = to.left(slash + 1) + QString::fromStdString(smbproto::partName(to.mid(slash + 1).toStdString()));
    std::unique_ptr<RandomAccessFile> out = open(part, OpenMode::CreateTruncate, &status);
    if (!out)
        return smbStatus(status.code(), to);
    std::vector<char> buf(SmbFile::kMaxBlockSize);
    for (;;) {
        qint64 got = 0;
        // An 8 MiB request is at least the fetch size, so each read goes straight into buf. A
        // successful read of 0 bytes ends the loop at end of file.
        status = in->read(buf.data(), static_cast<qint64>(buf.size()), &got);
        if (!status.ok() || got == 0)
            break;
        status = out->write(buf.data(), got);
        if (!status.ok())
            break;
    }
    // out is always closed; its error counts only if copying succeeded, so the first failure is
    // the one reported.
    const IoStatus closed = out->close();
    if (status.ok())
        status = closed;
    if (status.ok())
        status = rename(part, to);
    // On any failure the part file is removed (that result is ignored) and the existing target is
    // left untouched.
    if (!status.ok())
        remove(part);
    return status;
}

IoStatus SmbFileSystem::remove(const QString& text)
{
    UncPath path;
    IoStatus status = parse(text, &path, true);
    return status.ok() ? client_->remove(path) : status;
}

IoStatus SmbFileSystem::rename(const QString& from, const QString& to)
{
    UncPath source, target;
    IoStatus status = parse(from, &source, true);
    if (status.ok())
        status = parse(to, &target, true);
    return status.ok() ? client_->rename(source, target) : status;
}

IoStatus SmbFileSystem::setAttributes(const QString& text, quint32 attributes)
{
    UncPath path;
    IoStatus status = parse(text, &path, true);
    return status.ok() ? client_->setAttributes(path, attributes) : status;
}

IoStatus SmbFileSystem::setTimes(const QString& text, qint64 modified, qint64 accessed)
{
    UncPath path;
    IoStatus status = parse(text, &path, true);
    return status.ok() ? client_->setTimes(path, modified, accessed) : status;
}

IoStatus SmbFileSystem::createFolderPath(const QString& text)
{
    UncPath path;
    IoStatus status = parse(text, &path, true);
    if (!status.ok())
        return status;
    // Walk down from the share root; folders that exist already are fine, a file in the way is not.
    std::optional<UncPath> current = UncPath::parse(QStringLiteral("\\\\%1\\%2").arg(path.host(), path.share()));
    for (const QString& component : path.components()) {
        current = current->child(component);
        status = client_->makeFolder(*current);
        if (status.ok())
            continue;
        // An error other than EEXIST stops the walk; EEXIST is checked further to tell an existing
        // folder from a file.
        if (status.code() != EEXIST)
            return status;
        smbproto::Entry entry;
        IoStatus existing = client_->stat(*current, &entry);
        if (!existing.ok())
            return existing;
        // Example: creating "\\h\s\a\b" when "\\h\s\a" is a file fails with ENOTDIR naming
        // "\\h\s\a", and "b" is never tried.
        if (!(entry.attributes & kAttrDirectory))
            return smbStatus(ENOTDIR, current->toUnc());
    }
    return IoStatus::success();
}

QString SmbFileSystem::join(const QString& folder, const QString& name) const
{
    // Example: join("\\h\s\", "x") gives "\\h\s\x", and join("\\h\s", "x") gives the same, so no
    // doubled separator appears.
    if (folder.endsWith(u'\\'))
        return folder + name;
    return folder + u'\\' + name;
}

}  // namespace fendrake
