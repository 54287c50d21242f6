// SPDX-License-Identifier: MIT
#include "network/NetNeighbourhood.h"

#include "network/DnsSdProvider.h"
#include "network/NetBiosProvider.h"
#include "network/WsDiscoveryProvider.h"

namespace fendrake {

void NetNeighbourhood::addProvider(std::shared_ptr<NetProvider> provider)
{
    providers_.push_back(std::move(provider));
}

quint32 NetNeighbourhood::enumerate(const NetResource& parent, QList<NetResource>* out)
{
    out->clear();
    // The root reads no provider: it lists one node per provider, named and tagged with that
    // provider's name.
    if (parent.displayType == NetResource::DisplayRoot) {
        for (const auto& p : providers_) {
            NetResource r;
            r.displayType = NetResource::DisplayNetwork;
            r.usage = NetResource::UsageContainer;
            r.remoteName = p->name();
            r.provider = p->name();
            out->append(r);
        }
        return NetErrorNone;
    }
    // Dispatches on the parent's provider tag, compared exactly; the first provider with that name
    // reads it.
    for (const auto& p : providers_) {
        if (p->name() != parent.provider)
            continue;
        const quint32 error = p->enumerate(parent, out);
        // Each child gets the provider's name, so reads of the next level come back to the same
        // provider.
        for (NetResource& r : *out)
            r.provider = p->name();
        return error;
    }
    // A parent tagged with no known provider's name gets NetErrorBadNetName.
    return NetErrorBadNetName;
}

void NetNeighbourhood::cancel()
{
    for (const auto& p : providers_)
        p->cancel();
}

// Providers appear below the root in this order.
std::shared_ptr<NetNeighbourhood> NetNeighbourhood::standard()
{
    auto n = std::make_shared<NetNeighbourhood>();
    n->addProvider(std::make_shared<NetBiosProvider>());
    n->addProvider(std::make_shared<WsDiscoveryProvider>());
    n->addProvider(std::make_shared<DnsSdProvider>());
    return n;
}

}  // namespace fendrake
