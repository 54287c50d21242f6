// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

namespace fendrake {

// How a packet to an IPv4 address leaves this host, as far as the cost of reaching it goes.
enum class PathKind {
    Local,        // one of this host's own addresses or 127/8: no neighbour entry needed
    Routed,       // through a gateway: the gateway's one neighbour entry serves every target
    OnLink,       // directly on an Ethernet-like segment: each new target needs its own
                  // neighbour (ARP) entry, and the kernel's table of them is small
    OnLinkNoArp,  // on a device without address resolution (point-to-point, ifb, tun)
};

struct LinkPath {
    PathKind kind = PathKind::Routed;
    int ifindex = 0;     // the outgoing device, for OnLink and OnLinkNoArp
    QByteArray device;
};

// What the kernel's neighbour table can hold and how long an entry for a silent address stays
// unresolved (it cannot be reclaimed meanwhile).
struct NeighbourLimits {
    int tableSize = 1024;  // gc_thresh3 (the kernel's default)
    int resolveMs = 3000;  // mcast_solicit x retrans_time_ms (3 x 1000 ms by default)

    // Reads /proc/sys/net/ipv4/neigh/{default,DEVICE}/ where visible (the table size is
    // hidden inside a network namespace other than the first); the defaults otherwise.
    static NeighbourLimits Read(const QByteArray& device);
};

// The routes and interfaces of the calling thread's network namespace, read once.
// Thread safety: const after construction.
class LinkPaths {
public:
    struct Route {
        quint32 destination = 0;  // host order
        quint32 mask = 0;
        quint32 gateway = 0;      // 0: on-link
        QByteArray device;
    };
    struct Interface {
        QByteArray name;
        int index = 0;
        quint32 address = 0;      // host order; 0 when the interface has none
        bool noArp = false;
        bool loopback = false;
    };

    LinkPaths() = default;
    LinkPaths(std::vector<Route> routes, std::vector<Interface> interfaces);
    // From /proc/net/route and the interface list; empty (every address Routed) when unreadable.
    static LinkPaths Current();
    // The lines of /proc/net/route (header first; fields in hexadecimal, network order).
    static std::vector<Route> ParseRoutes(const QByteArray& text);

    LinkPath pathTo(quint32 address) const;
    const std::vector<Interface>& interfaces() const { return interfaces_; }
    // The interface of that name; null when there is none.
    const Interface* interfaceNamed(const QByteArray& name) const;

private:
    std::vector<Route> routes_;  // longest mask first
    std::vector<Interface> interfaces_;
};

}  // namespace fendrake
