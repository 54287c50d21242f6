// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>

#include <chrono>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/run/CRemotePinger.h"
#include "engine/run/HostChecker.h"
#include "engine/run/IcmpEchoSocket.h"

namespace fendrake {
namespace {

// Every address of 127/8 is local and answers; the tests send nothing elsewhere.
TEST(CRemotePinger, LoopbackAnswersAndBadNamesFail) {
    // The second argument of Ping is the number of attempts, as the zero case at the end shows;
    // the third differs between cases, and even 0 there still gets the short-form address a reply.
    CRemotePinger pinger;
    // available() is called as a static member, so the pinger built above plays no part in it; the
    // skip covers systems where the process may open no ICMP socket at all.
    if (!CRemotePinger::available()) GTEST_SKIP() << "no ICMP socket allowed here";
    EXPECT_TRUE(pinger.Ping(QStringLiteral("127.0.0.1"), 2, 30));
    // In the short form the last part fills the low 24 bits, so 127.1 is 127.0.0.1.
    EXPECT_TRUE(pinger.Ping(QStringLiteral("127.1"), 1, 0));       // classic short form
    EXPECT_TRUE(pinger.Ping(QStringLiteral("localhost"), 2, 30));  // by name
    // A lone dot is neither a numeric address nor a name that resolves (ResolveIPv4 gives nullopt
    // for it below), so Ping must fail.
    EXPECT_FALSE(pinger.Ping(QStringLiteral("."), 2, 30));
    // The limited broadcast address parses, yet no reply is expected from it.
    EXPECT_FALSE(pinger.Ping(QStringLiteral("255.255.255.255"), 2, 30));
    EXPECT_FALSE(pinger.Ping(QStringLiteral("127.0.0.1"), 0, 30));  // no attempt, no reply
}

TEST(ResolveIPv4, NumericFormsNeedNoResolver) {
    // 2130706433 is 127 * 16777216 + 1, the whole address written as one decimal number.
    EXPECT_EQ(ResolveIPv4(QStringLiteral("2130706433")), 0x7F000001u);
    // Hex parts count too: 0x7f is the first byte and the final 1 fills the low 24 bits.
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
    // Each step reports finished hosts through the callback; the loop ends only when the checker
    // has nothing left, and the time check turns a hang into a failure after ten seconds.
    while (!checker.idle()) {
        checker.step(100, [&](HostChecker::Token, const HostChecker::Result& r) {
            ++reported;
            online += r.online ? 1 : 0;
        });
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // Exactly 200 reports are expected, and all of them online.
    EXPECT_EQ(reported, 200);
    EXPECT_EQ(online, 200);
}

// Thousands of hosts answering at once (all of them local here): every reply must be read,
// none lost to a full receive queue.
TEST(HostChecker, EveryHostOfALargeAnsweringRangeIsOnline) {
    if (!CRemotePinger().available()) GTEST_SKIP() << "no ICMP socket allowed here";
    HostChecker::Config config;
    config.probeSmbPort = false;
    HostChecker checker(config);
    constexpr quint32 kHosts = 16384;
    for (quint32 i = 0; i < kHosts; ++i) checker.add(i, 0x7F400000u + i);  // 127.64.0.0 ...
    quint32 online = 0, reported = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!checker.idle()) {
        checker.step(100, [&](HostChecker::Token, const HostChecker::Result& r) {
            ++reported;
            online += r.online ? 1 : 0;
        });
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
    EXPECT_EQ(reported, kHosts);
    EXPECT_EQ(online, kHosts);
}

// In a network namespace of its own, a forked child allows datagram ICMP sockets for every
// group (as desktops do) and checks that they are chosen over raw ones and work.
TEST(IcmpEchoSocket, DatagramSocketWhereTheSystemAllowsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private network namespace";
    // Only the forked child switches namespaces and writes the sysctl, so the test process keeps
    // its own network; the child leaves with _exit so it runs no exit handlers or buffered output
    // inherited from the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 77 means the setup itself could not be done; the parent turns it into a skip
        // rather than a failure.
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq lo{};
        std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
        lo.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        if (fd < 0 || ::ioctl(fd, SIOCSIFFLAGS, &lo) != 0) ::_exit(77);
        ::close(fd);
        const int range = ::open("/proc/sys/net/ipv4/ping_group_range", O_WRONLY);
        // Twelve is the exact length of the text written, so a short write also counts as a setup
        // failure.
        if (range < 0 || ::write(range, "0 2147483647", 12) != 12) ::_exit(77);
        ::close(range);
        IcmpEchoSocket socket;
        // Exit 1 means no socket opened or a raw one was chosen; exit 2 below means the one host
        // got no answer.
        if (!socket.open() || socket.isRaw()) ::_exit(1);
        HostChecker::Config config;
        config.probeSmbPort = false;
        if (!HostChecker::CheckOne(0x7F000002u, config).pingAnswered) ::_exit(2);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that crashed or was killed fails here instead of being read as an exit status.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace fendrake
