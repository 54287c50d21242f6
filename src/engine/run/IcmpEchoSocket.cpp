// SPDX-License-Identifier: MIT
#include "engine/run/IcmpEchoSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <random>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace fendrake {

namespace {

constexpr quint8 kEchoData = 0x7A;

quint16 Checksum(const quint8* data, std::size_t length) {
    quint32 sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) sum += quint32(data[i]) << 8 | data[i + 1];
    if (length & 1) sum += quint32(data[length - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

}  // namespace

IcmpEchoSocket::~IcmpEchoSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool IcmpEchoSocket::open() {
    if (fd_ >= 0) return true;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw_ = false;
    if (fd_ < 0) {
        fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw_ = true;
    }
    if (fd_ < 0) return false;
    // Many hosts answer at nearly the same moment; a larger buffer keeps their replies. The
    // forced size passes the system's rmem_max where the process may (CAP_NET_ADMIN).
    const int buffer = 4 << 20;
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (::setsockopt(fd_, SOL_SOCKET, SO_SNDBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // The count of replies dropped for a full queue tells the sender to slow down.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    dropped_ = 0;
    std::random_device random;
    id_ = quint16(random());
    return true;
}

int IcmpEchoSocket::send(quint32 address, quint16 sequence) {
    quint8 packet[sizeof(icmphdr) + 1] = {};
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.code = 0;
    header.un.echo.id = htons(id_);
    header.un.echo.sequence = htons(sequence);
    std::memcpy(packet, &header, sizeof header);
    packet[sizeof header] = kEchoData;
    const quint16 sum = Checksum(packet, sizeof packet);
    packet[2] = quint8(sum >> 8);
    packet[3] = quint8(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    for (;;) {
        const ssize_t sent = ::sendto(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (sent >= 0) return 0;
        if (errno != EINTR) return errno;
    }
}

std::optional<IcmpEchoSocket::Reply> IcmpEchoSocket::receive() {
    wouldBlock_ = false;
    quint8 buffer[2048];
    sockaddr_in from{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(quint32))];
    iovec part{buffer, sizeof buffer};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = ::recvmsg(fd_, &message, 0);
    if (length >= 0) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) std::memcpy(&dropped_, CMSG_DATA(c), sizeof dropped_);
        }
    }
    if (length < 0) {
        // Errors queued by ICMP error packets (EHOSTUNREACH and the like) are read here
        // too; they say nothing about a request of ours, so they only end this read.
        wouldBlock_ = errno == EAGAIN || errno == EWOULDBLOCK;
        return std::nullopt;
    }
    const quint8* icmp = buffer;
    std::size_t icmpLength = std::size_t(length);
    if (raw_) {
        // A raw socket delivers the IP header in front of the ICMP message.
        if (icmpLength < 20) return std::nullopt;
        const std::size_t headerLength = std::size_t(buffer[0] & 0x0F) * 4;
        if (headerLength < 20 || icmpLength < headerLength) return std::nullopt;
        icmp += headerLength;
        icmpLength -= headerLength;
    }
    if (icmpLength < sizeof(icmphdr)) return std::nullopt;
    icmphdr header;
    std::memcpy(&header, icmp, sizeof header);
    if (header.type != ICMP_ECHOREPLY || header.code != 0) return std::nullopt;
    if (raw_ && ntohs(header.un.echo.id) != id_) return std::nullopt;
    Reply reply;
    reply.address = ntohl(from.sin_addr.s_addr);
    reply.sequence = ntohs(header.un.echo.sequence);
    return reply;
}

int IcmpEchoSocket::sendBufferPackets() const {
    int size = 0;
    socklen_t length = sizeof size;
    if (fd_ < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) return 0;
    // The memory one small request takes in the kernel, with its bookkeeping.
    constexpr int kRequestTrueSize = 1024;
    return size / kRequestTrueSize;
}

bool IcmpEchoSocket::available() {
    IcmpEchoSocket probe;
    return probe.open();
}

}  // namespace fendrake
