// SPDX-License-Identifier: MIT
#include "engine/run/HostGuardFileSystem.h"

#include <algorithm>
#include <cerrno>

namespace fendrake {

// The host ends at the first backslash or forward slash after the leading pair, whichever comes
// first: "\\srv/share" gives "SRV", and "\\srv" with no separator takes the rest (mid with -1).
// Upper-casing makes the keys of gone_ and slow_ case-insensitive.
QString HostGuardFileSystem::HostOf(const QString& path) {
    if (!path.startsWith(QLatin1String("\\\\"))) return QString();
    qsizetype end = path.indexOf(QLatin1Char('\\'), 2);
    const qsizetype slash = path.indexOf(QLatin1Char('/'), 2);
    if (slash >= 0 && (end < 0 || slash < end)) end = slash;
    return path.mid(2, end < 0 ? -1 : end - 2).toUpper();
}

// Only these codes condemn the whole host; any other failure, such as ENOENT or EACCES, stays with
// its path and leaves the host usable.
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

namespace {

// The share name of "\\HOST\share\..." and the host as written; empty for other paths.
std::pair<QString, QString> HostAndShare(const QString& path) {
    // Unlike HostOf, this splits on backslashes only and keeps the host as written. "\\srv\data\x"
    // gives {"srv", "data"}, and "\\srv" gives an empty share because value(1) falls back to an
    // empty string.
    if (!path.startsWith(QLatin1String("\\\\"))) return {};
    const QStringList parts = path.mid(2).split(QLatin1Char('\\'));
    return {parts.value(0), parts.value(1)};
}

}  // namespace

// Clearing givenUp_ as well makes the log list start over with the run.
void HostGuardFileSystem::clear() {
    std::lock_guard lock(mutex_);
    gone_.clear();
    slow_.clear();
    givenUp_.clear();
}

bool HostGuardFileSystem::isGone(const QString& host) const {
    std::lock_guard lock(mutex_);
    // Callers may pass any case; the keys are stored upper-cased.
    return gone_.contains(host.toUpper());
}

bool HostGuardFileSystem::isSlow(const QString& host) const {
    std::lock_guard lock(mutex_);
    return slow_.contains(host.toUpper());
}

QList<HostGuardFileSystem::GivenUp> HostGuardFileSystem::givenUp() const {
    std::lock_guard lock(mutex_);
    return givenUp_;
}

// Called with mutex_ held.
void HostGuardFileSystem::recordShare(const QString& path, int code) {
    if (code == ECANCELED) return;  // the run was stopped: the user knows
    const auto [host, share] = HostAndShare(path);
    // A path that names only a host, such as "\\srv", has no share to list and is not recorded.
    if (host.isEmpty() || share.isEmpty()) return;
    // "\\SRV\a" and "\\srv\b" share one entry, which keeps the spelling of the first failure.
    auto entry = std::find_if(givenUp_.begin(), givenUp_.end(),
                              [&](const GivenUp& g) { return g.host.compare(host, Qt::CaseInsensitive) == 0; });
    if (entry == givenUp_.end()) {
        givenUp_.push_back({host, {}});
        // The entry is taken again after push_back because appending may invalidate iterators into
        // the list.
        entry = givenUp_.end() - 1;
    }
    if (!entry->shares.contains(share, Qt::CaseInsensitive)) entry->shares.push_back(share);
}

// The host is worked out before the lock, so no string work happens under mutex_.
bool HostGuardFileSystem::refused(const QString& path, IoStatus* status) {
    const QString host = HostOf(path);
    std::lock_guard lock(mutex_);
    const auto it = gone_.constFind(host);
    // Non-UNC paths have an empty host and are never refused. A refused call still records its
    // share, so a share first touched after its host was gone also appears in givenUp().
    if (host.isEmpty() || it == gone_.constEnd()) return false;
    *status = IoStatus(it.value(), path + QStringLiteral(": the host no longer answers"));
    recordShare(path, it.value());
    return true;
}

IoStatus HostGuardFileSystem::note(const QString& path, IoStatus status) {
    if (!status.ok() && IsHostGone(status.code())) {
        const QString host = HostOf(path);
        if (!host.isEmpty()) {
            std::lock_guard lock(mutex_);
            // insert overwrites, so the host keeps the code of its latest failure.
            gone_.insert(host, status.code());
            recordShare(path, status.code());
        }
    }
    return status;
}

IoStatus HostGuardFileSystem::run(const QString& path, const std::function<IoStatus(FileSystem&)>& call, bool reading) {
    IoStatus status;
    if (refused(path, &status)) return status;
    const QString host = HostOf(path);
    bool slow;
    {
        std::lock_guard lock(mutex_);
        slow = slow_.contains(host);
    }
    // A host marked slow goes to patient_ only when one was given; without it every call stays on
    // inner_.
    status = call(slow && patient_ ? *patient_ : inner_);
    // Only reading calls are repeated, because making them twice changes nothing, and only for the
    // first timeout of a host not yet slow. The host is marked slow before the second try, so
    // concurrent calls on it go to patient_ meanwhile. If patient_ times out too, note marks the
    // host gone with ETIMEDOUT.
    if (reading && !slow && patient_ && !host.isEmpty() && status.code() == ETIMEDOUT) {
        {
            std::lock_guard lock(mutex_);
            slow_.insert(host);
        }
        status = call(*patient_);
    }
    return note(path, status);
}

IoStatus HostGuardFileSystem::list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) {
    // A listing that failed after it had delivered entries is not made again: the walker
    // would see them twice.
    bool delivered = false;
    // On the second try after entries were delivered, the lambda returns ETIMEDOUT without
    // listing, so note marks the host gone rather than report entries twice.
    return run(folder, [&](FileSystem& fs) {
        if (delivered) return IoStatus(ETIMEDOUT, folder);
        return fs.list(folder, [&](const FileInfo& info) {
            delivered = true;
            return onEntry(info);
        });
    }, true);
}

