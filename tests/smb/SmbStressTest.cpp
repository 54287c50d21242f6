// SPDX-License-Identifier: MIT
// Many parallel walks of whole shares through the FileSystem interface (run it also in a
// -DFENDRAKE_SANITIZE=ON build: bench/smb/stress-sanitize.sh). FENDRAKE_SMB_STRESS_ROUNDS sets
// the repetitions (default 2).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "SmbLab.h"
#include "platform/SmbFileSystem.h"

namespace fendrake {
namespace {

using namespace std::chrono_literals;

const QString kTree = QStringLiteral("\\\\127.0.0.3\\tree");

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

int rounds()
{
    // toInt gives 0 for an unset or non-numeric value, so anything not positive falls back to 2.
    const int n = lab::env("FENDRAKE_SMB_STRESS_ROUNDS").toInt();
    return n > 0 ? n : 2;
}

TEST(SmbStressTest, ThirtyTwoParallelWalksLoseAndDuplicateNothing)
{
    FENDRAKE_REQUIRE_LAB();
    const QStringList expected = sorted(lab::walkLocal(lab::shareDir(QStringLiteral("127.0.0.3"), QStringLiteral("tree"))));
    // Requires a tree with more than 2000 paths, so lost or duplicated entries under contention
    // have room to show.
    ASSERT_GT(expected.size(), 2000);
    auto client = SmbClient::create();
    SmbFileSystem fs(client);
    for (int round = 0; round < rounds(); ++round) {
        std::vector<QStringList> seen(32);
        std::vector<IoStatus> results(32);
        std::vector<std::thread> walkers;
        for (int i = 0; i < 32; ++i)
            walkers.emplace_back([&, i] { results[i] = lab::walk(fs, kTree, &seen[i]); });
        for (auto& t : walkers)
            t.join();
        for (int i = 0; i < 32; ++i) {
            ASSERT_TRUE(results[i].ok()) << results[i].message().toStdString();
            ASSERT_EQ(sorted(seen[i]), expected) << "walk " << i << " of round " << round;
        }
    }
    EXPECT_LE(client->pool().helperPids().size(), 32);
}

TEST(SmbStressTest, KilledHelperEndsOnlyItsWalk)
{
    FENDRAKE_REQUIRE_LAB();
    const QStringList expected = sorted(lab::walkLocal(lab::shareDir(QStringLiteral("127.0.0.3"), QStringLiteral("tree"))));
    auto client = SmbClient::create();
    SmbFileSystem fs(client);
    constexpr int kWalks = 8;
    std::vector<QStringList> seen(kWalks);
    std::vector<IoStatus> results(kWalks);
    std::atomic<int> failed{0};
    std::atomic<int> running{kWalks};
    std::vector<std::thread> walkers;
    for (int i = 0; i < kWalks; ++i) {
        walkers.emplace_back([&, i] {
            // Three walks in a row keep every thread busy long enough to be hit.
            for (int r = 0; r < 3 && results[i].ok(); ++r) {
                seen[i].clear();
                results[i] = lab::walk(fs, kTree, &seen[i]);
            }
            if (!results[i].ok())
                ++failed;
            --running;
        });
    }
    int kills = 0;
    std::this_thread::sleep_for(100ms);
    // Every 50 ms, kills the first helper pid found. This stops once a walk has failed, all walks
    // have finished, or 20 kills have been made.
    while (failed.load() == 0 && running.load() > 0 && kills < 20) {
        const QList<qint64> pids = client->pool().helperPids();
        if (!pids.isEmpty()) {
            ::kill(static_cast<pid_t>(pids.first()), SIGKILL);
            ++kills;
        }
        std::this_thread::sleep_for(50ms);
    }
    for (auto& t : walkers)
        t.join();
    EXPECT_GE(failed.load(), 1);
    // Each kill may end at most one walk, so failures can never outnumber kills.
    EXPECT_LE(failed.load(), kills);
    for (int i = 0; i < kWalks; ++i) {
        if (results[i].ok()) {
            EXPECT_EQ(sorted(seen[i]), expected) << "walk " << i;
        } else {
            EXPECT_EQ(results[i].code(), EIO) << results[i].message().toStdString();
        }
    }
    QStringList again;
    // A new walk after the kills must succeed and be complete.
    EXPECT_TRUE(lab::walk(fs, kTree, &again).ok());
    EXPECT_EQ(sorted(again), expected);
}

}  // namespace
}  // namespace fendrake
