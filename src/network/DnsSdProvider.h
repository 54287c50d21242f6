// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>

#include "network/NetNeighbourhood.h"

namespace fendrake {

// DNS-SD: the SMB servers announced as "_smb._tcp" over multicast DNS (Samba 4, NAS boxes,
// Macs), browsed through the desktop's Avahi daemon with its client library. Below the provider
// node: the browse domains ("local"); below each, its computers, named by the host name their
// service resolves to. Without a running Avahi daemon the provider shows no children and says
// why in the log.
class DnsSdProvider : public NetProvider {
public:
    struct Service {
        QString computer;
        QString domain;
    };
    struct Timing {
        int browseLimitMs = 3000;  // longest browse, resolving included
        int cacheMs = 30000;       // a domain read this soon after its provider uses that browse
    };

    DnsSdProvider() = default;
    explicit DnsSdProvider(const Timing& timing) : timing_(timing) {}

    QString name() const override;
    quint32 enumerate(const NetResource& parent, QList<NetResource>* out) override;
    void cancel() override { cancelled_ = true; }

    // One browse; false (and a log line) when no Avahi daemon answers.
    bool browse(QList<Service>* out);
    // The computer's name of a resolved host name ("nas.local" -> "nas").
    static QString computerName(const QString& hostName, const QString& serviceName);

private:
    bool cachedOrBrowse(bool fresh, QList<Service>* out);

    const Timing timing_;
    std::atomic<bool> cancelled_ = false;
    std::mutex cacheMutex_;
    QList<Service> cache_;        // guarded by cacheMutex_
    bool cacheOk_ = false;        // guarded by cacheMutex_
    QDeadlineTimer cacheExpiry_;  // guarded by cacheMutex_
};

}  // namespace fendrake
