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

}  // namespace
}  // namespace fendrake
