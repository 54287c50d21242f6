// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/UncPath.h"

namespace fendrake {
namespace {

// Table tests for UncPath. Each UrlCase gives UNC text, the smb URL it must convert to (nullptr
// when parse must refuse it), and the normalised UNC it prints back. ConvertsBothWays parses the
// text, converts it to a URL, converts back with fromSmbUrl, and compares the UNC forms. The other
// tests check host, share, components, parent and child navigation, and refusals when decoding
// URLs.
struct UrlCase {
    const char* unc;
    const char* url;  // nullptr: the UNC text is refused
    const char* normalUnc;
};

class UncToUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UncToUrl, ConvertsBothWays)
{
    const UrlCase& c = GetParam();
    const std::optional<UncPath> path = UncPath::parse(QString::fromUtf8(c.unc));
    if (!c.url) {
        EXPECT_FALSE(path.has_value()) << c.unc;
        return;
    }
    ASSERT_TRUE(path.has_value()) << c.unc;
    EXPECT_EQ(path->toSmbUrl().toStdString(), c.url);
    EXPECT_EQ(path->toUnc().toStdString(), c.normalUnc);
    // The URL must parse back to the same normalised UNC, so encoding and decoding are inverse for
    // every accepted case.
    const std::optional<UncPath> back = UncPath::fromSmbUrl(c.url);
    ASSERT_TRUE(back.has_value()) << c.url;
    EXPECT_EQ(back->toUnc(), path->toUnc());
}

// Trailing and doubled separators normalise away, forward slashes are accepted, and %, $, reserved
// characters and UTF-8 bytes are percent-encoded while ~-._ stay as they are. Dot components,
// empty hosts or shares, drive and local paths, and hosts with @, a port or a space are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, UncToUrl,
    ::testing::Values(
        UrlCase{"\\\\HOST", "smb://HOST", "\\\\HOST"},
        UrlCase{"\\\\HOST\\", "smb://HOST", "\\\\HOST"},
        UrlCase{"\\\\127.0.0.2\\public", "smb://127.0.0.2/public", "\\\\127.0.0.2\\public"},
        UrlCase{"\\\\h\\share\\dir\\name.txt", "smb://h/share/dir/name.txt", "\\\\h\\share\\dir\\name.txt"},
        UrlCase{"//h/share/dir/", "smb://h/share/dir", "\\\\h\\share\\dir"},
        UrlCase{"\\\\h\\share\\\\dir", "smb://h/share/dir", "\\\\h\\share\\dir"},
        UrlCase{"\\\\h\\data$\\a", "smb://h/data%24/a", "\\\\h\\data$\\a"},
        UrlCase{"\\\\h\\s\\100% done %41.txt", "smb://h/s/100%25%20done%20%2541.txt",
                "\\\\h\\s\\100% done %41.txt"},
        UrlCase{"\\\\h\\s\\a#b?c;d@e+f&g=h", "smb://h/s/a%23b%3Fc%3Bd%40e%2Bf%26g%3Dh", "\\\\h\\s\\a#b?c;d@e+f&g=h"},
        UrlCase{"\\\\h\\s\\Grüße ß", "smb://h/s/Gr%C3%BC%C3%9Fe%20%C3%9F", "\\\\h\\s\\Grüße ß"},
        UrlCase{"\\\\h\\s\\日本", "smb://h/s/%E6%97%A5%E6%9C%AC", "\\\\h\\s\\日本"},
        UrlCase{"\\\\h\\s\\~-._", "smb://h/s/~-._", "\\\\h\\s\\~-._"},
        UrlCase{"\\\\h\\s\\..", nullptr, nullptr},
        UrlCase{"\\\\h\\s\\a\\.\\b", nullptr, nullptr},
        UrlCase{"\\\\h\\..", nullptr, nullptr},
        UrlCase{"\\\\", nullptr, nullptr},
        UrlCase{"\\\\\\share", nullptr, nullptr},
        UrlCase{"\\share\\x", nullptr, nullptr},
        UrlCase{"C:\\x", nullptr, nullptr},
        UrlCase{"/local/path", nullptr, nullptr},
        UrlCase{"\\\\us@er\\s", nullptr, nullptr},
        UrlCase{"\\\\host:139\\s", nullptr, nullptr},
        UrlCase{"\\\\ho st\\s", nullptr, nullptr}));

TEST(UncPath, PartsParentAndChild)
{
    const auto p = UncPath::parse(QStringLiteral("\\\\H\\share\\a\\b.txt"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->host(), QStringLiteral("H"));
    EXPECT_EQ(p->share(), QStringLiteral("share"));
    EXPECT_EQ(p->components(), QStringList({QStringLiteral("a"), QStringLiteral("b.txt")}));
    EXPECT_EQ(p->name(), QStringLiteral("b.txt"));
    // Each parent drops one component, from the file up to the share root and then the host.
    EXPECT_EQ(p->parent()->toUnc(), QStringLiteral("\\\\H\\share\\a"));
    EXPECT_EQ(p->parent()->parent()->toUnc(), QStringLiteral("\\\\H\\share"));
    EXPECT_TRUE(p->parent()->parent()->isShareRoot());
    EXPECT_TRUE(p->parent()->parent()->parent()->isHost());
    // A host has no parent, so the chain ends after four steps.
    EXPECT_FALSE(p->parent()->parent()->parent()->parent());
    EXPECT_EQ(UncPath::parse(QStringLiteral("\\\\H"))->child(QStringLiteral("C$"))->toUnc(), QStringLiteral("\\\\H\\C$"));
    // child() refuses empty names, dot names and names that contain either separator.
    for (const char* bad : {"", ".", "..", "a\\b", "a/b"})
        EXPECT_FALSE(p->child(QString::fromUtf8(bad))) << bad;
}

TEST(UncPath, DecodingRefusesBrokenEscapesAndNonUtf8)
{
    // Refused inputs include incomplete or non-hex escapes, escapes that do not form UTF-8, a
    // scheme other than smb, an empty host, and an escaped dot-dot, which is checked after
    // decoding.
    for (const char* bad : {"smb://h/s/%", "smb://h/s/%4", "smb://h/s/%zz", "smb://h/s/%FF%FE", "http://h/s", "smb://",
                            "smb://h/s/%2E%2E"})
        EXPECT_FALSE(UncPath::fromSmbUrl(bad)) << bad;
    // Lowercase hex digits are accepted, and an escaped slash decodes to a plain slash.
    EXPECT_EQ(UncPath::percentDecode("a%2fb").value(), QStringLiteral("a/b"));
}

}  // namespace
}  // namespace fendrake
