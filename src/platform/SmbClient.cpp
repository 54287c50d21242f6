// SPDX-License-Identifier: MIT
#include "platform/SmbClient.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "platform/SmbErrors.h"

namespace fendrake {

namespace {

using smbproto::Op;
using smbproto::Reader;
using smbproto::ReplyKind;
using smbproto::Writer;

// Each frame starts with the operation byte; callers append the arguments in the order the helper
// reads them.
Writer request(Op op)
{
    Writer w;
    w.u8(static_cast<std::uint8_t>(op));
    return w;
}

std::string url(const UncPath& path)
{
    return path.toSmbUrl().toStdString();
}

// This identifies a credential set so selectCredentials can skip resending it. Fields are
// separated by NUL characters, so user "ab" with password "c" differs from "a" with "bc". The
// Kerberos key is nine bytes with a single NUL, while a password key always holds two, so the two
// kinds cannot collide; all Kerberos credentials share the one key.
std::string credentialsKey(const SmbCredentials& c)
{
    if (c.kerberos)
        return std::string("kerberos", 9);
    return (c.user + QChar(0) + c.password + QChar(0) + c.domain).toStdString();
}

QString hostOf(const QString& host)
{
    // Only leading separators are removed: "\\HOST" and "//HOST" become "HOST", and "HOST" is
    // unchanged. The case is kept.
    QString h = host;
    while (h.startsWith(u'\\') || h.startsWith(u'/'))
        h.remove(0, 1);
    return h;
}

// The pool's refusals name no target; a failed program start names the program instead.
IoStatus acquireFailure(const IoStatus& status, const QString& target)
{
    // Cancellation and busy refusals get the target added. Any other status, e.g. a failed helper
    // start, is passed on as the pool made it.
    if (status.code() == ECANCELED || status.code() == EAGAIN)
        return smbStatus(status.code(), target);
    return status;
}

}  // namespace

std::shared_ptr<SmbClient> SmbClient::create(const SmbClientOptions& options)
{
    // The constructor is private, so make_shared cannot reach it. The object is still owned by a
    // shared_ptr, as enable_shared_from_this needs.
    return std::shared_ptr<SmbClient>(new SmbClient(options));
}

SmbClient::SmbClient(const SmbClientOptions& options) : options_(options)
{
    SmbHelperPoolOptions pool;
    pool.program = locateHelper(options.helperProgram);
    pool.smbTimeoutMs = options.smbTimeoutMs;
    pool.idleTimeout = std::chrono::milliseconds(options.idleTimeoutMs);
    pool.maxHelpers = options.maxHelpers;
    pool.sharedReads = options.sharedReads;
    // callTimeoutMs also bounds how long a call waits for a free helper when all maxHelpers are
    // busy.
    pool.acquireWait = std::chrono::milliseconds(options.callTimeoutMs);
    pool_ = SmbHelperPool::create(pool);
}

QString SmbClient::locateHelper(const QString& configured)
{
    // The lookup order is: the configured program, then $FENDRAKE_SMBHELPER, then the helper next
    // to the running executable found through /proc/self/exe, then the build-tree path, which is
    // returned without a check.
    if (!configured.isEmpty())
        return configured;
    const QString fromEnv = qEnvironmentVariable("FENDRAKE_SMBHELPER");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString beside = QFileInfo(self).dir().filePath(QStringLiteral("fendrake-smbhelper"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(FENDRAKE_SMBHELPER_BUILD_PATH);
}

void SmbClient::setCredentialsProvider(SmbCredentialsProvider provider)
{
    std::lock_guard lock(providerMutex_);
    provider_ = std::move(provider);
}

SmbCredentials SmbClient::credentialsFor(const QString& host) const
{
    // The provider is copied under the lock and called outside it, so a slow provider never holds
    // the mutex and a concurrent setCredentialsProvider cannot destroy it mid-call. No provider
    // means anonymous.
    SmbCredentialsProvider provider;
    {
        std::lock_guard lock(providerMutex_);
        provider = provider_;
    }
    return provider ? provider(host) : SmbCredentials::anonymous();
}

// ---------------------------------------------------------------------------------------------
// Plumbing

IoStatus SmbClient::exchange(SmbHelperLease& lease, const std::string& frame, const QString& target,
                             const Reply& onReply)
{
    // Once a lease is marked broken, every later exchange on it fails here, without touching the
    // helper.
    if (lease.broken())
        return smbStatus(EIO, target, QStringLiteral("the SMB helper process of this file has ended"));
    SmbHelperProcess& helper = lease.helper();
    // Any transport loss marks the lease broken so the helper is not reused. An abort is checked
    // first, so a Stop reports ECANCELED rather than EIO or ETIMEDOUT. A timed-out helper is
    // killed because it may still be busy with the request; 45000 ms reads as "45 s".
    auto lost = [&](SmbHelperProcess::Io io) {
        lease.markBroken();
        if (pool_->aborted(helper))
            return smbStatus(ECANCELED, target);
        if (io == SmbHelperProcess::Io::TimedOut) {
            helper.kill();
            return smbStatus(ETIMEDOUT, target, QStringLiteral("no answer within %1 s; the call was abandoned")
                                                    .arg(options_.callTimeoutMs / 1000.0));
        }
        return smbStatus(EIO, target, QStringLiteral("the SMB helper process ended unexpectedly (%1)")
                                          .arg(helper.endDescription()));
    };
    SmbHelperProcess::Io io = helper.send(frame, options_.callTimeoutMs);
    if (io != SmbHelperProcess::Io::Ok)
        return lost(io);
    std::string body;
    // Replies are read until Done or Failed. Each one starts with a kind byte and an error code; a
    // More reply carries part of the result and goes to onReply like the final Done.
    for (;;) {
        io = helper.receive(&body, options_.callTimeoutMs);
        if (io != SmbHelperProcess::Io::Ok)
            return lost(io);
        Reader in(body);
        const auto kind = static_cast<ReplyKind>(in.u8());
        const int error = in.i32();
        // A short header or an unknown kind leaves the stream out of step, so the helper is marked
        // broken.
        if (!in.ok() || (kind != ReplyKind::Done && kind != ReplyKind::More && kind != ReplyKind::Failed)) {
            lease.markBroken();
            return smbStatus(EPROTO, target);
        }
        // A Failed reply is a clean answer carrying the helper's errno, so the helper stays
        // usable.
        if (kind == ReplyKind::Failed)
            return smbStatus(error, target);
        // When onReply rejects the fields, the reply is treated as garbled; with no onReply, reply
        // bodies are ignored.
        if (onReply && !onReply(in)) {
            lease.markBroken();
            return smbStatus(EPROTO, target);
        }
        if (kind == ReplyKind::Done)
            return IoStatus::success();
    }
}

IoStatus SmbClient::selectCredentials(SmbHelperLease& lease, const SmbCredentials& credentials, const QString& target)
{
    const std::string key = credentialsKey(credentials);
    // A helper already logged in with the same credentials skips the round trip. The key is
    // recorded only after success, so a failed login is sent again on the next call.
    if (lease.helper().credentialsKey == key)
        return IoStatus::success();
    Writer w = request(Op::SetCredentials);
    smbproto::Credentials wire;
    wire.kerberos = credentials.kerberos;
    if (!wire.kerberos) {
        wire.user = credentials.user.toStdString();
        wire.password = credentials.password.toStdString();
        wire.domain = credentials.domain.toStdString();
    }
    w.credentials(wire);
    IoStatus status = exchange(lease, w.frame(), target, nullptr);
    if (status.ok())
        lease.helper().credentialsKey = key;
    return status;
}

IoStatus SmbClient::call(const QString& host, const SmbCredentials& credentials, const std::string& frame,
                         const QString& target, const Reply& onReply)
{
    IoStatus status;
    // The lease is a local, so the helper is held only for this call. Credentials are selected
    // before every request because a pooled helper may last have served another host.
    std::unique_ptr<SmbHelperLease> lease = pool_->acquire(&status);
    if (!lease)
        return acquireFailure(status, target);
    // The host name, not the full path, is the target here, so a login failure names the host.
    status = selectCredentials(*lease, credentials, hostOf(host));
    if (!status.ok())
        return status;
    return exchange(*lease, frame, target, onReply);
}

// ---------------------------------------------------------------------------------------------
// Calls

IoStatus SmbClient::listShares(const QString& host, QList<SmbShareInfo>* out)
{
    return listShares(host, credentialsFor(hostOf(host)), out);
}

IoStatus SmbClient::listShares(const QString& host, const SmbCredentials& credentials, QList<SmbShareInfo>* out)
{
    // The output is cleared first and filled only on success, so a failed or garbled call leaves
    // it empty, never partly filled.
    out->clear();
    const std::optional<UncPath> path = UncPath::parse(QStringLiteral("\\\\") + hostOf(host));
    // Anything that does not parse to a bare host path gives EINVAL before any helper is borrowed.
    if (!path || !path->isHost())
        return smbStatus(EINVAL, host);
    Writer w = request(Op::ListShares);
    w.str(url(*path));
    const QString target = path->toUnc();
    QList<SmbShareInfo> shares;
    IoStatus status = call(path->host(), credentials, w.frame(), target, [&](Reader& in) {
        // The reply is a count followed by that many share records. The loop stops once a read
        // fails, and returning atEnd() makes leftover bytes count as a garbled reply.
        const std::uint32_t n = in.u32();
        for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
            const smbproto::Share s = in.share();
            shares.append({QString::fromStdString(s.name), s.type});
        }
        return in.atEnd();
    });
    if (status.ok())
        *out = shares;
    return status;
}

IoStatus SmbClient::checkLogin(const QString& host, const SmbCredentials& credentials)
{
    // Listing shares with the given credentials proves the login; the list itself is discarded.
    QList<SmbShareInfo> shares;
    return listShares(host, credentials, &shares);
}

IoStatus SmbClient::browse(const QString& group, QList<SmbBrowseEntry>* out)
{
    out->clear();
    if (group.contains(u'/') || group.contains(u'\\'))
        return smbStatus(EINVAL, group);
    Writer w = request(Op::Browse);
    w.str((QStringLiteral("smb://") + group).toStdString());
    const QString target = group.isEmpty() ? QStringLiteral("smb://") : group;
    QList<SmbBrowseEntry> entries;
    // Browsing always goes out anonymously with an empty host, whatever the provider would supply.
    IoStatus status = call(QString(), SmbCredentials::anonymous(), w.frame(), target, [&](Reader& in) {
        const std::uint32_t n = in.u32();
        for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
            SmbBrowseEntry e;
            e.name = QString::fromStdString(in.str());
            e.type = in.u32();
            e.comment = QString::fromStdString(in.str());
            entries.append(e);
        }
        return in.atEnd();
    });
    if (status.ok())
        *out = entries;
    return status;
}

IoStatus SmbClient::listFolder(const UncPath& folder, std::vector<smbproto::Entry>* out, std::uint64_t* folderId)
{
    out->clear();
    Writer w = request(Op::ListFolder);
    w.str(url(folder));
    std::vector<smbproto::Entry> entries;
    std::uint64_t id = 0;
    IoStatus status = call(folder.host(), credentialsFor(folder.host()), w.frame(), folder.toUnc(), [&](Reader& in) {
        // The entries come first, then the folder's id as a final u64.
        const std::uint32_t n = in.u32();
        for (std::uint32_t i = 0; i < n && in.ok(); ++i)
            entries.push_back(in.entry());
        id = in.u64();
        return in.atEnd();
    });
    // The id is written even when the call fails: 0, or whatever was read before the failure.
    if (folderId)
        *folderId = id;
    if (status.ok())
        out->swap(entries);
    return status;
}

IoStatus SmbClient::stat(const UncPath& path, smbproto::Entry* out)
{
    Writer w = request(Op::Stat);
    w.str(url(path));
    return call(path.host(), credentialsFor(path.host()), w.frame(), path.toUnc(), [&](Reader& in) {
        *out = in.entry();
        return in.atEnd();
    });
}

IoStatus SmbClient::remove(const UncPath& path)
{
    Writer w = request(Op::Remove);
    w.str(url(path));
    return call(path.host(), credentialsFor(path.host()), w.frame(), path.toUnc(), nullptr);
}

IoStatus SmbClient::rename(const UncPath& from, const UncPath& to)
{
    // Both paths must be on one host, compared case-insensitively; otherwise EXDEV is returned
    // without a call.
    if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0)
        return smbStatus(EXDEV, from.toUnc());
    Writer w = request(Op::Rename);
    w.str(url(from)).str(url(to));
    return call(from.host(), credentialsFor(from.host()), w.frame(), from.toUnc(), nullptr);
}

