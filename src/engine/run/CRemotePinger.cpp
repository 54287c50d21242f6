// SPDX-License-Identifier: MIT
#include "engine/run/CRemotePinger.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>

#include "engine/run/HostChecker.h"
#include "engine/run/IcmpEchoSocket.h"
#include "engine/run/IpRange.h"
#include "engine/run/LanNameResolver.h"

namespace fendrake {

namespace {
// Process-wide: each CRemotePinger constructor overwrites it, and the last result holds for every
// instance.
std::atomic<bool> g_icmpAvailable{false};
}

CRemotePinger::CRemotePinger() { g_icmpAvailable.store(IcmpEchoSocket::available()); }

bool CRemotePinger::available() { return g_icmpAvailable.load(); }

std::optional<quint32> ResolveIPv4(const QString& host) {
    const auto answer = LanNameResolver::Resolve(host);
    // Empty when LanNameResolver finds no answer; otherwise only the address is kept.
    if (!answer) return std::nullopt;
    return answer->address;
}

bool CRemotePinger::Ping(const QString& host, quint32 attempts, quint32 timeoutMs) const {
    if (!available()) return false;
    const auto address = ResolveIPv4(host);
    if (!address) return false;
    HostChecker::Config config;
    // Attempts are capped at 1000. The timeout is capped at 600000 ms, and 0 becomes 30 ms.
    config.attempts = int(qMin<quint32>(attempts, 1000));
    config.timeoutMs = timeoutMs == 0 ? 30 : int(qMin<quint32>(timeoutMs, 600000));
    // With no port probe and no ARP, only an echo reply can make pingAnswered true.
    config.probeSmbPort = false;
    config.window = 1;
    config.retryRounds = 0;  // exactly the attempts asked for
    return HostChecker::CheckOne(*address, config).pingAnswered;
}

}  // namespace fendrake
