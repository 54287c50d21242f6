// SPDX-License-Identifier: MIT
#include "engine/run/LanNameResolver.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <vector>

#include "engine/run/IpRange.h"

namespace fendrake {

namespace {

constexpr quint16 kMdnsPort = 5353;
constexpr quint32 kMdnsGroup = 0xE00000FBu;  // 224.0.0.251
constexpr quint8 kFileServerSuffix = 0x20;
constexpr quint8 kWorkstationSuffix = 0x00;

void Put16(QByteArray& out, quint16 value) {
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

quint16 Get16(const QByteArray& in, qsizetype at) {
    return quint16(quint8(in[at]) << 8 | quint8(in[at + 1]));
}

quint32 Get32(const QByteArray& in, qsizetype at) { return quint32(Get16(in, at)) << 16 | Get16(in, at + 2); }

quint16 RandomId() {
    std::random_device random;
    return quint16(random());
}

// Skips a DNS-style name (labels or a compression pointer); -1 when it runs off the packet.
qsizetype SkipName(const QByteArray& packet, qsizetype at) {
    while (at < packet.size()) {
        const quint8 length = quint8(packet[at]);
        if (length == 0) return at + 1;
        if ((length & 0xC0) == 0xC0) return at + 2 <= packet.size() ? at + 2 : -1;
        at += 1 + length;
    }
    return -1;
}

// Reads a DNS name (following compression pointers) as dotted lower-case text.
QByteArray ReadName(const QByteArray& packet, qsizetype at) {
    QByteArray name;
    for (int hops = 0; at < packet.size() && hops < 32;) {
        const quint8 length = quint8(packet[at]);
        if (length == 0) return name;
        if ((length & 0xC0) == 0xC0) {
            if (at + 1 >= packet.size()) return {};
            at = ((length & 0x3F) << 8) | quint8(packet[at + 1]);
            ++hops;
            continue;
        }
        if (at + 1 + length > packet.size()) return {};
        if (!name.isEmpty()) name.append('.');
        name.append(packet.mid(at + 1, length).toLower());
        at += 1 + length;
    }
    return {};
}

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// The broadcast addresses of the up IPv4 networks other than loopback.
std::vector<quint32> BroadcastAddresses() {
    std::vector<quint32> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_BROADCAST)) continue;
        // An address added without "brd" has no broadcast address of its own (the system then
        // reports the address itself, or nothing): the network's broadcast address serves.
        const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        quint32 broadcast = 0;
        if (it->ifa_broadaddr) broadcast = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_broadaddr)->sin_addr.s_addr);
        if ((broadcast == 0 || broadcast == address) && it->ifa_netmask) {
            const quint32 mask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
            broadcast = mask != 0xFFFFFFFFu ? (address | ~mask) : 0;
        }
        if (broadcast == address) continue;
        if (broadcast != 0) out.push_back(broadcast);
    }
    ::freeifaddrs(list);
    return out;
}

// The addresses of the up multicast-capable IPv4 interfaces other than loopback.
std::vector<quint32> MulticastInterfaces() {
    std::vector<quint32> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_MULTICAST)) continue;
        out.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr));
    }
    ::freeifaddrs(list);
    return out;
}

bool SendTo(int fd, const QByteArray& packet, quint32 address, quint16 port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    return ::sendto(fd, packet.constData(), std::size_t(packet.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0;
}

// Reads packets until accept gives an address or the time is up.
template <typename Accept>
std::optional<quint32> Await(int fd, int timeoutMs, Accept accept) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        QByteArray packet(1500, Qt::Uninitialized);
        const ssize_t length = ::recv(fd, packet.data(), std::size_t(packet.size()), 0);
        if (length <= 0) continue;
        packet.truncate(length);
        if (const auto address = accept(packet)) return address;
    }
}

}  // namespace

