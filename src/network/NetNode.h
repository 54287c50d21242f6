// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "network/NetResource.h"

namespace fendrake {

// Images of the tree's image list, in its order.
enum NetImage : int { ImageDomain = 0, ImageComputer = 1, ImageEntireNetwork = 2, ImageProvider = 3, ImageOther = 4 };

// One node of the network neighbourhood: its resource and the children read below it, in the
// order the provider returned them. Every node owns its children; the root is owned by whoever
// shows the tree. REQUIRES: external synchronization (the user-interface thread owns the tree).
class CNetNode {
public:
    // The root, "Entire Network".
    CNetNode();
    explicit CNetNode(const NetResource& resource);

    bool enumerated = false;
    bool root = false;
    QString displayName;
    std::vector<std::unique_ptr<CNetNode>> children;
    quint32 childCount = 0;
    NetResource resource;
    // The tree item that shows the node, set when inserted; 0 while it has none.
    quint64 treeItem = 0;

    // The display name without a leading "\\".
    QString label() const;
    int image() const;
    bool hasChildrenFlag() const;
    bool isComputer() const { return resource.displayType == NetResource::DisplayServer; }

    // Appends what one successful read returned (child count, enumerated flag, child nodes).
    void addChildren(const QList<NetResource>& entries);
};

// Takes the result of one read of the node's children (as Enumerate does after calling the
// browser): on success, or with entries read before a failure, the children are appended and
// the node is marked enumerated. Returns the error.
quint32 ApplyRead(CNetNode& node, quint32 error, const QList<NetResource>& entries);
// Reads the node's children through the browser; 0 on success, else the browser's error code.
// Does nothing and returns 0 when the node is already enumerated.
quint32 Enumerate(CNetNode& node, NetBrowser& browser);
// Deletes all children (recursively) and sets the child count to 0.
void ClearChildren(CNetNode& node);

}  // namespace fendrake
