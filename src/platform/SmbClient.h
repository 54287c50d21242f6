// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/IoStatus.h"
#include "platform/SmbHelperPool.h"
#include "platform/SmbProtocol.h"
#include "platform/UncPath.h"

namespace fendrake {

struct SmbCredentials {
    QString user;  // empty: anonymous (guest) login
    QString password;
    QString domain;  // workgroup or domain; empty: the client's default
    // Log in with the user's Kerberos ticket (user, password and domain are ignored). A failed
    // Kerberos login is an error; it never becomes a password or guest login.
    bool kerberos = false;

    static SmbCredentials anonymous() { return {}; }
    static SmbCredentials kerberosTicket()
    {
        SmbCredentials c;
        c.kerberos = true;
        return c;
    }
};

// Supplies the credentials for a host name (as it appears in the UNC path). Called on the
// calling thread before each call that reaches a host; must be safe for concurrent use.
using SmbCredentialsProvider = std::function<SmbCredentials(const QString& host)>;

struct SmbShareInfo {
    QString name;
    quint32 type = 0;  // smbproto::ShareType

    bool isDisk() const { return type == smbproto::kShareDisk; }
    bool hidden() const { return name.endsWith(u'$'); }
};

// One entry of a browse list: a workgroup (or domain) of the network, or a server of one.
struct SmbBrowseEntry {
    QString name;
    quint32 type = 0;  // smbproto::BrowseType
    QString comment;
};

struct SmbClientOptions {
    // The helper program; empty: $FENDRAKE_SMBHELPER, else "fendrake-smbhelper" next to the
    // running program, else the one of the build tree.
    QString helperProgram;
    // libsmbclient's wait for a server's answer (its minimum is 1000 ms).
    int smbTimeoutMs = 20000;
    // Longest wait for one reply of a helper before it counts as hung and is killed.
    int callTimeoutMs = 45000;
    int idleTimeoutMs = 30000;
    int maxHelpers = 160;
    // Read data through shared memory (off: inline in the socket replies, slower).
    bool sharedReads = true;
};

// The SMB client of the main process: every libsmbclient call runs in a helper process
// (fendrake-smbhelper), never here, because libsmbclient is not thread-safe and a crash in it
// must not end the program.
//
// Thread model: a call borrows one helper from the pool for its own length (an open file keeps
// its helper until closed) and gives it back; so N threads in calls use N helpers, each
// process runs one request at a time, and no two threads ever share a helper. A helper serves
// any host and share; it keeps one libsmbclient context per set of credentials, so its server
// connections stay warm for the next borrower (the pool hands out the most recently used one).
// A helper that dies, hangs past callTimeoutMs or garbles a reply fails only the call in flight
// (EIO / ETIMEDOUT / EPROTO) and is replaced by a fresh one on the next call; helpers idle for
// idleTimeoutMs end.
//
// Wire: requests and replies are frames on a socket pair (platform/SmbProtocol.h); file data
// read comes back through two memory slots shared with the helper, which reads the next block
// ahead while this side copies the last one. Credentials travel only over the socket.
//
// Thread safety: safe for concurrent use.
class SmbClient : public std::enable_shared_from_this<SmbClient> {
public:
    static std::shared_ptr<SmbClient> create(const SmbClientOptions& options = {});

    // Default: anonymous login everywhere.
    void setCredentialsProvider(SmbCredentialsProvider provider);
    SmbCredentials credentialsFor(const QString& host) const;

    // The shares of a host ("\\HOST" or "HOST"), every type, in the server's order.
    IoStatus listShares(const QString& host, QList<SmbShareInfo>* out);
    IoStatus listShares(const QString& host, const SmbCredentials& credentials, QList<SmbShareInfo>* out);
    // Logs in to the host with the credentials: success, or the reason (EACCES for a wrong
    // password; never a silent guest session).
    IoStatus checkLogin(const QString& host, const SmbCredentials& credentials);

    // The browse lists of NetBIOS browsing: the workgroups of the network (group empty) or the
    // servers of one workgroup. Anonymous and over SMB1, which the helper allows for this alone.
    IoStatus browse(const QString& group, QList<SmbBrowseEntry>* out);

    // *folderId, when given, receives the server's file id of the folder (0 when not told).
    IoStatus listFolder(const UncPath& folder, std::vector<smbproto::Entry>* out, std::uint64_t* folderId = nullptr);
    IoStatus stat(const UncPath& path, smbproto::Entry* out);
    IoStatus remove(const UncPath& path);
    IoStatus rename(const UncPath& from, const UncPath& to);
    IoStatus setAttributes(const UncPath& path, quint32 attributes);
    IoStatus makeFolder(const UncPath& path);
    IoStatus setTimes(const UncPath& path, qint64 modified, qint64 accessed);
    IoStatus copy(const UncPath& from, const UncPath& to, bool overwrite);

    // Opens a file on a helper of its own; the lease stays with the caller until closed.
    struct OpenResult {
        std::unique_ptr<SmbHelperLease> lease;
        quint32 handle = 0;
        qint64 size = 0;
    };
    IoStatus open(const UncPath& path, quint32 openFlags, OpenResult* out);

    // One request and its replies on a leased helper; onReply reads the fields of each More and
    // Done reply and returns false when they do not parse. Used by SmbFile for its handle.
    IoStatus exchange(SmbHelperLease& lease, const std::string& request, const QString& target,
                      const std::function<bool(smbproto::Reader&)>& onReply);

    // Ends every helper at once (see SmbHelperPool::abortAll): for a search run's Stop, so no
    // thread waits on a dead host. Later calls fail with ECANCELED "stopped" until reset().
    void abortAll();
    void reset();
    bool stopped() const;

    SmbHelperPool& pool() { return *pool_; }
    const SmbClientOptions& options() const { return options_; }

private:
    explicit SmbClient(const SmbClientOptions& options);
    static QString locateHelper(const QString& configured);

    using Reply = std::function<bool(smbproto::Reader&)>;
    // Borrows a helper, selects the host's credentials in it, runs one request.
    IoStatus call(const QString& host, const SmbCredentials& credentials, const std::string& request,
                  const QString& target, const Reply& onReply);
    IoStatus selectCredentials(SmbHelperLease& lease, const SmbCredentials& credentials, const QString& target);

    // Constant after construction.
    const SmbClientOptions options_;
    std::shared_ptr<SmbHelperPool> pool_;

    mutable std::mutex providerMutex_;
    SmbCredentialsProvider provider_;  // guarded by providerMutex_
};

}  // namespace fendrake