IoStatus SmbClient::setAttributes(const UncPath& path, quint32 attributes)
{
    Writer w = request(Op::SetAttributes);
    // Calls with no result data pass no onReply, so any reply fields are ignored and only the
    // status counts.
    w.str(url(path)).u32(attributes);
    return call(path.host(), credentialsFor(path.host()), w.frame(), path.toUnc(), nullptr);
}

IoStatus SmbClient::makeFolder(const UncPath& path)
{
    Writer w = request(Op::MakeFolder);
    w.str(url(path));
    return call(path.host(), credentialsFor(path.host()), w.frame(), path.toUnc(), nullptr);
}

IoStatus SmbClient::setTimes(const UncPath& path, qint64 modified, qint64 accessed)
{
    Writer w = request(Op::SetTimes);
    w.str(url(path)).i64(modified).i64(accessed);
    return call(path.host(), credentialsFor(path.host()), w.frame(), path.toUnc(), nullptr);
}

IoStatus SmbClient::copy(const UncPath& from, const UncPath& to, bool overwrite)
{
    if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0)
        return smbStatus(EXDEV, from.toUnc());
    Writer w = request(Op::Copy);
    w.str(url(from)).str(url(to)).u8(overwrite ? 1 : 0);
    bool atTarget = false;
    const IoStatus status = call(from.host(), credentialsFor(from.host()), w.frame(), from.toUnc(), [&](Reader& in) {
        // An optional trailing byte says the failure happened at the target. Without it, the error
        // is reported against the source.
        if (!in.atEnd())
            atTarget = in.u8() == 1;
        return in.atEnd();
    });
    // The message names the side that failed: most often the source, but a name or a folder
    // the target's server refuses is the target's.
    if (!status.ok() && atTarget)
        return smbStatus(status.code(), to.toUnc());
    return status;
}

