// SPDX-License-Identifier: MIT
// The SMB client's behaviour that needs no server: helper start failures and the stop switch.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/SmbClient.h"
#include "platform/SmbFileSystem.h"

namespace fendrake {
namespace {

TEST(SmbClient, MissingHelperProgramIsAClearError)
{
    // The helper path does not exist. Starting it fails with ENOENT, and the message names the
    // program, so no helper process is recorded.
    SmbClientOptions options;
    options.helperProgram = QStringLiteral("/nonexistent/fendrake-smbhelper");
    SmbFileSystem fs(SmbClient::create(options));
    const IoStatus status = fs.list(QStringLiteral("\\\\127.0.0.1\\share"), [](const FileInfo&) { return true; });
    EXPECT_EQ(status.code(), ENOENT);
    EXPECT_EQ(status.message(), QStringLiteral("/nonexistent/fendrake-smbhelper: cannot start the SMB helper program (not found)"));
    EXPECT_TRUE(fs.client().pool().helperPids().isEmpty());
}

TEST(SmbClient, StoppedClientFailsFastUntilReset)
{
    // abortAll sets the stop switch. From then on, calls through the file system or the client
    // fail with ECANCELED and the message "<path>: stopped", without starting a helper. reset
    // clears the switch.
    auto client = SmbClient::create();
    SmbFileSystem fs(client);
    client->abortAll();
    EXPECT_TRUE(client->stopped());
    FileInfo info;
    const IoStatus status = fs.stat(QStringLiteral("\\\\127.0.0.1\\share\\f.txt"), &info);
    EXPECT_EQ(status.code(), ECANCELED);
    EXPECT_EQ(status.message(), QStringLiteral("\\\\127.0.0.1\\share\\f.txt: stopped"));
    QList<SmbShareInfo> shares;
    EXPECT_EQ(client->listShares(QStringLiteral("127.0.0.1"), &shares).code(), ECANCELED);
    client->reset();
    EXPECT_FALSE(client->stopped());
}

TEST(SmbClient, PathsThatAreNotUncAreRefusedBeforeAnyHelperStarts)
{
    auto client = SmbClient::create();
    SmbFileSystem fs(client);
    // A local path, a drive path, a path with a ".." component and a host without a share are all
    // refused with EINVAL before any helper runs.
    for (const char* bad : {"/tmp/x", "C:\\x", "\\\\host\\share\\..\\x", "\\\\host"}) {
        IoStatus status;
        EXPECT_FALSE(fs.open(QString::fromUtf8(bad), OpenMode::ReadOnly, &status)) << bad;
        EXPECT_EQ(status.code(), EINVAL) << bad;
    }
    // join adds one backslash between the parts, adds none after an existing trailing one, and
    // keeps spaces in the name.
    EXPECT_EQ(fs.join(QStringLiteral("\\\\h\\s"), QStringLiteral("a b")), QStringLiteral("\\\\h\\s\\a b"));
    EXPECT_EQ(fs.join(QStringLiteral("\\\\h\\s\\"), QStringLiteral("x")), QStringLiteral("\\\\h\\s\\x"));
    EXPECT_TRUE(client->pool().helperPids().isEmpty());
}

}  // namespace
}  // namespace fendrake
