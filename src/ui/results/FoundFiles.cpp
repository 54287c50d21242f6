// SPDX-License-Identifier: MIT
#include "ui/results/FoundFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/UncPath.h"
#include "results/AfterSearch.h"
#include "results/FoundFileAction.h"
#include "results/ResultRecord.h"

namespace fendrake {

QUrl DesktopUrlOf(const QString& path)
{
    // A UNC path that does not parse gives an invalid URL; StrictMode makes a badly encoded smb
    // URL invalid too instead of being corrected.
    if (PathFileSystems::IsUncPath(path)) {
        const auto unc = UncPath::parse(path);
        if (!unc)
            return {};
        return QUrl::fromEncoded(unc->toSmbUrl(), QUrl::StrictMode);
    }
    if (path.startsWith(u'/'))
        return QUrl::fromLocalFile(path);
    return {};
}

QMimeData* MakeFilesMimeData(const std::vector<FoundFile>& files, bool privateFormat)
{
    QList<QUrl> urls;
    QStringList paths;
    // Archive members and paths with no valid URL are skipped; urls and paths are appended
    // together, so the three formats always list the same files in the same order.
    for (const FoundFile& file : files) {
        if (file.inArchive)
            continue;
        const QUrl url = DesktopUrlOf(file.path());
        if (!url.isValid())
            continue;
        urls.append(url);
        paths.append(file.path());
    }
    // The caller owns the returned object.
    if (urls.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    QByteArray gnome = "copy";
    for (const QUrl& url : urls)
        gnome += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    data->setText(paths.join(u'\n'));
    if (privateFormat)
        data->setData(QString::fromLatin1(kPrivateDragFormat), QByteArray(1, '\0'));
    return data;
}

namespace {

// Copies only the fields FoundFileAction reads; every other field of the record keeps its default.
ResultRecord recordOf(const FoundFile& file)
{
    ResultRecord record;
    record.name = file.name;
    record.location = file.location;
    record.inArchive = file.inArchive;
    record.memberPath = file.memberPath;
    record.memberIndex = file.memberIndex;
    record.memberCrc = file.memberCrc;
    record.size = file.size;
    return record;
}

}  // namespace

FilesReport CopyOrMoveFiles(const std::vector<FoundFile>& files, const QString& folder, bool move,
                            const PathFileSystems& fileSystems, const QString& tempFolder,
                            const std::atomic<bool>& cancel, const FilesProgress& progress)
{
    FilesReport report;
    // One action serves every file: the same target folder, the same kind, the same temporary
    // folder for extraction.
    const FoundFileAction action(move ? kActionMove : kActionCopy, fileSystems, folder, tempFolder);
    const int total = int(files.size());
    for (int i = 0; i < total; ++i) {
        // Checked before each file, so a file already begun is finished; cancelled is set only
        // when files were left over.
        if (cancel.load()) {
            report.cancelled = true;
            break;
        }
        const ActionOutcome outcome = action.apply(recordOf(files[size_t(i)]));
        // A failure does not stop the loop: the remaining files are still tried.
        if (outcome.failed)
            report.failures.append(outcome.text);
        else
            ++report.done;
        // Called after every file, failed or not: for three files (1,3), (2,3), (3,3), or fewer
        // when cancelled.
        if (progress)
            progress(i + 1, total);
    }
    return report;
}

FilesReport DeleteFiles(const std::vector<FoundFile>& files, const PathFileSystems& fileSystems,
                        const std::atomic<bool>& cancel, const FilesProgress& progress)
{
    FilesReport report;
    const int total = int(files.size());
    for (int i = 0; i < total; ++i) {
        if (cancel.load()) {
            report.cancelled = true;
            break;
        }
        const FoundFile& file = files[size_t(i)];
        const QString path = file.path();
        QString failure;
        // Archive members, and names that are not a single path element, are refused before
        // anything is touched.
        if (file.inArchive || !PathFileSystems::IsSingleName(file.name)) {
            failure = QStringLiteral("%1: not a file that can be deleted here").arg(path);
        } else if (PathFileSystems::IsUncPath(path)) {
            FileSystem* fs = fileSystems.For(path);
            FileInfo info;
            // A share with no file system gives an ENOTSUP failure; fs is used below only when
            // status is still ok, so a null fs never reaches remove.
            IoStatus status = fs ? fs->stat(path, &info) : IoStatus(ENOTSUP, QStringLiteral("no network access"));
            // A folder on a share is refused rather than removed.
            if (status.ok() && info.isDirectory())
                status = IoStatus(EISDIR, QStringLiteral("\"%1\" is a folder").arg(path));
            if (status.ok())
                status = fs->remove(path);
            if (!status.ok())
                failure = QStringLiteral("%1: %2").arg(path, status.message());
        } else {
            // A local file goes to the trash; one that no longer exists counts as a failure.
            QFile local(path);
            if (!local.exists())
                failure = QStringLiteral("%1: the file does not exist").arg(path);
            else if (!local.moveToTrash())
                failure = QStringLiteral("%1: cannot move it to the trash (%2)").arg(path, local.errorString());
        }
        if (failure.isEmpty())
            ++report.done;
        else
            report.failures.append(failure);
        if (progress)
            progress(i + 1, total);
    }
    return report;
}

QString LocalCopyForOpen(const FoundFile& file, const PathFileSystems& fileSystems, const QString& tempFolder,
                         QString* error)
{
    // An empty tempFolder falls back to the system temporary folder; mkpath creates base when
    // missing, and a failure there shows up as an invalid QTemporaryDir.
    const QString base = tempFolder.isEmpty() ? QDir::tempPath() : tempFolder;
    QDir().mkpath(base);
    // QTemporaryDir replaces XXXXXX with random characters, so each call gets a new folder.
    QTemporaryDir folder(base + QStringLiteral("/open-XXXXXX"));
    if (!folder.isValid()) {
        *error = QStringLiteral("No private temporary folder: %1").arg(folder.errorString());
        return {};
    }
    // The copy lands in the new folder under file.name, which is the path returned below.
    const FoundFileAction copy(kActionCopy, fileSystems, folder.path(), tempFolder);
    const ActionOutcome outcome = copy.apply(recordOf(file));
    if (outcome.failed) {
        *error = outcome.text;
        return {};
    }
    // Auto-removal is turned off only after a successful copy; on each failure path above the
    // folder is removed when folder goes out of scope.
    folder.setAutoRemove(false);
    return PathFileSystems::JoinPath(folder.path(), file.name);
}

}  // namespace fendrake