IoStatus SmbClient::open(const UncPath& path, quint32 openFlags, OpenResult* out)
{
    IoStatus status;
    const QString target = path.toUnc();
    // This repeats call()'s steps inline because the lease must outlive the request. It is moved
    // to the caller only on success, so a failed open drops it here.
    std::unique_ptr<SmbHelperLease> lease = pool_->acquire(&status);
    if (!lease)
        return acquireFailure(status, target);
    status = selectCredentials(*lease, credentialsFor(path.host()), path.host());
    if (!status.ok())
        return status;
    Writer w = request(Op::Open);
    w.str(url(path)).u32(openFlags);
    status = exchange(*lease, w.frame(), target, [&](Reader& in) {
        // The helper's handle and the file size are later used with this same lease through
        // exchange().
        out->handle = in.u32();
        out->size = static_cast<qint64>(in.u64());
        return in.atEnd();
    });
    if (status.ok())
        out->lease = std::move(lease);
    return status;
}

void SmbClient::abortAll()
{
    // Aborting and resetting act on the shared pool, so they affect every thread's calls, not only
    // the caller's.
    pool_->abortAll();
}

void SmbClient::reset()
{
    pool_->reset();
}

bool SmbClient::stopped() const
{
    return pool_->stopped();
}

}  // namespace fendrake
