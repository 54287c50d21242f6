// SPDX-License-Identifier: MIT
#include "network/NetNode.h"

namespace fendrake {

NetResource NetResource::root()
{
    NetResource r;
    r.scope = ScopeGlobalNet;
    r.type = TypeAny;
    r.displayType = DisplayRoot;
    r.usage = UsageContainer;
    return r;
}

// The root node is the only one built with root set; its resource comes from NetResource::root().
CNetNode::CNetNode() : root(true), displayName(QStringLiteral("Entire Network")), resource(NetResource::root()) {}

// A resource without a remote name shows as "Unknown".
CNetNode::CNetNode(const NetResource& r)
    : displayName(r.remoteName.isEmpty() ? QStringLiteral("Unknown") : r.remoteName), resource(r)
{
}

QString CNetNode::label() const
{
    // Strips the "\\" of server names for display: "\\nas" shows as "nas".
    return displayName.startsWith(QLatin1String("\\\\")) ? displayName.mid(2) : displayName;
}

int CNetNode::image() const
{
    switch (resource.displayType) {
    case NetResource::DisplayDomain:
    case NetResource::DisplayGroup: return ImageDomain;
    case NetResource::DisplayServer: return ImageComputer;
    case NetResource::DisplayRoot: return ImageEntireNetwork;
    case NetResource::DisplayNetwork: return ImageProvider;
    default: return ImageOther;
    }
}

bool CNetNode::hasChildrenFlag() const
{
    switch (resource.displayType) {
    case NetResource::DisplayDomain:
    case NetResource::DisplayGroup:
    case NetResource::DisplayRoot:
    case NetResource::DisplayNetwork: return true;
    case NetResource::DisplayServer: return false;
    // Display types not listed above decide by the container usage bit.
    default: return (resource.usage & NetResource::UsageContainer) != 0;
    }
}

void CNetNode::addChildren(const QList<NetResource>& entries)
{
    // Adds to childCount rather than replacing it; ClearChildren resets it to zero.
    childCount += static_cast<quint32>(entries.size());
    // Set even for an empty list, so a successful read with no children is not repeated.
    enumerated = true;
    for (const NetResource& e : entries)
        children.push_back(std::make_unique<CNetNode>(e));
}

quint32 Enumerate(CNetNode& node, NetBrowser& browser)
{
    // A node already read returns 0 without a new read.
    if (node.enumerated)
        return 0;
    QList<NetResource> entries;
    const quint32 error = browser.enumerate(node.resource, &entries);
    return ApplyRead(node, error, entries);
}

quint32 ApplyRead(CNetNode& node, quint32 error, const QList<NetResource>& entries)
{
    // A read that failed part way keeps what it returned, as the nodes of an interrupted
    // listing would; the caller shows none of them.
    if (error == 0 || !entries.isEmpty())
        node.addChildren(entries);
    return error;
}

void ClearChildren(CNetNode& node)
{
    // The node's enumerated flag is left as it is.
    node.children.clear();
    node.childCount = 0;
}

}  // namespace fendrake
