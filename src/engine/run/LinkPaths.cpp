// SPDX-License-Identifier: MIT
#include "engine/run/LinkPaths.h"

#include <QFile>
#include <QList>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <bit>

namespace fendrake {

namespace {

// The kernel's route flags as the Flags column of /proc/net/route prints them in hexadecimal:
// route up, route through a gateway, reject route.
constexpr int kRouteFlagUp = 0x1;
constexpr int kRouteFlagGateway = 0x2;
constexpr int kRouteFlagReject = 0x200;

// Reads one integer from a /proc file, with surrounding whitespace trimmed, so "1024\n" gives
// 1024; gives fallback when the file cannot be opened or its text is not a whole number.
int ReadSysctl(const QString& path, int fallback) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fallback;
    bool ok = false;
    const int value = file.readAll().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// /proc/net/route writes addresses as the hexadecimal of the 32-bit word in network order as
// the host reads it.
quint32 RouteAddress(const QByteArray& field, bool* ok) {
    // The field is read as hexadecimal; ok turns false on any other text, and ParseRoutes drops
    // such a line.
    const quint32 raw = field.toUInt(ok, 16);
    return ntohl(raw);
}

}  // namespace

NeighbourLimits NeighbourLimits::Read(const QByteArray& device) {
    NeighbourLimits limits;
    const QString base = QStringLiteral("/proc/sys/net/ipv4/neigh/");
    // The table size is never taken below 64, even when the file gives less; when the file cannot
    // be read it stays 1024.
    limits.tableSize = std::max(64, ReadSysctl(base + QStringLiteral("default/gc_thresh3"), limits.tableSize));
    // The device name becomes a path component, so a name that is empty, holds a slash, or is "."
    // or ".." is not used and the default resolve time stays.
    if (!device.isEmpty() && !device.contains('/') && device != "." && device != "..") {
        const QString dir = base + QString::fromUtf8(device) + QLatin1Char('/');
        // Unicast tries (app_solicit) add to the multicast ones; when the files cannot be read
        // this is 3 + 0.
        const int tries = ReadSysctl(dir + QStringLiteral("mcast_solicit"), 3) + ReadSysctl(dir + QStringLiteral("app_solicit"), 0);
        const int retransMs = ReadSysctl(dir + QStringLiteral("retrans_time_ms"), 1000);
        // With the defaults, 3 tries x 1000 ms = 3000 ms; zero tries still counts as one try, and
        // the result is kept within 100 ms to 60 s.
        limits.resolveMs = std::clamp(std::max(1, tries) * retransMs, 100, 60000);
    }
    return limits;
}

LinkPaths::LinkPaths(std::vector<Route> routes, std::vector<Interface> interfaces)
    : routes_(std::move(routes)), interfaces_(std::move(interfaces)) {
    // Most mask bits first, so the first route pathTo matches is the longest prefix; the stable
    // sort keeps the file's order among equal masks, so of two default routes the one listed first
    // wins.
    std::stable_sort(routes_.begin(), routes_.end(),
                     [](const Route& a, const Route& b) { return std::popcount(a.mask) > std::popcount(b.mask); });
}

std::vector<LinkPaths::Route> LinkPaths::ParseRoutes(const QByteArray& text) {
    std::vector<Route> routes;
    const QList<QByteArray> lines = text.split('\n');
    // Index 0 is the header line and is skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // simplified() turns the runs of tabs and spaces into single spaces, so split gives one
        // entry per column.
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (f.size() < 8) continue;
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
        Route route;
        route.device = f[0];
        route.destination = RouteAddress(f[1], &ok1);
        route.gateway = RouteAddress(f[2], &ok2);
        const int flags = f[3].toInt(&ok3, 16);
        route.mask = RouteAddress(f[7], &ok4);
        // A line with a field that cannot be parsed, a route that is not up, or a reject route is
        // left out.
        if (!ok1 || !ok2 || !ok3 || !ok4 || !(flags & kRouteFlagUp) || (flags & kRouteFlagReject)) continue;
        // Only a gateway route keeps its gateway; 0 marks the route as on-link for pathTo.
        if (!(flags & kRouteFlagGateway)) route.gateway = 0;
        routes.push_back(route);
    }
    return routes;
}

LinkPaths LinkPaths::Current() {
    std::vector<Route> routes;
    QFile file(QStringLiteral("/proc/net/route"));
    // When the file cannot be read there are no routes, and pathTo reports every address that is
    // not local as Routed.
    if (file.open(QIODevice::ReadOnly)) routes = ParseRoutes(file.readAll());

    std::vector<Interface> interfaces;
    ifaddrs* list = nullptr;
    // getifaddrs gives one entry per address and family, so one device can appear several times;
    // entries are merged by name.
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* it = list; it; it = it->ifa_next) {
            if (!it->ifa_name) continue;
            const QByteArray name(it->ifa_name);
            auto found = std::find_if(interfaces.begin(), interfaces.end(), [&](const Interface& i) { return i.name == name; });
            if (found == interfaces.end()) {
                Interface entry;
                entry.name = name;
                // if_nametoindex gives 0 when the name has no index.
                entry.index = int(::if_nametoindex(it->ifa_name));
                entry.noArp = (it->ifa_flags & IFF_NOARP) != 0;
                entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
                interfaces.push_back(entry);
                found = interfaces.end() - 1;
            }
            // The device's first IPv4 address goes into its own entry; each later, different
            // address gets a copy of that entry, so the own-address test in pathTo sees them all.
            if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET) {
                const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
                if (found->address == 0) found->address = address;
                // Further addresses of the same device are local too.
                if (found->address != address) {
                    Interface extra = *found;
                    extra.address = address;
                    interfaces.push_back(extra);
                }
            }
        }
        ::freeifaddrs(list);
    }
    return LinkPaths(std::move(routes), std::move(interfaces));
}

// Linear search; for a device with several addresses it returns the entry that holds the first
// one.
const LinkPaths::Interface* LinkPaths::interfaceNamed(const QByteArray& name) const {
    for (const Interface& i : interfaces_)
        if (i.name == name) return &i;
    return nullptr;
}

LinkPath LinkPaths::pathTo(quint32 address) const {
    LinkPath path;
    // The whole 127/8 block counts as local before any route is looked at.
    if ((address >> 24) == 127) {
        path.kind = PathKind::Local;
        return path;
    }
    for (const Interface& i : interfaces_) {
        // Interfaces without an IPv4 address hold 0, which must not match address 0.
        if (i.address != 0 && i.address == address) {
            path.kind = PathKind::Local;
            return path;
        }
    }
    // A mask of 0, the default route, matches every address, so it is reached only when no longer
    // prefix matched.
    for (const Route& route : routes_) {
        if ((address & route.mask) != (route.destination & route.mask)) continue;
        path.device = route.device;
        const Interface* device = interfaceNamed(route.device);
        path.ifindex = device ? device->index : 0;
        // A gateway makes the path Routed whatever the device; an on-link route is Local when its
        // device is unknown or loopback, and otherwise depends on whether the device does address
        // resolution.
        if (route.gateway != 0) {
            path.kind = PathKind::Routed;
        } else if (!device || device->loopback) {
            path.kind = PathKind::Local;
        } else {
            path.kind = device->noArp ? PathKind::OnLinkNoArp : PathKind::OnLink;
        }
        return path;
    }
    return path;  // no route: the send fails at once, no neighbour entry is made
}

}  // namespace fendrake
