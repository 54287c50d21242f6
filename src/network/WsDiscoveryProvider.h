// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <mutex>

#include "network/NetNeighbourhood.h"

namespace fendrake {

// WS-Discovery, how Windows computers announce themselves when SMB1 and NetBIOS browsing are
// off: a multicast Probe for devices (239.255.255.250:3702 and ff02::c on every multicast
// interface), the ProbeMatches that arrive within a short window (with a Resolve for those that
// leave out their transport address), then the metadata of each computer over HTTP, whose
// "Computer" entry names it and its workgroup or domain. Below the provider node: the
// workgroups and domains; below each, its computers.
class WsDiscoveryProvider : public NetProvider {
public:
    struct Computer {
        QString name;
        QString group;
        bool domain = false;
    };
    struct Timing {
        int probeWindowMs = 1500;  // how long matches are collected after the last message sent
        int probeLimitMs = 3000;   // longest discovery, resolves included
        int metadataMs = 3000;     // longest wait for all metadata answers
        int cacheMs = 30000;       // a group read this soon after its provider uses that discovery
    };

    WsDiscoveryProvider() = default;
    explicit WsDiscoveryProvider(const Timing& timing) : timing_(timing) {}

    QString name() const override;
    quint32 enumerate(const NetResource& parent, QList<NetResource>* out) override;
    void cancel() override { cancelled_ = true; }

    // One discovery on the network (blocks up to probeLimitMs + metadataMs).
    QList<Computer> discover();

    // The pieces of the exchange, open for tests.
    static QByteArray probeMessage(const QString& messageId);
    static QByteArray resolveMessage(const QString& messageId, const QString& endpoint);
    static QByteArray getMessage(const QString& messageId, const QString& endpoint);
    struct Match {
        QString endpoint;
        QString types;
        QStringList xaddrs;
    };
    // The matches of a ProbeMatches or ResolveMatches message answering relatesTo; none for any
    // other message.
    static QList<Match> parseMatches(const QByteArray& datagram, const QString& relatesTo);
    // Where to ask a device for its metadata: the first http address of its XAddrs, an IPv4
    // one before IPv6 ones. Devices give IPv6 link-local addresses without their zone, which
    // only the interface the match came in on (scope) supplies. Empty when none is usable.
    static QUrl metadataUrl(const QStringList& xaddrs, const QString& scope);
    // The computer named by a metadata answer ("NAME/Workgroup:GROUP", "name/Domain:DOMAIN");
    // false when it names none.
    static bool parseComputer(const QByteArray& metadata, Computer* out);

private:
    QList<Computer> cachedOrDiscover(bool fresh);

    const Timing timing_;
    std::atomic<bool> cancelled_ = false;
    std::mutex cacheMutex_;
    QList<Computer> cache_;        // guarded by cacheMutex_
    QDeadlineTimer cacheExpiry_;   // guarded by cacheMutex_
};

}  // namespace fendrake
