// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engine/WildcardMask.h"

namespace fendrake {
namespace {

// One table row: a mask, a name, and whether that mask must accept that name.
struct MaskCase {
    const char* mask;
    const char* name;
    bool matches;
};

// The rows cover a "*.*" mask that accepts names without a dot, case folding including non-ASCII
// letters, "?" as one user-visible character even when it takes two UTF-16 units, and a mask of
// many stars against a long run of 'a' that must fail.
TEST(WildcardMaskTest, FollowsTheListingRules) {
    const MaskCase cases[] = {
        {"*.*", "report", true},
        {"*.*", "a.b.c", true},
        {"*", "", true},
        {"*.txt", "NOTES.TXT", true},
        {"*.TXT", "notes.txt", true},
        {"*.txt", "notes.txt.bak", false},
        {"report.*", "report", true},
        {"report.*", "report.txt", true},
        {"report.*", "reports", false},
        {"*budget*.*", "budget", true},
        {"*budget*.*", "my budget 2024.xls", true},
        {"b?", "b1", true},
        {"b?", "b", false},
        {"b?", "b12", false},
        {"?.zip", "a.ZIP", true},
        {"*report*", "Reports", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"[x].txt", "[x].txt", true},
        {"ÄRGER*", "ärger.txt", true},
        // "?" is one character as the user sees it, also outside the 16-bit range.
        {"?x?.txt", "😀x😀.txt", true},
        {"??x??.txt", "😀x😀.txt", false},
        {"?", "😀", true},
        {"??", "😀", false},
        {"*?", "😀", true},
        {"*??", "😀", false},
        {"?*?", "😀", false},
        {"*???", "a😀", false},
        {"*??", "a😀", true},
        {"a?c", "a𝔘c", true},
        {"*x", "😀x", true},
        {"😀*", "😀abc", true},
    };
    for (const MaskCase& c : cases) {
        // Both sides come from UTF-8, so the emoji rows reach the mask as surrogate pairs inside
        // QString.
        EXPECT_EQ(WildcardMask(QString::fromUtf8(c.mask)).matches(QString::fromUtf8(c.name)), c.matches)
            << c.mask << " vs " << c.name;
    }
}

}  // namespace
}  // namespace fendrake
