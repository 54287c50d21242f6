// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engine/run/IpRange.h"
#include "engine/run/LinkPaths.h"
#include "engine/run/SendPacer.h"

namespace fendrake {
namespace {

using namespace std::chrono_literals;
using Clock = SendPacer::Clock;

quint32 Ip(const char* text) { return *ParseInetAddr(QString::fromLatin1(text)); }

TEST(LinkPaths, RoutesDecideWhatNeedsANeighbourEntry) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    const QByteArray table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"   // default via 192.168.0.1
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"   // 192.168.0.0/24
        "ifb0\t0000630A\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"   // 10.99.0.0/16, no ARP
        "eth0\t0000620A\t00000000\t0201\t0\t0\t0\t0000FFFF\t0\t0\t0\n";  // 10.98.0.0/16 reject
    std::vector<LinkPaths::Interface> interfaces = {
        {"lo", 1, Ip("127.0.0.1"), false, true},
        {"eth0", 2, Ip("192.168.0.10"), false, false},
        {"ifb0", 3, 0, true, false},
    };
    const LinkPaths paths(LinkPaths::ParseRoutes(table), interfaces);
    struct Case {
        const char* address;
        PathKind kind;
        int ifindex;
    };
    const Case cases[] = {
        {"192.168.0.77", PathKind::OnLink, 2},
        {"192.168.0.10", PathKind::Local, 0},  // our own address
        {"127.5.6.7", PathKind::Local, 0},
        {"8.8.4.4", PathKind::Routed, 2},      // through the gateway
        {"10.99.1.2", PathKind::OnLinkNoArp, 3},
        {"10.98.1.2", PathKind::Routed, 2},    // the reject route is skipped: default route
    };
    for (const Case& c : cases) {
        const LinkPath path = paths.pathTo(Ip(c.address));
        EXPECT_EQ(int(path.kind), int(c.kind)) << c.address;
        EXPECT_EQ(path.ifindex, c.ifindex) << c.address;
    }
    EXPECT_EQ(int(LinkPaths().pathTo(Ip("192.168.0.77")).kind), int(PathKind::Routed));  // no table read
}

TEST(SendPacer, OnLinkHostsStayWithinTheNeighbourBudget) {
    SendPacer::Limits limits;
    limits.startRate = 1e6;
    limits.neighbourBudget = 100;
    limits.neighbourLifetime = 1000ms;
    const auto t0 = Clock::now();
    SendPacer pacer(limits, t0);
    int started = 0;
    // A second of trying every millisecond: the rate allows thousands, the table 100.
    for (auto t = t0; t < t0 + 999ms; t += 1ms) {
        while (pacer.mayStart(t, true)) {
            pacer.started(t, true);
            ++started;
        }
    }
    EXPECT_EQ(started, 100);
    EXPECT_GE(pacer.nextStart(t0 + 999ms, true), t0 + 1000ms);
    EXPECT_TRUE(pacer.mayStart(t0 + 999ms, false));  // a routed host needs no entry
    EXPECT_TRUE(pacer.mayStart(t0 + 1001ms, true));  // the first entries have gone

    // A full table halves the budget; a refusal of another kind leaves it.
    pacer.sendRefused(t0 + 1100ms, false);
    EXPECT_EQ(pacer.neighbourBudget(), 100);
    pacer.sendRefused(t0 + 1200ms, true);
    EXPECT_EQ(pacer.neighbourBudget(), 50);
}

TEST(SendPacer, RateHalvesOnRefusalsAndLossAndGrowsBack) {
    SendPacer::Limits limits;
    limits.startRate = 1000;
    limits.minRate = 100;
    limits.maxRate = 4000;
    const auto t0 = Clock::now();
    SendPacer pacer(limits, t0);
    pacer.sendRefused(t0, false);
    EXPECT_DOUBLE_EQ(pacer.rate(), 500);
    pacer.sendRefused(t0 + 10ms, false);  // the same burst: one setback
    EXPECT_DOUBLE_EQ(pacer.rate(), 500);
    pacer.repliesLost(t0 + 60ms);
    EXPECT_DOUBLE_EQ(pacer.rate(), 250);
    for (int i = 0; i < 10; ++i) pacer.repliesLost(t0 + 120ms + i * 60ms);
    EXPECT_DOUBLE_EQ(pacer.rate(), 100);  // never below the minimum
    // Calm: grows, up to the maximum.
    for (auto t = t0 + 1s; t < t0 + 10s; t += 100ms) pacer.mayStart(t, false);
    EXPECT_DOUBLE_EQ(pacer.rate(), 4000);

    // At the rate, about rate x time hosts start.
    int started = 0;
    for (auto t = t0 + 10s; t < t0 + 11s; t += 1ms) {
        while (pacer.mayStart(t, false)) {
            pacer.started(t, false);
            ++started;
        }
    }
    EXPECT_NEAR(started, 4000, 100);
}

}  // namespace
}  // namespace fendrake
