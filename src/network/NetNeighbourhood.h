// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "network/NetResource.h"

namespace fendrake {

// One way computers announce themselves (NetBIOS browsing, WS-Discovery, DNS-SD). Below its
// own node a provider lists domains or workgroups, and computers below those.
// Thread safety: safe for concurrent use.
class NetProvider : public NetBrowser {
public:
    // The provider node's label; entries read below it carry it as their provider.
    virtual QString name() const = 0;
};

// The whole neighbourhood: the root lists one node per provider, and every other node is read
// by the provider that reported it.
class NetNeighbourhood : public NetBrowser {
public:
    void addProvider(std::shared_ptr<NetProvider> provider);
    quint32 enumerate(const NetResource& parent, QList<NetResource>* out) override;
    void cancel() override;

    // The providers of a desktop: NetBIOS browsing, WS-Discovery and DNS-SD.
    static std::shared_ptr<NetNeighbourhood> standard();

private:
    std::vector<std::shared_ptr<NetProvider>> providers_;  // constant once reads start
};

}  // namespace fendrake
