// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>

#include "engine/run/CRemotePinger.h"
#include "engine/run/HostChecker.h"

namespace fendrake {
namespace {

// Every address of 127/8 is local and answers; the tests send nothing elsewhere.
TEST(CRemotePinger, LoopbackAnswersAndBadNamesFail) {
    CRemotePinger pinger;
    if (!CRemotePinger::available()) GTEST_SKIP() << "no ICMP socket allowed here";
    EXPECT_TRUE(pinger.Ping(QStringLiteral("127.0.0.1"), 2, 30));
    EXPECT_TRUE(pinger.Ping(QStringLiteral("127.1"), 1, 0));       // classic short form
    EXPECT_TRUE(pinger.Ping(QStringLiteral("localhost"), 2, 30));  // by name
    EXPECT_FALSE(pinger.Ping(QStringLiteral("."), 2, 30));
    EXPECT_FALSE(pinger.Ping(QStringLiteral("255.255.255.255"), 2, 30));
    EXPECT_FALSE(pinger.Ping(QStringLiteral("127.0.0.1"), 0, 30));  // no attempt, no reply
}

TEST(ResolveIPv4, NumericFormsNeedNoResolver) {
    EXPECT_EQ(ResolveIPv4(QStringLiteral("2130706433")), 0x7F000001u);
    EXPECT_EQ(ResolveIPv4(QStringLiteral("0x7f.1")), 0x7F000001u);
    EXPECT_EQ(ResolveIPv4(QStringLiteral(".")), std::nullopt);
    EXPECT_EQ(ResolveIPv4(QString()), std::nullopt);
}

TEST(HostChecker, ManyLoopbackHostsInOneWindow) {
    if (!CRemotePinger().available()) GTEST_SKIP() << "no ICMP socket allowed here";
    HostChecker::Config config;
    config.probeSmbPort = false;
    config.window = 64;
    HostChecker checker(config);
    for (quint32 i = 1; i <= 200; ++i) checker.add(i, 0x7F000000u + i);
    int online = 0, reported = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!checker.idle()) {
        checker.step(100, [&](HostChecker::Token, const HostChecker::Result& r) {
            ++reported;
            online += r.online ? 1 : 0;
        });
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    EXPECT_EQ(reported, 200);
    EXPECT_EQ(online, 200);
}

}  // namespace
}  // namespace fendrake
