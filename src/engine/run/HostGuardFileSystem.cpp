// SPDX-License-Identifier: MIT
#include "engine/run/HostGuardFileSystem.h"

#include <cerrno>

namespace fendrake {

QString HostGuardFileSystem::HostOf(const QString& path) {
    if (!path.startsWith(QLatin1String("\\\\"))) return QString();
    qsizetype end = path.indexOf(QLatin1Char('\\'), 2);
    const qsizetype slash = path.indexOf(QLatin1Char('/'), 2);
    if (slash >= 0 && (end < 0 || slash < end)) end = slash;
    return path.mid(2, end < 0 ? -1 : end - 2).toUpper();
}

bool HostGuardFileSystem::IsHostGone(int code) {
    switch (code) {
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECANCELED:  // the run was stopped: nothing on any host is worth waiting for
        return true;
    default:
        return false;
    }
}

void HostGuardFileSystem::clear() {
    std::lock_guard lock(mutex_);
    gone_.clear();
}

bool HostGuardFileSystem::isGone(const QString& host) const {
    std::lock_guard lock(mutex_);
    return gone_.contains(host.toUpper());
}

bool HostGuardFileSystem::refused(const QString& path, IoStatus* status) const {
    const QString host = HostOf(path);
    std::lock_guard lock(mutex_);
    const auto it = gone_.constFind(host);
    if (host.isEmpty() || it == gone_.constEnd()) return false;
    *status = IoStatus(it.value(), path + QStringLiteral(": the host no longer answers"));
    return true;
}

IoStatus HostGuardFileSystem::note(const QString& path, IoStatus status) {
    if (!status.ok() && IsHostGone(status.code())) {
        const QString host = HostOf(path);
        if (!host.isEmpty()) {
            std::lock_guard lock(mutex_);
            gone_.insert(host, status.code());
        }
    }
    return status;
}

IoStatus HostGuardFileSystem::list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) {
    IoStatus status;
    if (refused(folder, &status)) return status;
    return note(folder, inner_.list(folder, onEntry));
}

IoStatus HostGuardFileSystem::stat(const QString& path, FileInfo* out) {
    IoStatus status;
    if (refused(path, &status)) return status;
    return note(path, inner_.stat(path, out));
}

std::unique_ptr<RandomAccessFile> HostGuardFileSystem::open(const QString& path, OpenMode mode, IoStatus* status) {
    IoStatus local;
    if (refused(path, &local)) {
        if (status) *status = local;
        return nullptr;
    }
    auto file = inner_.open(path, mode, &local);
    note(path, local);
    if (status) *status = local;
    return file;
}

IoStatus HostGuardFileSystem::copy(const QString& from, const QString& to, bool overwrite) {
    IoStatus status;
    if (refused(from, &status) || refused(to, &status)) return status;
    return note(from, inner_.copy(from, to, overwrite));
}

IoStatus HostGuardFileSystem::remove(const QString& path) {
    IoStatus status;
    if (refused(path, &status)) return status;
    return note(path, inner_.remove(path));
}

IoStatus HostGuardFileSystem::rename(const QString& from, const QString& to) {
    IoStatus status;
    if (refused(from, &status)) return status;
    return note(from, inner_.rename(from, to));
}

IoStatus HostGuardFileSystem::setAttributes(const QString& path, quint32 attributes) {
    IoStatus status;
    if (refused(path, &status)) return status;
    return note(path, inner_.setAttributes(path, attributes));
}

IoStatus HostGuardFileSystem::setTimes(const QString& path, qint64 modified, qint64 accessed) {
    IoStatus status;
    if (refused(path, &status)) return status;
    return note(path, inner_.setTimes(path, modified, accessed));
}

IoStatus HostGuardFileSystem::createFolderPath(const QString& path) {
    IoStatus status;
    if (refused(path, &status)) return status;
    return note(path, inner_.createFolderPath(path));
}

QString HostGuardFileSystem::join(const QString& folder, const QString& name) const { return inner_.join(folder, name); }

}  // namespace fendrake