IoStatus HostGuardFileSystem::listIdentified(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry,
                                             FolderIdentity* self) {
    *self = {};
    bool delivered = false;
    return run(folder, [&](FileSystem& fs) {
        if (delivered) return IoStatus(ETIMEDOUT, folder);
        return fs.listIdentified(folder, [&](const FileInfo& info) {
            delivered = true;
            return onEntry(info);
        }, self);
    }, true);
}

IoStatus HostGuardFileSystem::stat(const QString& path, FileInfo* out) {
    return run(path, [&](FileSystem& fs) { return fs.stat(path, out); }, true);
}

std::unique_ptr<RandomAccessFile> HostGuardFileSystem::open(const QString& path, OpenMode mode, IoStatus* status) {
    std::unique_ptr<RandomAccessFile> file;
    const IoStatus result = run(path, [&](FileSystem& fs) {
        IoStatus local;
        file = fs.open(path, mode, &local);
        return local;
    }, mode == OpenMode::ReadOnly);
    // status may be null when the caller wants only the file.
    if (status) *status = result;
    return file;
}

IoStatus HostGuardFileSystem::copy(const QString& from, const QString& to, bool overwrite) {
    IoStatus status;
    // run checks only the source host, so the destination's host is checked here. A failure is
    // still noted against the source path.
    if (refused(to, &status)) return status;
    return run(from, [&](FileSystem& fs) { return fs.copy(from, to, overwrite); }, false);
}

IoStatus HostGuardFileSystem::remove(const QString& path) {
    return run(path, [&](FileSystem& fs) { return fs.remove(path); }, false);
}

IoStatus HostGuardFileSystem::rename(const QString& from, const QString& to) {
    return run(from, [&](FileSystem& fs) { return fs.rename(from, to); }, false);
}

IoStatus HostGuardFileSystem::setAttributes(const QString& path, quint32 attributes) {
    return run(path, [&](FileSystem& fs) { return fs.setAttributes(path, attributes); }, false);
}

IoStatus HostGuardFileSystem::setTimes(const QString& path, qint64 modified, qint64 accessed) {
    return run(path, [&](FileSystem& fs) { return fs.setTimes(path, modified, accessed); }, false);
}

IoStatus HostGuardFileSystem::createFolderPath(const QString& path) {
    return run(path, [&](FileSystem& fs) { return fs.createFolderPath(path); }, false);
}

// Joining names touches no host, so it goes straight to inner_.
QString HostGuardFileSystem::join(const QString& folder, const QString& name) const { return inner_.join(folder, name); }

}  // namespace fendrake
