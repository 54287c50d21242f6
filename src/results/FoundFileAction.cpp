// SPDX-License-Identifier: MIT
#include "results/FoundFileAction.h"

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <exception>
#include <memory>

#include "results/AfterSearch.h"
#include "results/FileTransfer.h"
#include "results/FoundMember.h"
#include "zip/ZipArchive.h"

namespace fendrake {

// Keeps a reference to fileSystems, not a copy; destination and tempFolder are taken by value and
// stay unchanged for the object's life.
FoundFileAction::FoundFileAction(qint32 action, const PathFileSystems& fileSystems, QString destination,
                                 QString tempFolder)
    : action_(action), fileSystems_(fileSystems), destination_(std::move(destination)),
      tempFolder_(std::move(tempFolder))
{
}

QString FoundFileAction::verb() const
{
    // Any action other than copy or move reads as deleted in the log lines.
    switch (action_) {
    case kActionCopy: return QStringLiteral("copied");
    case kActionMove: return QStringLiteral("moved");
    default: return QStringLiteral("deleted");
    }
}

namespace {

// Marks the outcome as a failure, so the caller logs it with the failure image.
ActionOutcome failed(QString text) { return {std::move(text), true}; }

IoStatus noFileSystem(const QString& path)
{
    return IoStatus(ENOTSUP, QStringLiteral("No file system serves \"%1\"").arg(path));
}

// A zip file error keeps the error code of its underlying I/O status; every other cause becomes
// EIO; the exception's message is kept in both cases.
IoStatus zipFailure(const CZipException& e) { return IoStatus(e.cause() == CZipException::fileError ? e.ioStatus().code() : EIO, e.message()); }

// "File <path>" or "Zipped file <archive>\<member>", as the log lines name a found file.
QString shownName(const ResultRecord& record)
{
    // For a member, location is the archive's own path, so the member name is appended with a
    // backslash rather than joined as a folder path.
    if (record.inArchive)
        return QStringLiteral("Zipped file ") + record.location + u'\\' + record.name;
    return QStringLiteral("File ") + PathFileSystems::JoinPath(record.location, record.name);
}

}  // namespace

ActionOutcome FoundFileAction::apply(const ResultRecord& record) const
{
    // Whatever a damaged archive or a full disk throws ends here, never on the caller's thread.
    // A name that would leave the destination folder, or name no file in it, is never written.
    if (!PathFileSystems::IsSingleName(record.name))
        return failed(QStringLiteral("%1 not %2: \"%3\" is not a file name").arg(shownName(record), verb(), record.name));
    // Records found inside an archive take the extract-and-copy route; all others act on the file
    // at location joined with name.
    try {
        return record.inArchive ? applyToMember(record) : applyToFile(record);
    } catch (const CZipException& e) {
        return failed(QStringLiteral("%1 not %2: %3").arg(shownName(record), verb(), e.message()));
    } catch (const std::exception& e) {
        return failed(QStringLiteral("%1 not %2: %3").arg(shownName(record), verb(), QString::fromLocal8Bit(e.what())));
    }
}

IoStatus FoundFileAction::copyOut(FileSystem& sourceFs, const QString& source, const QString& name,
                                  QString* target) const
{
    FileSystem* targetFs = fileSystems_.For(destination_);
    if (!targetFs)
        return noFileSystem(destination_);
    // Moving a file onto itself would only rename it; copying it onto itself does nothing.
    if (PathFileSystems::JoinPath(destination_, name) == source)
        return IoStatus(EINVAL, QStringLiteral("\"%1\" is already in the destination folder").arg(source));
    QString targetName = name;
    if (action_ == kActionMove) {
        IoStatus status;
        targetName = FreeTargetName(*targetFs, destination_, name, &status);
        if (targetName.isEmpty())
            return status;
    }
    *target = PathFileSystems::JoinPath(destination_, targetName);
    // overwrite is true only for copy, so a move whose free name gets taken before CopyFileBetween
    // checks the target fails with EEXIST rather than replacing it.
    return CopyFileBetween(sourceFs, source, *targetFs, *target, action_ == kActionCopy);
}

ActionOutcome FoundFileAction::applyToFile(const ResultRecord& record) const
{
    const QString source = PathFileSystems::JoinPath(record.location, record.name);
    FileSystem* fs = fileSystems_.For(source);
    IoStatus status = fs ? IoStatus() : noFileSystem(source);
    // Delete stats the source first, so a folder with the found file's name is refused with EISDIR
    // rather than removed.
    if (status.ok() && action_ == kActionDelete) {
        FileInfo info;
        status = fs->stat(source, &info);
        if (status.ok() && info.isDirectory())
            status = IoStatus(EISDIR, QStringLiteral("\"%1\" is a folder").arg(source));
        if (status.ok())
            status = fs->remove(source);
        if (status.ok())
            return {QStringLiteral("File %1 deleted").arg(source)};
    }
    // A failed delete falls through to the shared failure line below; only copy and move reach the
    // copy step.
    QString target;
    if (status.ok() && action_ != kActionDelete)
        status = copyOut(*fs, source, record.name, &target);
    if (!status.ok())
        return failed(QStringLiteral("File %1 not %2: %3").arg(source, verb(), status.message()));
    if (action_ == kActionCopy)
        return {QStringLiteral("File %1 copied").arg(source)};
    // Move removes the source only after CopyFileBetween has put the complete copy in place; if
    // removal fails, the copy stays and the line names both paths.
    status = fs->remove(source);
    if (!status.ok())
        return failed(QStringLiteral("File %1 copied to %2 but not deleted: %3").arg(source, target, status.message()));
    // A different last name means FreeTargetName picked a numbered one, which the log line
    // reports.
    if (PathFileSystems::NameOf(target) != record.name)
        return {QStringLiteral("File %1 moved as %2").arg(source, target)};
    return {QStringLiteral("File %1 moved").arg(source)};
}

namespace {

// A private folder for one extracted member: made fresh for it and removed with everything
// in it when the member is done, so no copy outlives its record or meets another's.
std::unique_ptr<QTemporaryDir> privateFolder(const QString& base)
{
    // QTemporaryDir replaces the XXXXXX with random characters, so each call gets a new folder; if
    // no folder can be made under the base folder, the system temporary folder is used instead.
    const QString root = base.isEmpty() ? QDir::tempPath() : base;
    auto dir = std::make_unique<QTemporaryDir>(root + QStringLiteral("/fk-member-XXXXXX"));
    if (!dir->isValid() && !base.isEmpty())
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/fk-member-XXXXXX"));
    // The caller holds the pointer until it returns; QTemporaryDir removes the folder and its
    // contents on destruction by default, on every way out including exceptions.
    return dir;
}

// Extracts the member the record was found as, from its archive, into folder on local (under
// the record's name).
IoStatus extractMember(FileSystem& archiveFs, const ResultRecord& record, FileSystem& local, const QString& folder)
{
    const QString& path = record.location;
    CZipArchive zip;
    try {
        // Opened read-only, since extraction never changes the archive; an exception while opening
        // is turned into a status.
        zip.OpenArchive(archiveFs, path, CZipArchive::openReadOnly);
    } catch (const CZipException& e) {
        return zipFailure(e);
    }
    if (zip.IsClosed())
        return IoStatus(EIO, QStringLiteral("Cannot open the archive \"%1\"").arg(path));
    IoStatus status;
    // LocateFoundMember sets status when the member cannot be found, and that status is returned
    // after the archive is closed.
    const int index = LocateFoundMember(zip, record, &status);
    if (index < 0) {
        zip.CloseArchive(true);
        return status;
    }
    try {
        // The member is written under the record's name into the private folder on the local file
        // system; a false result without an exception becomes EIO.
        if (!zip.ExtractMember(index, local, folder, false, record.name))
            status = IoStatus(EIO, QStringLiteral("Cannot extract \"%1\" from \"%2\"").arg(record.name, path));
    } catch (const CZipException& e) {
        status = zipFailure(e);
    }
    zip.CloseArchive(true);
    return status;
}

}  // namespace

IoStatus FoundFileAction::removeMember(FileSystem& fs, const ResultRecord& record) const
{
    const QString& path = record.location;
    CZipArchive zip;
    try {
        // Opened read-write, unlike for extraction; a failed lookup and a failed deletion close
        // with true, and only the close after a successful deletion passes false.
        zip.OpenArchive(fs, path, CZipArchive::openReadWrite);
        if (zip.IsClosed())
            return IoStatus(EIO, QStringLiteral("Cannot open the archive \"%1\" for writing").arg(path));
        // Located again rather than by the index seen while extracting: the archive may have
        // changed in between.
        IoStatus status;
        const int index = LocateFoundMember(zip, record, &status);
        if (index < 0) {
            zip.CloseArchive(true);
            return status;
        }
        if (!zip.DeleteMember(index)) {
            zip.CloseArchive(true);
            return IoStatus(ENOTSUP, QStringLiteral("Cannot remove \"%1\" from \"%2\"").arg(record.name, path));
        }
        zip.CloseArchive(false);
    } catch (const CZipException& e) {
        return zipFailure(e);
    }
    return {};
}

ActionOutcome FoundFileAction::applyToMember(const ResultRecord& record) const
{
    const QString shown = record.location + u'\\' + record.name;
    // Every failure line of this method except the partial move goes through notDone, which names
    // the member as archive\member.
    auto notDone = [&](const IoStatus& status) {
        return failed(QStringLiteral("Zipped file %1 not %2: %3").arg(shown, verb(), status.message()));
    };
    FileSystem* archiveFs = fileSystems_.For(record.location);
    if (!archiveFs)
        return notDone(noFileSystem(record.location));
    std::unique_ptr<QTemporaryDir> folder = privateFolder(tempFolder_);
    if (!folder->isValid())
        return notDone(IoStatus(EIO, QStringLiteral("No private temporary folder: %1").arg(folder->errorString())));
    FileSystem* local = fileSystems_.For(folder->path());
    // Every action extracts first, delete included, so a member that cannot be extracted is never
    // removed from its archive.
    IoStatus status = extractMember(*archiveFs, record, *local, folder->path());
    if (status.ok() && action_ == kActionDelete) {
        status = removeMember(*archiveFs, record);
        if (status.ok())
            return {QStringLiteral("Zipped file %1 deleted").arg(shown)};
    }
    QString target;
    // Copy and move use the extracted file in the private folder as their source, so the archive
    // itself is only read here.
    if (status.ok() && action_ != kActionDelete)
        status = copyOut(*local, PathFileSystems::JoinPath(folder->path(), record.name), record.name, &target);
    if (!status.ok())
        return notDone(status);
    if (action_ == kActionCopy)
        return {QStringLiteral("Zipped file %1 copied").arg(shown)};
    // For move, the member is removed only after its copy is complete, and removeMember locates it
    // again in a freshly opened archive.
    status = removeMember(*archiveFs, record);
    if (!status.ok())
        return failed(QStringLiteral("Zipped file %1 copied to %2 but not removed from the archive: %3")
                          .arg(shown, target, status.message()));
    if (PathFileSystems::NameOf(target) != record.name)
        return {QStringLiteral("Zipped file %1 moved as %2").arg(shown, target)};
    return {QStringLiteral("Zipped file %1 moved").arg(shown)};
}

}  // namespace fendrake
