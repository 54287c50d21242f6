// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace fendrake {

// ICMP echo test of one host. Each engine holds one.
// Thread safety: Ping may run on several threads at once (it opens a socket per call).
class CRemotePinger {
public:
    // Looks once whether ICMP sockets may be opened (datagram or raw) and records it
    // process-wide; without them every ping fails and every host counts as offline.
    CRemotePinger();

    // Sends up to `attempts` echo requests to host, each with one data byte 0x7A, waiting
    // timeoutMs (30 ms when 0) for a reply to each, and stops at the first reply. False for
    // ".", for a name that neither resolves nor parses as an address, and without ICMP.
    bool Ping(const QString& host, quint32 attempts, quint32 timeoutMs) const;

    static bool available();
};

// The IPv4 address of host, in host order: a numeric text in any inet_addr form, else the
// address the LAN knows the name by (LanNameResolver: the system's resolver, NetBIOS,
// multicast DNS). Nothing for ".", for an unknown name, and for 255.255.255.255. May block
// while the services are asked (about a second each at most).
std::optional<quint32> ResolveIPv4(const QString& host);

}  // namespace fendrake
