// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>

#include "FakeNetwork.h"
#include "engine/run/HostGuardFileSystem.h"

namespace fendrake {
namespace {

// A file system whose calls fail with a code chosen per host, counting the calls it gets.
class FailingFileSystem : public testing::FakeNetwork {
public:
    QHash<QString, int> failure;  // host -> code
    int calls = 0;

    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>&) override {
        ++calls;
        const int code = failure.value(HostGuardFileSystem::HostOf(folder));
        return code ? IoStatus(code, folder) : IoStatus();
    }
};

TEST(HostGuardFileSystem, AGoneHostFailsAtOnceOthersGoOn) {
    EXPECT_EQ(HostGuardFileSystem::HostOf(QStringLiteral("\\\\pc12\\share\\dir")), QStringLiteral("PC12"));
    EXPECT_EQ(HostGuardFileSystem::HostOf(QStringLiteral("\\\\10.0.0.1")), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(HostGuardFileSystem::HostOf(QStringLiteral("/local/path")), QString());

    FailingFileSystem inner;
    inner.failure.insert(QStringLiteral("DEAD"), ETIMEDOUT);
    inner.failure.insert(QStringLiteral("DENIED"), EACCES);
    HostGuardFileSystem guard(inner);
    const auto none = [](const FileInfo&) { return true; };

    EXPECT_EQ(guard.list(QStringLiteral("\\\\dead\\s\\a"), none).code(), ETIMEDOUT);
    EXPECT_EQ(guard.list(QStringLiteral("\\\\Dead\\s\\b"), none).code(), ETIMEDOUT);  // not asked again
    EXPECT_EQ(inner.calls, 1);
    EXPECT_TRUE(guard.isGone(QStringLiteral("dead")));

    // A refused folder says nothing about the host.
    EXPECT_EQ(guard.list(QStringLiteral("\\\\denied\\s\\a"), none).code(), EACCES);
    EXPECT_EQ(guard.list(QStringLiteral("\\\\denied\\s\\b"), none).code(), EACCES);
    EXPECT_TRUE(guard.list(QStringLiteral("\\\\alive\\s"), none).ok());
    EXPECT_EQ(inner.calls, 4);

    guard.clear();  // a new run asks the host again
    EXPECT_EQ(guard.list(QStringLiteral("\\\\dead\\s\\a"), none).code(), ETIMEDOUT);
    EXPECT_EQ(inner.calls, 5);
}

// A file system whose listings time out for the hosts in `slowHosts`.
class TimingOutFileSystem : public FailingFileSystem {
public:
    QSet<QString> slowHosts;
    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override {
        if (slowHosts.contains(HostGuardFileSystem::HostOf(folder))) {
            ++calls;
            return IoStatus(ETIMEDOUT, folder);
        }
        return FailingFileSystem::list(folder, onEntry);
    }
    IoStatus remove(const QString& path) override {
        ++calls;
        return slowHosts.contains(HostGuardFileSystem::HostOf(path)) ? IoStatus(ETIMEDOUT, path) : IoStatus();
    }
};

// A slow host gets a second chance with the longer timeout and keeps it; a host that does not
// answer then either is given up, and the shares it cost are kept for the log.
TEST(HostGuardFileSystem, ASlowHostIsAskedAgainPatientlyAndAGivenUpOneIsNamed) {
    TimingOutFileSystem quick;
    quick.slowHosts = {QStringLiteral("SLOW"), QStringLiteral("DEAD")};
    TimingOutFileSystem patient;
    patient.slowHosts = {QStringLiteral("DEAD")};
    HostGuardFileSystem guard(quick, &patient);
    const auto none = [](const FileInfo&) { return true; };

    EXPECT_TRUE(guard.list(QStringLiteral("\\\\slow\\a"), none).ok());  // timed out, then answered
    EXPECT_TRUE(guard.isSlow(QStringLiteral("slow")));
    EXPECT_FALSE(guard.isGone(QStringLiteral("slow")));
    EXPECT_TRUE(guard.list(QStringLiteral("\\\\slow\\b\\sub"), none).ok());
    EXPECT_EQ(quick.calls, 1);  // the slow host is no longer asked with the short timeout
    EXPECT_EQ(patient.calls, 2);

    EXPECT_EQ(guard.list(QStringLiteral("\\\\Dead\\s1\\x"), none).code(), ETIMEDOUT);
    EXPECT_TRUE(guard.isGone(QStringLiteral("dead")));
    EXPECT_EQ(guard.list(QStringLiteral("\\\\dead\\s2"), none).code(), ETIMEDOUT);
    EXPECT_EQ(guard.list(QStringLiteral("\\\\dead\\s1\\y"), none).code(), ETIMEDOUT);
    EXPECT_EQ(quick.calls, 2);
    EXPECT_EQ(patient.calls, 3);
    const auto givenUp = guard.givenUp();
    ASSERT_EQ(givenUp.size(), 1);
    EXPECT_EQ(givenUp[0].host, QStringLiteral("Dead"));
    EXPECT_EQ(givenUp[0].shares, (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));

    // A change is never made twice: it may have happened before the answer was lost.
    quick.slowHosts.insert(QStringLiteral("WRITE"));
    EXPECT_EQ(guard.remove(QStringLiteral("\\\\write\\s\\f")).code(), ETIMEDOUT);
    EXPECT_EQ(patient.calls, 3);

    // A stopped run names no host.
    FailingFileSystem stopped;
    stopped.failure.insert(QStringLiteral("ANY"), ECANCELED);
    HostGuardFileSystem stoppedGuard(stopped, &patient);
    EXPECT_EQ(stoppedGuard.list(QStringLiteral("\\\\any\\s"), none).code(), ECANCELED);
    EXPECT_TRUE(stoppedGuard.givenUp().isEmpty());

    guard.clear();
    EXPECT_FALSE(guard.isSlow(QStringLiteral("slow")));
    EXPECT_TRUE(guard.givenUp().isEmpty());
}

}  // namespace
}  // namespace fendrake