QByteArray LanNameResolver::NetBiosQuery(const QByteArray& name, quint8 suffix, quint16 id, bool broadcast) {
    QByteArray packet;
    Put16(packet, id);
    Put16(packet, broadcast ? 0x0110 : 0x0100);  // query, recursion desired, (broadcast)
    Put16(packet, 1);                            // one question
    Put16(packet, 0);
    Put16(packet, 0);
    Put16(packet, 0);
    // First-level encoding: the name padded with blanks to 15 bytes plus the suffix, each
    // half-byte written as a letter from 'A'.
    QByteArray padded = name.toUpper().left(15);
    padded.append(QByteArray(15 - padded.size(), ' '));
    padded.append(char(suffix));
    packet.append(char(32));
    for (const char c : padded) {
        packet.append(char('A' + (quint8(c) >> 4)));
        packet.append(char('A' + (quint8(c) & 0x0F)));
    }
    packet.append(char(0));
    Put16(packet, 0x0020);  // NB
    Put16(packet, 0x0001);  // IN
    return packet;
}

std::optional<quint32> LanNameResolver::ParseNetBiosAnswer(const QByteArray& packet, quint16 id) {
    if (packet.size() < 12 || Get16(packet, 0) != id) return std::nullopt;
    const quint16 flags = Get16(packet, 2);
    // A response (bit 15), opcode query, return code 0, with an answer.
    if (!(flags & 0x8000) || (flags & 0x7800) != 0 || (flags & 0x000F) != 0 || Get16(packet, 6) == 0) return std::nullopt;
    qsizetype at = 12;
    for (quint16 q = Get16(packet, 4); q > 0; --q) {
        at = SkipName(packet, at);
        if (at < 0 || at + 4 > packet.size()) return std::nullopt;
        at += 4;
    }
    at = SkipName(packet, at);
    if (at < 0 || at + 10 > packet.size()) return std::nullopt;
    const quint16 type = Get16(packet, at);
    const quint16 length = Get16(packet, at + 8);
    at += 10;
    // NB records: two flag bytes and an address each.
    if (type != 0x0020 || length < 6 || at + length > packet.size()) return std::nullopt;
    const quint32 address = Get32(packet, at + 2);
    if (address == 0 || address == 0xFFFFFFFFu) return std::nullopt;
    return address;
}

QByteArray LanNameResolver::MdnsQuery(const QByteArray& name, quint16 id) {
    QByteArray packet;
    Put16(packet, id);
    Put16(packet, 0);
    Put16(packet, 1);
    Put16(packet, 0);
    Put16(packet, 0);
    Put16(packet, 0);
    for (const QByteArray& label : name.split('.')) {
        if (label.isEmpty() || label.size() > 63) continue;
        packet.append(char(label.size()));
        packet.append(label);
    }
    packet.append(char(0));
    Put16(packet, 0x0001);           // A
    Put16(packet, 0x8000 | 0x0001);  // unicast answer asked for, IN
    return packet;
}

std::optional<quint32> LanNameResolver::ParseMdnsAnswer(const QByteArray& packet, const QByteArray& name) {
    if (packet.size() < 12 || !(Get16(packet, 2) & 0x8000)) return std::nullopt;
    qsizetype at = 12;
    for (quint16 q = Get16(packet, 4); q > 0; --q) {
        at = SkipName(packet, at);
        if (at < 0 || at + 4 > packet.size()) return std::nullopt;
        at += 4;
    }
    const int records = Get16(packet, 6) + Get16(packet, 8) + Get16(packet, 10);
    const QByteArray wanted = name.toLower();
    for (int r = 0; r < records; ++r) {
        const qsizetype nameAt = at;
        at = SkipName(packet, at);
        if (at < 0 || at + 10 > packet.size()) return std::nullopt;
        const quint16 type = Get16(packet, at);
        const quint16 length = Get16(packet, at + 8);
        at += 10;
        if (at + length > packet.size()) return std::nullopt;
        if (type == 0x0001 && length == 4 && ReadName(packet, nameAt) == wanted) return Get32(packet, at);
        at += length;
    }
    return std::nullopt;
}

