// SPDX-License-Identifier: MIT
// Host checks on a LAN segment of scripts/probe-lab.sh (label "probe-lab"): many addresses on
// the local link, a few of them live, the rest silent.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <set>

#include "engine/run/ArpChannel.h"
#include "engine/run/HostChecker.h"
#include "engine/run/IpRange.h"

namespace fendrake {
namespace {

struct Segment {
    quint32 first = 0;
    quint32 last = 0;
    std::set<quint32> online;
};

std::optional<Segment> ReadSegment() {
    const QString first = qEnvironmentVariable("FENDRAKE_PROBE_FIRST");
    QFile list(qEnvironmentVariable("FENDRAKE_PROBE_ONLINE"));
    if (first.isEmpty() || !list.open(QIODevice::ReadOnly)) return std::nullopt;
    Segment segment;
    segment.first = *ParseInetAddr(first);
    segment.last = *ParseInetAddr(qEnvironmentVariable("FENDRAKE_PROBE_LAST"));
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (!line.isEmpty()) segment.online.insert(*ParseInetAddr(QString::fromLatin1(line)));
    }
    return segment;
}

// Every address of the segment at once, as a range search starts them: more silent addresses
// than the kernel's neighbour table holds entries for.
// How the check went: which way on-link targets took.
struct Way {
    bool arp = false;
    bool inProcess = false;
};

std::set<quint32> CheckAll(const Segment& segment, HostChecker::Config config, Way* way = nullptr) {
    HostChecker checker(config);
    for (quint32 a = segment.first; a <= segment.last; ++a) checker.add(a, a);
    std::set<quint32> online;
    const auto start = std::chrono::steady_clock::now();
    while (!checker.idle() && std::chrono::steady_clock::now() - start < std::chrono::minutes(2)) {
        checker.step(100, [&](HostChecker::Token token, const HostChecker::Result& result) {
            if (result.online) online.insert(quint32(token));
        });
    }
    EXPECT_TRUE(checker.idle()) << "the check did not end";
    if (way) *way = {checker.arpInUse(), checker.arpInProcess()};
    return online;
}

// Entries of the kernel's neighbour table for the segment's device.
int NeighbourEntries() {
    QFile table(QStringLiteral("/proc/net/arp"));
    if (!table.open(QIODevice::ReadOnly)) return -1;
    const QByteArray device = qEnvironmentVariable("FENDRAKE_PROBE_DEVICE").toUtf8();
    int count = 0;
    for (const QByteArray& line : table.readAll().split('\n'))
        if (!device.isEmpty() && line.simplified().endsWith(" " + device)) ++count;
    return count;
}

// The check as the ordinary user "nobody" in a child process, with helper as the ARP helper.
// Exit code: 0 every live host and nothing else online; 1 otherwise; 3 the way was not `want`.
int CheckAsOrdinaryUser(const Segment& segment, const QString& helper, Way want) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::qputenv("FENDRAKE_PROBE_HELPER", helper.toUtf8());
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(4);
        Way way;
        const std::set<quint32> online = CheckAll(segment, HostChecker::Config{}, &way);
        if (way.arp != want.arp || way.inProcess != want.inProcess) ::_exit(3);
        ::_exit(online == segment.online ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(SegmentLab, EveryLiveHostOfACrowdedSegmentIsOnlineEachWay) {
    const auto segment = ReadSegment();
    if (!segment) GTEST_SKIP() << "needs the LAN segment of scripts/probe-lab.sh";
    ASSERT_GT(segment->last - segment->first, 1500u) << "the segment must outgrow the neighbour table";
    ASSERT_EQ(::geteuid(), 0u) << "the lab runs as root";

    // Through the kernel's neighbour table: ICMP and port 445, as without any privilege.
    {
        HostChecker::Config config;
        config.arp = false;
        Way way;
        const std::set<quint32> online = CheckAll(*segment, config, &way);
        EXPECT_FALSE(way.arp);
        EXPECT_EQ(online.size(), segment->online.size()) << "neighbour table";
        EXPECT_TRUE(online == segment->online) << "neighbour table";
    }
    // By ARP from this process (root holds CAP_NET_RAW): the neighbour table is left alone.
    {
        ASSERT_EQ(std::system("ip -4 neigh flush dev \"$FENDRAKE_PROBE_DEVICE\""), 0);
        Way way;
        const std::set<quint32> online = CheckAll(*segment, HostChecker::Config{}, &way);
        EXPECT_TRUE(way.arp && way.inProcess);
        EXPECT_EQ(online.size(), segment->online.size()) << "ARP in process";
        EXPECT_TRUE(online == segment->online) << "ARP in process";
        EXPECT_LT(NeighbourEntries(), 16) << "ARP must not go through the neighbour table";
    }
    // An ordinary user: the helper with the file capability asks by ARP; a helper without it
    // refuses, and the check goes through the neighbour table. ICMP datagram sockets are
    // allowed in this namespace, as desktops allow them.
    QFile ping(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    ASSERT_TRUE(ping.open(QIODevice::WriteOnly) && ping.write("0 2147483647\n") > 0);
    ping.close();
    QTemporaryDir dir(QStringLiteral("/tmp/fendrake-arp-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString plain = dir.filePath(QStringLiteral("plain-probe"));
    const QString capable = dir.filePath(QStringLiteral("fendrake-probe"));
    for (const QString& copy : {plain, capable}) {
        ASSERT_TRUE(QFile::copy(ArpChannel::HelperPath(), copy));
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    const QByteArray setcap = "setcap cap_net_raw+ep '" + capable.toUtf8() + "' 2>/dev/null";
    if (std::system(setcap.constData()) == 0)
        EXPECT_EQ(CheckAsOrdinaryUser(*segment, capable, {true, false}), 0) << "ordinary user, helper with cap_net_raw";
    else
        ADD_FAILURE() << "setcap could not give the helper its capability here";
    EXPECT_EQ(CheckAsOrdinaryUser(*segment, plain, {false, false}), 0) << "ordinary user, helper without capability";
    // A helper that breaks off after a few answers: the hosts it held go the other way.
    const QString breaking = dir.filePath(QStringLiteral("breaking-probe"));
    {
        QFile script(breaking);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho ready\nhead -n 100 >/dev/null\necho 'no such line'\n");
    }
    QFile::setPermissions(breaking, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_EQ(CheckAsOrdinaryUser(*segment, breaking, {false, false}), 0) << "ordinary user, helper breaking off";
}

}  // namespace
}  // namespace fendrake
