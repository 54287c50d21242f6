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

#include "engine/MessageSink.h"
#include "engine/run/SearchNetwork.h"
#include "shell/LogEntry.h"

namespace fendrake::testing {

// Shares in memory: each share root holds plain files and no subfolders. A listing of a
// share named in `blocked` waits until the test unblocks it or the network is aborted.
class FakeNetwork : public SearchNetwork, public FileSystem {
public:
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

    // FileSystem
    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override {
        {
            std::unique_lock lock(mutex_);
            started_.push_back(folder);
            changed_.notify_all();
            changed_.wait(lock, [&] { return aborted_ || !blocked_.contains(folder); });
            if (aborted_) return IoStatus(ECANCELED, folder + QStringLiteral(": stopped"));
        }
        const auto it = files.constFind(folder);
        if (it == files.constEnd()) return IoStatus(ENOENT, folder);
        for (const QString& name : *it) {
            FileInfo info;
            info.name = name;
            info.fullPath = folder + QLatin1Char('\\') + name;
            info.size = 10;
            info.attributes = kAttrNormal;
            if (!onEntry(info)) break;
        }
        return {};
    }
    IoStatus stat(const QString& path, FileInfo*) override { return IoStatus(ENOENT, path); }
    std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode, IoStatus* status) override {
        if (status) *status = IoStatus(ENOENT, path);
        return nullptr;
    }
    IoStatus copy(const QString&, const QString&, bool) override { return IoStatus(ENOSYS, QString()); }
    IoStatus remove(const QString&) override { return IoStatus(ENOSYS, QString()); }
    IoStatus rename(const QString&, const QString&) override { return IoStatus(ENOSYS, QString()); }
    IoStatus setAttributes(const QString&, quint32) override { return IoStatus(ENOSYS, QString()); }
    IoStatus createFolderPath(const QString&) override { return IoStatus(ENOSYS, QString()); }
    QString join(const QString& folder, const QString& name) const override { return folder + QLatin1Char('\\') + name; }

    // SearchNetwork
    FileSystem& fileSystem() override { return *this; }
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
    void setLogins(std::function<HostLogin(const QString&)>) override {}
    void abortAll() override {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        ++aborts;
        changed_.notify_all();
    }
    void reset() override {
        std::lock_guard lock(mutex_);
        aborted_ = false;
    }
    void closeConnections() override { ++closes; }

    void block(const QString& share) {
        std::lock_guard lock(mutex_);
        blocked_.insert(share);
    }
    void unblock(const QString& share) {
        std::lock_guard lock(mutex_);
        blocked_.remove(share);
        changed_.notify_all();
    }
    QStringList started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    // Waits until at least n listings have started; false after the timeout.
    bool waitStarted(int n, int timeoutMs = 10000) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return started_.size() >= n; });
    }

    std::atomic<int> aborts{0};
    std::atomic<int> closes{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    QSet<QString> blocked_;
    QStringList started_;
    bool aborted_ = false;
};

// Keeps every posted message, in order.
class RecordingSink : public MessageSink {
public:
    struct Message {
        int number = 0;
        qint16 slot = -1;
        QString text;  // log text or folder
        LogEntry entry;
    };

    void postResultFound(qint16 slot, const ResultRecord*) override { add({WM_RESULT_FOUND, slot, {}, {}}); }
    void postSearchingIn(qint16 slot, std::unique_ptr<QString> path) override {
        add({WM_LOG_SEARCHING_IN, slot, *path, {}});
    }
    void postSearchStatus(const SearchEngine*) override { add({WM_SEARCH_STATUS, -1, {}, {}}); }
    void postLogEntry(std::unique_ptr<LogEntry> entry) override { add({WM_LOG_ENTRY, -1, entry->text, *entry}); }
    void postStopSearch() override { add({WM_COMMAND, -1, {}, {}}); }

    QList<Message> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    QStringList logTexts() {
        QStringList texts;
        for (const Message& m : messages())
            if (m.number == WM_LOG_ENTRY) texts << m.text;
        return texts;
    }
    // The log lines that name host (for per-host order).
    QStringList linesOf(const QString& host) {
        QStringList texts;
        for (const QString& t : logTexts())
            if (t.contains(host + QLatin1Char('.')) || t.contains(host + QLatin1Char(' ')) || t.contains(host + QLatin1Char(':')))
                texts << t;
        return texts;
    }
    int count(int number) {
        int n = 0;
        for (const Message& m : messages()) n += m.number == number ? 1 : 0;
        return n;
    }
    // Waits until a message of that number has arrived n times.
    bool waitFor(int number, int n = 1, int timeoutMs = 15000) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            int seen = 0;
            for (const Message& m : messages_) seen += m.number == number ? 1 : 0;
            return seen >= n;
        });
    }

private:
    void add(Message m) {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(m));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    QList<Message> messages_;
};

}  // namespace fendrake::testing
