// SPDX-License-Identifier: MIT
#include "engine/run/CRemotePinger.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>

#include "engine/run/HostChecker.h"
#include "engine/run/IcmpEchoSocket.h"
#include "engine/run/IpRange.h"

namespace fendrake {

namespace {
std::atomic<bool> g_icmpAvailable{false};
}

CRemotePinger::CRemotePinger() { g_icmpAvailable.store(IcmpEchoSocket::available()); }

bool CRemotePinger::available() { return g_icmpAvailable.load(); }

std::optional<quint32> ResolveIPv4(const QString& host) {
    if (host.isEmpty() || host == QLatin1String(".")) return std::nullopt;
    // Numeric forms never need the resolver, which would read them the same way.
    if (const auto numeric = ParseInetAddr(host)) return numeric;
    const QByteArray narrow = host.toUtf8();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(narrow.constData(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    if (address == 0xFFFFFFFFu) return std::nullopt;
    return address;
}

bool CRemotePinger::Ping(const QString& host, quint32 attempts, quint32 timeoutMs) const {
    if (!available()) return false;
    const auto address = ResolveIPv4(host);
    if (!address) return false;
    HostChecker::Config config;
    config.attempts = int(qMin<quint32>(attempts, 1000));
    config.timeoutMs = timeoutMs == 0 ? 30 : int(qMin<quint32>(timeoutMs, 600000));
    config.probeSmbPort = false;
    config.window = 1;
    config.retryRounds = 0;  // exactly the attempts asked for
    return HostChecker::CheckOne(*address, config).pingAnswered;
}

}  // namespace fendrake
