// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "zip/ZipMemberPath.h"

namespace fendrake {
namespace {

// Checks how safeMemberPath turns a stored member name into path components: backslash and slash
// both separate, and "." parts and repeated separators are dropped. Without folders it keeps only
// the last name. With folders it keeps every component, but gives an empty list for names that
// climb with "..", start at a root or drive, or carry a drive prefix. Names that end in "." or
// "..", empty names and names holding a NUL give nothing in either mode.
TEST(ZipMemberPath, KeepsOnlyNamesInsideTheFolder)
{
    struct Case {
        const char* name;
        QStringList flat;
        QStringList nested;
    } cases[] = {
        {"a.txt", {"a.txt"}, {"a.txt"}},
        {"dir\\sub\\a.txt", {"a.txt"}, {"dir", "sub", "a.txt"}},
        {"dir/sub/a.txt", {"a.txt"}, {"dir", "sub", "a.txt"}},
        {"dir\\sub\\", {"sub"}, {"dir", "sub"}},
        {".\\dir\\\\a.txt", {"a.txt"}, {"dir", "a.txt"}},
        {"..\\a.txt", {"a.txt"}, {}},
        {"dir\\..\\..\\a.txt", {"a.txt"}, {}},
        {"\\abs\\a.txt", {"a.txt"}, {}},
        {"/abs/a.txt", {"a.txt"}, {}},
        {"C:\\a.txt", {"a.txt"}, {}},
        {"C:a.txt", {"C:a.txt"}, {}},
        {"", {}, {}},
        {"\\", {}, {}},
        {".", {}, {}},
        {"..", {}, {}},
        {"dir\\.", {}, {}},
        {"dir\\..", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeMemberPath(QString::fromLatin1(c.name), false), c.flat);
        EXPECT_EQ(safeMemberPath(QString::fromLatin1(c.name), true), c.nested);
    }
    EXPECT_TRUE(safeMemberPath(QString("a") + QChar(0) + "b", false).isEmpty());
}

}  // namespace
}  // namespace fendrake
