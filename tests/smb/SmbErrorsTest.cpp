// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/SmbErrors.h"

namespace fendrake {
namespace {

// The errno passed in, the code the status must carry, and the reason expected after the target.
struct ErrorCase {
    int code;
    int expectedCode;
    const char* expectedText;
};

class SmbErrorMapping : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SmbErrorMapping, KeepsTheCodeAndNamesTargetAndReason)
{
    const ErrorCase& c = GetParam();
    // The target path comes first in the message, followed by ": " and the reason.
    const IoStatus status = smbStatus(c.code, QStringLiteral("\\\\H\\s\\f.txt"));
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code(), c.expectedCode);
    EXPECT_EQ(status.message().toStdString(), std::string("\\\\H\\s\\f.txt: ") + c.expectedText);
}

// Known errno values keep their code and get a fixed reason. 0 names no error, so it becomes EIO.
INSTANTIATE_TEST_SUITE_P(
    Table, SmbErrorMapping,
    ::testing::Values(
        ErrorCase{EACCES, EACCES, "access denied (wrong user name or password, or no permission)"},
        ErrorCase{EPERM, EPERM, "access denied (wrong user name or password, or no permission)"},
        ErrorCase{ENOENT, ENOENT, "not found"},
        ErrorCase{ECONNREFUSED, ECONNREFUSED, "connection refused (no SMB server on port 445)"},
        ErrorCase{ETIMEDOUT, ETIMEDOUT, "timed out (the host does not answer)"},
        ErrorCase{EHOSTUNREACH, EHOSTUNREACH, "host unreachable"},
        ErrorCase{ENOTEMPTY, ENOTEMPTY, "folder not empty"},
        ErrorCase{ECANCELED, ECANCELED, "stopped"},
        ErrorCase{0, EIO, "input/output error on the SMB connection"}));

TEST(SmbErrorMapping, DetailReplacesTheReasonAndAnEmptyTargetIsLeftOut)
{
    // A detail text replaces the table's reason, and an empty target leaves out both the target
    // and the ": ". A code outside the table still gets a non-empty reason.
    EXPECT_EQ(smbStatus(EIO, QStringLiteral("\\\\H"), QStringLiteral("helper ended")).message(),
              QStringLiteral("\\\\H: helper ended"));
    EXPECT_EQ(smbStatus(ECANCELED, QString()).message(), QStringLiteral("stopped"));
    EXPECT_FALSE(smbReason(12345).isEmpty());
}

}  // namespace
}  // namespace fendrake
