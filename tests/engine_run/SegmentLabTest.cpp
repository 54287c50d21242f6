// SPDX-License-Identifier: MIT
// Host checks on a LAN segment of scripts/probe-lab.sh (label "probe-lab"): many addresses on
// the local link, a few of them live, the rest silent.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <chrono>
#include <set>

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
std::set<quint32> CheckAll(const Segment& segment, HostChecker::Config config) {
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
    return online;
}

TEST(SegmentLab, EveryLiveHostOfACrowdedSegmentIsOnline) {
    const auto segment = ReadSegment();
    if (!segment) GTEST_SKIP() << "needs the LAN segment of scripts/probe-lab.sh";
    ASSERT_GT(segment->last - segment->first, 1500u) << "the segment must outgrow the neighbour table";
    HostChecker::Config config;  // the probe's defaults: ICMP and port 445
    const std::set<quint32> online = CheckAll(*segment, config);
    EXPECT_EQ(online.size(), segment->online.size());
    EXPECT_TRUE(online == segment->online);
}

}  // namespace
}  // namespace fendrake
