// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <optional>

namespace fendrake {

// One ICMP socket that sends echo requests to any number of IPv4 hosts and reads their
// replies. It prefers a datagram ICMP socket (allowed for the user by the system's
// ping_group_range) and falls back to a raw socket (root or CAP_NET_RAW). A datagram
// socket only receives replies to its own requests; a raw socket receives every ICMP
// packet of the host, so replies are matched by identifier and sequence number here.
// Every request carries one data byte, 0x7A ("z").
// Thread safety: one thread per object.
class IcmpEchoSocket {
public:
    IcmpEchoSocket() = default;
    ~IcmpEchoSocket();
    IcmpEchoSocket(const IcmpEchoSocket&) = delete;
    IcmpEchoSocket& operator=(const IcmpEchoSocket&) = delete;

    // False when neither kind of socket may be opened; errno tells why.
    bool open();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool isRaw() const { return raw_; }

    // Sends one echo request. Returns 0, or the errno of a send that failed at once (an
    // unreachable route gives EHOSTUNREACH or ENETUNREACH).
    int send(quint32 address, quint16 sequence);

    struct Reply {
        quint32 address = 0;  // host order
        quint16 sequence = 0;
    };
    // Reads one waiting packet without blocking. Returns a reply to one of this socket's
    // requests; nothing when no packet waits or the packet is something else (call again
    // until wouldBlock() is true).
    std::optional<Reply> receive();
    // The last receive() found no packet waiting.
    bool wouldBlock() const { return wouldBlock_; }
    // Packets the system dropped because the receive queue was full, counted since open()
    // (where the system tells; 0 otherwise).
    quint32 dropped() const { return dropped_; }
    // About how many requests the socket's send buffer holds while they wait in the kernel
    // (for the resolution of a neighbour's address).
    int sendBufferPackets() const;

    // Whether this process may open an ICMP socket of either kind.
    static bool available();

private:
    int fd_ = -1;
    bool raw_ = false;
    quint16 id_ = 0;  // the identifier of our requests (raw sockets; the kernel sets it otherwise)
    bool wouldBlock_ = false;
    quint32 dropped_ = 0;
};

}  // namespace fendrake
