// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "../engine/MemoryFile.h"
#include "engine/run/SearchNetwork.h"

namespace fendrake::testing {

// Shares in memory: each share root holds plain files and no subfolders. A listing of a
// share named in `blocked` waits until the test unblocks it or the network is aborted.
class FakeNetwork : public SearchNetwork, public FileSystem {
public:
    // What one fake host answers: connectHost checks both account and password when an account is
    // set, listShares compares only the account and then returns listError in place of the shares
    // when listError is nonzero.
    struct Host {
        QList<RemoteShare> shares;
        QString account;  // empty: any login is accepted
        QString password;
        int listError = 0;
    };

    // Host name as the probe passes it (no backslashes) -> host.
    QHash<QString, Host> hosts;
    // "\\host\share" -> file names.
    QHash<QString, QStringList> files;
    // "\\host\share\name" -> the bytes of that file; the other files cannot be opened.
    QHash<QString, QByteArray> contents;

    // FileSystem
    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override {
        {
            // The lock covers the bookkeeping and the wait only; files and contents are read below
            // without it, so they are to be filled before listings run.
            std::unique_lock lock(mutex_);
            started_.push_back(folder);
            // Records the nice value of the calling thread, looked up by its kernel thread id, so
            // a test can check the priority listings run at.
            niceOfListers.push_back(::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))));
            // Wakes waitStarted before this listing may block, so a waiter sees the start even
            // while the folder stays blocked.
            changed_.notify_all();
            // The folder must equal a blocked entry exactly; either unblock or abortAll releases
            // the wait.
            changed_.wait(lock, [&] { return aborted_ || !blocked_.contains(folder); });
            // An abort wins over an unblock, and every later listing fails here at once until
            // reset is called.
            if (aborted_) return IoStatus(ECANCELED, folder + QStringLiteral(": stopped"));
        }
        const auto it = files.constFind(folder);
        // An unknown folder still counts as started before it fails with ENOENT.
        if (it == files.constEnd()) return IoStatus(ENOENT, folder);
        for (const QString& name : *it) {
            FileInfo info;
            info.name = name;
            info.fullPath = folder + QLatin1Char('\\') + name;
            // A file without bytes in contents reports size 10, the default's length, yet open on
            // it fails with ENOENT.
            info.size = contents.value(info.fullPath, QByteArray(10, ' ')).size();
            info.attributes = kAttrNormal;
            // A callback returning false ends the listing early, still with success.
            if (!onEntry(info)) break;
        }
        return {};
    }
    IoStatus stat(const QString& path, FileInfo*) override { return IoStatus(ENOENT, path); }
    std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode, IoStatus* status) override {
        const auto content = contents.constFind(path);
        if (content != contents.constEnd()) {
            if (status) *status = IoStatus();
            // Each open gets its own MemoryFile over the stored bytes.
            return std::make_unique<test::MemoryFile>(*content);
        }
        if (status) *status = IoStatus(ENOENT, path);
        return nullptr;
    }
    // Every changing call fails with ENOSYS and an empty path.
    IoStatus copy(const QString&, const QString&, bool) override { return IoStatus(ENOSYS, QString()); }
    IoStatus remove(const QString&) override { return IoStatus(ENOSYS, QString()); }
    IoStatus rename(const QString&, const QString&) override { return IoStatus(ENOSYS, QString()); }
    IoStatus setAttributes(const QString&, quint32) override { return IoStatus(ENOSYS, QString()); }
    IoStatus createFolderPath(const QString&) override { return IoStatus(ENOSYS, QString()); }
    QString join(const QString& folder, const QString& name) const override { return folder + QLatin1Char('\\') + name; }

    // SearchNetwork
    FileSystem& fileSystem() override { return *this; }
    // The address and port state are ignored; an unknown host is refused, and an empty account
    // accepts any login.
    int connectHost(const QString& host, quint32, SmbPortState, const HostLogin& login) override {
        const auto it = hosts.constFind(host);
        if (it == hosts.constEnd()) return ECONNREFUSED;
        if (!it->account.isEmpty() && (login.account != it->account || login.password != it->password)) return EACCES;
        return 0;
    }
    int listShares(const QString& host, quint32, SmbPortState, const HostLogin& login, QList<RemoteShare>* out) override {
        const auto it = hosts.constFind(host);
        if (it == hosts.constEnd()) return ECONNREFUSED;
        if (!it->account.isEmpty() && login.account != it->account) return EACCES;
        if (it->listError) return it->listError;
        *out = it->shares;
        return 0;
    }
    // Logins arrive with each call, so the callback is dropped.
    void setLogins(std::function<HostLogin(const QString&)>) override {}
    void abortAll() override {
        std::lock_guard lock(mutex_);
        // Stays set until reset; notify_all releases listings waiting on blocked folders.
        aborted_ = true;
        ++aborts;
        changed_.notify_all();
    }
    void reset() override {
        std::lock_guard lock(mutex_);
        // Only the abort flag is cleared; started listings, blocked folders and counters remain.
        aborted_ = false;
    }
    void closeConnections() override { ++closes; }

    // Affects only listings that reach their wait afterwards.
    void block(const QString& share) {
        std::lock_guard lock(mutex_);
        blocked_.insert(share);
    }
    void unblock(const QString& share) {
        std::lock_guard lock(mutex_);
        blocked_.remove(share);
        changed_.notify_all();
    }
    // A copy, so the caller can read it while listings go on.
    QStringList started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    // Waits until at least n listings have started; false after the timeout.
    bool waitStarted(int n, int timeoutMs = 10000) {
        std::unique_lock lock(mutex_);
        // The predicate is checked on each notification from list, unblock or abortAll; on timeout
        // wait_for returns its last value.
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return started_.size() >= n; });
    }

    QList<int> niceOfListers;  // guarded by mutex_: the nice value of each listing thread
    // Counts abortAll calls and is never reset.
    std::atomic<int> aborts{0};
    std::atomic<int> closes{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Exact folder strings, compared against the listed folder.
    QSet<QString> blocked_;
    QStringList started_;
    bool aborted_ = false;
};

}  // namespace fendrake::testing
