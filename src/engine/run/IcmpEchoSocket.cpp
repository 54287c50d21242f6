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
    // Many hosts answer at nearly the same moment; a larger buffer keeps their replies.
    const int buffer = 1 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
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
    socklen_t fromLength = sizeof from;
    const ssize_t length = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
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

bool IcmpEchoSocket::available() {
    IcmpEchoSocket probe;
    return probe.open();
}

}  // namespace fendrake
