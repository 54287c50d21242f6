// SPDX-License-Identifier: MIT
#include "engine/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LocalFileSystem.h"

namespace fendrake {

namespace {

// The folder must be ours alone: a link planted by someone else could redirect extracted
// copies or the clearing into a folder of their choice.
IoStatus checkOwnFolder(const QByteArray& path) {
    struct stat st {};
    // lstat, not stat, so a symbolic link at the path is seen as the link itself and not as the
    // folder it points to.
    if (::lstat(path.constData(), &st) != 0)
        return IoStatus::fromErrno(errno, QFile::decodeName(path));
    const QString what = QFile::decodeName(path);
    if (S_ISLNK(st.st_mode))
        return IoStatus(ELOOP, what + QStringLiteral(": is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        return IoStatus(ENOTDIR, what + QStringLiteral(": is not a folder"));
    // Compared with the effective user id, the same id the fallback folder name carries.
    if (st.st_uid != ::geteuid())
        return IoStatus(EPERM, what + QStringLiteral(": belongs to another user"));
    return IoStatus::success();
}

IoStatus createOwnFolder(const QString& path) {
    const QString parent = QFileInfo(path).absolutePath();
    // Missing parents get default modes; only the folder itself is made with mode 0700 below.
    if (!QDir().mkpath(parent))
        return IoStatus(ENOENT, parent + QStringLiteral(": cannot be created"));
    const QByteArray encoded = QFile::encodeName(path);
    // An existing folder (EEXIST) is accepted, keeps its current mode, and is reused only if
    // checkOwnFolder passes.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return IoStatus::fromErrno(errno, path);
    return checkOwnFolder(encoded);
}

}  // namespace

QString TempFolderPath() {
    const QString temp = qEnvironmentVariable("TEMP");
    const QString name = QString::fromLatin1(kTempFolderName);
    if (!temp.isEmpty())
        return QDir(temp).filePath(name);
    // Example: with effective uid 1000 the folder name gets the suffix "-1000" inside
    // QDir::tempPath().
    return QDir(QDir::tempPath()).filePath(name + u'-' + QString::number(::geteuid()));
}

QString PrepareTempFolder(IoStatus* status) {
    const QString path = TempFolderPath();
    const IoStatus created = createOwnFolder(path);
    if (status)
        *status = created;
    // On failure the empty path is returned and nothing is cleared.
    if (!created.ok())
        return QString();
    LocalFileSystem fs;
    ClearFolder(fs, path);
    return path;
}

void ClearFolder(FileSystem& fs, const QString& folder) {
    QList<QString> files;
    // Names are gathered first and deleted only after the listing ends, so nothing is removed
    // while the folder is being listed.
    fs.list(folder, [&files](const FileInfo& entry) {
        if (!entry.isDirectory())
            files.append(entry.fullPath);
        // Returning true keeps the listing going to the end.
        return true;
    });
    for (const QString& file : files) {
        // Results of both calls are ignored; a file that stays is tried again on the next start.
        fs.setAttributes(file, kAttrNormal);
        fs.remove(file);
    }
}

}  // namespace fendrake
