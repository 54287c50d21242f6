// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "shell/ScheduledRunLock.h"

namespace fendrake {
namespace {

TEST(ScheduledRunLockTest, PathSitsBesideTheSettingsFile) {
    EXPECT_EQ(ScheduledRunLock::PathFor(QStringLiteral("/home/u/.config/Veltrask/Fendrake.ini")),
              QStringLiteral("/home/u/.config/Veltrask/Fendrake.scheduled.lock"));
    EXPECT_EQ(ScheduledRunLock::PathFor(QStringLiteral("/tmp/x/my.settings.ini")),
              QStringLiteral("/tmp/x/my.settings.scheduled.lock"));
}

TEST(ScheduledRunLockTest, OneHolderUntilTheRunIsOverAndTheWindowHasPassed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/Fendrake.scheduled.lock"));  // folder made on demand
    ScheduledRunLock first(path), second(path);
    ASSERT_TRUE(first.acquire(1000));
    EXPECT_TRUE(first.acquire(1001));  // already held by this scheduler
    EXPECT_FALSE(second.acquire(1001));

    const struct {
        qint64 now;
        bool busy;
        bool stillHeld;
    } steps[] = {
        {1005, false, true},                                     // run over, window not yet passed
        {1000 + ScheduledRunLock::kHoldSeconds, true, true},     // window passed, run still going
        {1000 + ScheduledRunLock::kHoldSeconds - 1, false, true},
        {1000 + ScheduledRunLock::kHoldSeconds, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now);
        first.releaseWhenDone(step.now, step.busy);
        EXPECT_EQ(first.held(), step.stillHeld);
        EXPECT_EQ(second.acquire(step.now), !step.stillHeld);
    }
    second.release();
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(first.acquire(2000));
}

// Another process: the lock refuses while it holds the file and is taken over once that
// process has died without giving it back.
TEST(ScheduledRunLockTest, AnotherProcessHoldsItUntilItDies) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Fendrake.scheduled.lock"));
    int ready[2], quit[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(quit), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ScheduledRunLock held(path);
        const char ok = held.acquire(1) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(quit[0], &c, 1);
        ::_exit(0);  // dies holding the lock: no destructor runs
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    ScheduledRunLock mine(path);
    EXPECT_FALSE(mine.acquire(1));
    (void)!::write(quit[1], "q", 1);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.acquire(2));
    for (int fd : {ready[0], ready[1], quit[0], quit[1]}) ::close(fd);
}

}  // namespace
}  // namespace fendrake