std::optional<quint32> LanNameResolver::QueryNetBios(const QByteArray& name, const Config& config, bool wins) {
    Socket socket;
    socket.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket.fd < 0) return std::nullopt;
    const int on = 1;
    ::setsockopt(socket.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const std::vector<quint32> targets = wins ? std::vector<quint32>{config.winsServer} : BroadcastAddresses();
    if (targets.empty()) return std::nullopt;
    // Three tries, as Windows does; the file server name first, a workstation's name with it.
    const int tries = 3;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const quint16 id = RandomId();
        for (quint32 target : targets) {
            SendTo(socket.fd, NetBiosQuery(name, kFileServerSuffix, id, !wins), target, config.netBiosPort);
            SendTo(socket.fd, NetBiosQuery(name, kWorkstationSuffix, id, !wins), target, config.netBiosPort);
        }
        const auto address = Await(socket.fd, config.timeoutMs / tries, [id](const QByteArray& packet) {
            return ParseNetBiosAnswer(packet, id);
        });
        if (address) return address;
    }
    return std::nullopt;
}

std::optional<quint32> LanNameResolver::QueryMdns(const QByteArray& name, const Config& config) {
    Socket socket;
    socket.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket.fd < 0) return std::nullopt;
    const std::vector<quint32> interfaces = MulticastInterfaces();
    if (interfaces.empty()) return std::nullopt;
    const int tries = 3;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const quint16 id = RandomId();
        const QByteArray query = MdnsQuery(name, id);
        // Sent from an ordinary port, the query is a one-shot query: responders answer to it
        // directly (RFC 6762, section 5.1).
        for (quint32 local : interfaces) {
            in_addr via{};
            via.s_addr = htonl(local);
            ::setsockopt(socket.fd, IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via);
            SendTo(socket.fd, query, kMdnsGroup, kMdnsPort);
        }
        const auto address = Await(socket.fd, config.timeoutMs / tries, [&name](const QByteArray& packet) {
            return ParseMdnsAnswer(packet, name);
        });
        if (address) return address;
    }
    return std::nullopt;
}

std::optional<NameAnswer> LanNameResolver::Resolve(const QString& name, const Config& config) {
    if (name.isEmpty() || name == QLatin1String(".")) return std::nullopt;
    if (const auto numeric = ParseInetAddr(name)) return NameAnswer{*numeric, NameSource::Numeric};
    const QByteArray narrow = name.toUtf8();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(narrow.constData(), nullptr, &hints, &found) == 0 && found) {
        const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
        ::freeaddrinfo(found);
        if (address != 0xFFFFFFFFu) return NameAnswer{address, NameSource::System};
        return std::nullopt;
    }
    if (narrow.size() <= 15 && !narrow.contains('.')) {
        if (config.winsServer != 0) {
            if (const auto address = QueryNetBios(narrow, config, true)) return NameAnswer{*address, NameSource::Wins};
        }
        if (const auto address = QueryNetBios(narrow, config, false)) return NameAnswer{*address, NameSource::NetBios};
    }
    if (narrow.toLower().endsWith(".local")) {
        if (const auto address = QueryMdns(narrow, config)) return NameAnswer{*address, NameSource::Mdns};
    }
    return std::nullopt;
}

QString LanNameResolver::SourceText(NameSource source) {
    switch (source) {
    case NameSource::Numeric: return QStringLiteral("its address");
    case NameSource::System: return QStringLiteral("the system resolver");
    case NameSource::NetBios: return QStringLiteral("NetBIOS");
    case NameSource::Wins: return QStringLiteral("the WINS server");
    case NameSource::Mdns: return QStringLiteral("multicast DNS");
    }
    return QString();
}

}  // namespace fendrake
