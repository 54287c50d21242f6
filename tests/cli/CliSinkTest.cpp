// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include <vector>

#include "cli/CliSink.h"
#include "results/ResultRecord.h"

namespace fendrake {
namespace {

// poll with a zero timeout returns at once: true when the descriptor has data, so the wake signal
// is tested without blocking.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST(CliSinkTest, DeliversEveryMessageInOrderWithItsPayload) {
    CliSink sink;
    EXPECT_FALSE(Readable(sink.wakeFd()));
    ResultRecord record;
    // The record goes in by pointer, and the same address must come back.
    sink.postResultFound(3, &record);
    sink.postSearchingIn(4, std::make_unique<QString>(QStringLiteral("\\\\H\\s\\dir")));
    sink.postLogEntry(std::make_unique<LogEntry>(2, QStringLiteral("line"), 6, 0));
    // A null status is accepted and still queued.
    sink.postSearchStatus(nullptr);
    sink.postStopSearch();
    EXPECT_TRUE(Readable(sink.wakeFd()));

    const auto messages = sink.take();
    // take also clears the wake signal, not only the queue.
    EXPECT_FALSE(Readable(sink.wakeFd()));
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].number, WM_RESULT_FOUND);
    EXPECT_EQ(messages[0].slot, 3);
    EXPECT_EQ(messages[0].record, &record);
    EXPECT_EQ(messages[1].number, WM_LOG_SEARCHING_IN);
    EXPECT_EQ(messages[1].text, QStringLiteral("\\\\H\\s\\dir"));
    EXPECT_EQ(messages[2].number, WM_LOG_ENTRY);
    EXPECT_EQ(messages[2].entry.text, QStringLiteral("line"));
    EXPECT_EQ(messages[2].entry.level, 2);
    EXPECT_EQ(messages[3].number, WM_SEARCH_STATUS);
    // The stop request is delivered as WM_COMMAND.
    EXPECT_EQ(messages[4].number, WM_COMMAND);
    EXPECT_TRUE(sink.take().empty());
}

TEST(CliSinkTest, LosesNothingFromConcurrentPosters) {
    CliSink sink;
    // 8 threads × 2000 = 16000 entries. Each text is t*kEach+i, so value/kEach gives the thread
    // and value%kEach the index.
    constexpr int kThreads = 8, kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < kEach; ++i)
                sink.postLogEntry(std::make_unique<LogEntry>(0, QString::number(t * kEach + i), 0, 0));
        });
    std::size_t received = 0;
    std::vector<int> lastOf(kThreads, -1);
    bool ordered = true;
    while (received < std::size_t(kThreads * kEach)) {
        pollfd p{sink.wakeFd(), POLLIN, 0};
        // Waits up to 5 seconds; a timeout means a post left the reader unwoken.
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << "wake-up lost after " << received;
        for (const auto& m : sink.take()) {
            const int value = m.entry.text.toInt();
            // Only order within a thread is checked. Value 4003 is thread 2, index 3, and must
            // exceed the last index seen for thread 2; threads may interleave freely.
            ordered = ordered && value % kEach > lastOf[value / kEach];
            lastOf[value / kEach] = value % kEach;
            ++received;
        }
    }
    // Joined only after every entry was received, so the loop above also proves nothing is held
    // back until the posters finish.
    for (auto& t : threads) t.join();
    EXPECT_EQ(received, std::size_t(kThreads * kEach));
    EXPECT_TRUE(ordered) << "one thread's messages arrived out of order";
}

}  // namespace
}  // namespace fendrake
