// SPDX-License-Identifier: MIT
#include "results/ResultRecordList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace fendrake {
namespace {

// Builds a record with only its name set; the list takes ownership through the unique_ptr.
std::unique_ptr<ResultRecord> Named(const QString& name)
{
    auto r = std::make_unique<ResultRecord>();
    r->name = name;
    return r;
}

TEST(ResultRecordListTest, KeepsFoundOrderAndCounts)
{
    ResultRecordList list;
    quint64 after = 0;
    // append hands back the address of the stored record and writes the count after the append to
    // the out parameter, so 1 after the first record.
    const ResultRecord* first = list.append(Named("b"), &after);
    EXPECT_EQ(after, 1u);
    list.append(Named("a"), &after);
    EXPECT_EQ(after, 2u);
    // A null record is not stored: append returns nullptr and the reported count stays 2.
    EXPECT_EQ(list.append(nullptr, &after), nullptr);
    EXPECT_EQ(after, 2u);
    EXPECT_EQ(list.count(), 2u);

    const auto records = list.snapshot();
    ASSERT_EQ(records.size(), 2u);
    // snapshot keeps append order and the same addresses append returned, so earlier pointers stay
    // valid as the list grows.
    EXPECT_EQ(records[0], first);
    EXPECT_EQ(records[0]->name, "b");
    EXPECT_EQ(records[1]->name, "a");

    // clear empties the list, and both count and snapshot reflect it.
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(list.snapshot().empty());
}

TEST(ResultRecordListTest, ConcurrentAppendsLoseNothingAndKeepPointersValid)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    ResultRecordList list;
    std::vector<std::vector<const ResultRecord*>> returned(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // The name carries the thread index and size the per-thread sequence number, so
                // the check below can tell which worker made each record and in what order.
                auto r = Named(QString::number(t));
                r->size = quint64(i);
                returned[t].push_back(list.append(std::move(r)));
            }
        });
    }
    for (auto& th : threads)
        th.join();

    EXPECT_EQ(list.count(), quint64(kThreads * kPerThread));
    const auto records = list.snapshot();
    ASSERT_EQ(records.size(), size_t(kThreads * kPerThread));
    // Each worker's records keep their own order and the addresses handed out.
    std::vector<size_t> next(kThreads, 0);
    // Records from different threads may interleave in any way, but each thread's own records must
    // appear in its append order (size 0, 1, 2, ...) and at the address it was given.
    for (const ResultRecord* r : records) {
        const int t = r->name.toInt();
        ASSERT_LT(next[t], returned[t].size());
        EXPECT_EQ(r, returned[t][next[t]]);
        EXPECT_EQ(r->size, next[t]);
        ++next[t];
    }
}

}  // namespace
}  // namespace fendrake
