// SPDX-License-Identifier: MIT
#include "network/NetBiosProvider.h"

#include <cerrno>

#include "network/NetLog.h"
#include "platform/SmbClient.h"

namespace fendrake {

namespace {

// Maps errno values from the SMB client to NetError codes; any unlisted value becomes
// NetErrorExtended.
quint32 netError(int code)
{
    switch (code) {
    case EACCES:
    case EPERM: return NetErrorAccessDenied;
    case ETIMEDOUT: return NetErrorTimeout;
    case ENOENT:
    case ENODEV:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ECONNREFUSED: return NetErrorNoNetwork;
    default: return NetErrorExtended;
    }
}

}  // namespace

// With no client given, the provider creates its own pool with the options below.
NetBiosProvider::NetBiosProvider(std::shared_ptr<SmbClient> client) : client_(std::move(client))
{
    if (!client_) {
        SmbClientOptions options;
        // Name queries and the master browser answer within a few seconds or not at all.
        options.smbTimeoutMs = 5000;
        options.callTimeoutMs = 25000;
        options.maxHelpers = 4;
        options.sharedReads = false;
        client_ = SmbClient::create(options);
    }
}

QString NetBiosProvider::name() const
{
    return QStringLiteral("NetBIOS");
}

quint32 NetBiosProvider::enumerate(const NetResource& parent, QList<NetResource>* out)
{
    out->clear();
    const bool network = parent.displayType == NetResource::DisplayNetwork;
    if (!network && parent.displayType != NetResource::DisplayDomain)
        return NetErrorNotSupported;
    QList<SmbBrowseEntry> entries;
    // An empty name asks for the network's workgroups; a workgroup's name asks for its servers.
    const IoStatus status = client_->browse(network ? QString() : parent.remoteName, &entries);
    const QString noMaster = QStringLiteral("NetBIOS browsing found no workgroup: no master browser answered "
                                            "(SMB1 and NetBIOS are off on many networks)");
    if (!status.ok()) {
        // libsmbclient says "not found" when no master browser answers its query: say what that means.
        if (network && status.code() == ENOENT)
            netLog(noMaster);
        else
            netLog(QStringLiteral("NetBIOS browsing of %1 failed: %2")
                       .arg(network ? QStringLiteral("the network") : parent.remoteName, status.message()));
        // Whatever entries were filled are discarded: out stays empty on failure.
        return netError(status.code());
    }
    // A successful but empty workgroup list is logged the same way as a master browser that did
    // not answer.
    if (network && entries.isEmpty())
        netLog(noMaster);
    for (const SmbBrowseEntry& e : entries) {
        // The provider node keeps only workgroups; a workgroup node keeps only the other entries,
        // as servers.
        const bool group = e.type == smbproto::kBrowseWorkgroup;
        if (group != network)
            continue;
        NetResource r;
        r.displayType = group ? NetResource::DisplayDomain : NetResource::DisplayServer;
        r.usage = NetResource::UsageContainer;
        // Server names get the "\\" prefix; workgroup names stay bare.
        r.remoteName = group ? e.name : QStringLiteral("\\\\") + e.name;
        r.comment = e.comment;
        // A linear search for duplicates ignoring case; the first entry, with its comment, is
        // kept.
        const bool seen = std::any_of(out->begin(), out->end(), [&](const NetResource& o) {
            return o.remoteName.compare(r.remoteName, Qt::CaseInsensitive) == 0;
        });
        if (!seen)
            out->append(r);
    }
    return NetErrorNone;
}

void NetBiosProvider::cancel()
{
    // Aborts every call the client is running, including calls made for other users of a shared
    // client.
    client_->abortAll();
}

}  // namespace fendrake
