// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engine/run/ErrorText.h"
#include "engine/run/ShareRules.h"

#include <cerrno>

namespace fendrake {
namespace {

// Each row hands ClassifyShare a name, a type word and whether that type came from the server's
// own list. The kept column says whether an entry comes back at all, and hidden and special are
// checked only for kept rows. IPC, print queue and device shares are dropped whatever other bits
// they carry.
TEST(ClassifyShare, KeptTypesAndFlags) {
    struct Case {
        const char* name;
        quint32 type;
        bool fromServer;
        bool kept;
        bool hidden;
        bool special;
    };
    // A trailing "$" makes a share hidden in every row. Special comes from the special bit when
    // the server's list is known, so "C$" typed as plain disk there is not special. Without it,
    // single-letter names and "admin$" in any case count as special, while "CD$", "1$" and "data$"
    // do not.
    const Case cases[] = {
        // The server's own list: the special bit decides.
        {"C$", kShareTypeSpecial, true, true, true, true},
        {"ADMIN$", kShareTypeSpecial, true, true, true, true},
        {"data", kShareTypeDisk, true, true, false, false},
        {"data$", kShareTypeDisk, true, true, true, false},
        {"C$", kShareTypeDisk, true, true, true, false},  // the server says ordinary
        {"IPC$", kShareTypeIpc | kShareTypeSpecial, true, false, false, false},
        {"IPC$", kShareTypeIpc, false, false, false, false},
        {"printer1", kShareTypePrintQueue, false, false, false, false},
        {"com1", kShareTypeDevice, true, false, false, false},
        // Only "disk share" known: the administrative names count as special.
        {"C$", kShareTypeDisk, false, true, true, true},
        {"z$", kShareTypeDisk, false, true, true, true},
        {"admin$", kShareTypeDisk, false, true, true, true},
        {"data$", kShareTypeDisk, false, true, true, false},
        {"CD$", kShareTypeDisk, false, true, true, false},
        {"1$", kShareTypeDisk, false, true, true, false},
        {"public", kShareTypeDisk, false, true, false, false},
    };
    for (const Case& c : cases) {
        const auto entry = ClassifyShare({QString::fromLatin1(c.name), c.type, c.fromServer});
        ASSERT_EQ(entry.has_value(), c.kept) << c.name;
        // A dropped share has no entry to compare, so the name and flag checks apply only to kept
        // rows.
        if (!entry) continue;
        EXPECT_EQ(entry->name, QString::fromLatin1(c.name));
        EXPECT_EQ(entry->hidden, c.hidden) << c.name;
        EXPECT_EQ(entry->special, c.special) << c.name;
    }
}

// The rows show that a plain share is always searched, a hidden one needs SearchHidden, and an
// administrative one needs both SearchHidden and SearchAdmin.
TEST(ShareSearched, HiddenAndAdministrativeSettings) {
    const ShareEntry plain{QStringLiteral("data"), false, false};
    const ShareEntry hidden{QStringLiteral("data$"), true, false};
    const ShareEntry admin{QStringLiteral("C$"), true, true};
    struct Case {
        bool searchHidden, searchAdmin;
        bool plain, hidden, admin;
    };
    const Case cases[] = {
        {false, false, true, false, false},
        {true, false, true, true, false},
        {true, true, true, true, true},
        {false, true, true, false, false},  // SearchAdmin alone opens nothing
    };
    for (const Case& c : cases) {
        PerformanceSettings performance;
        performance.SearchHidden = c.searchHidden;
        performance.SearchAdmin = c.searchAdmin;
        EXPECT_EQ(ShareSearched(plain, performance), c.plain);
        EXPECT_EQ(ShareSearched(hidden, performance), c.hidden);
        EXPECT_EQ(ShareSearched(admin, performance), c.admin);
    }
}

TEST(FindCredentials, StoredThenDefaultThenNone) {
    AccountSettings accounts;
    accounts.Entries = {{QStringLiteral("pc12"), QStringLiteral("first"), QStringLiteral("pw1")},
                        {QStringLiteral("PC12"), QStringLiteral("second"), QStringLiteral("pw2")},
                        {QStringLiteral("192.168.1.7"), QStringLiteral("ip"), QString()}};

    // Two entries match "PC12" ignoring case; the one earlier in the list wins.
    auto stored = FindCredentials(QStringLiteral("PC12"), accounts);  // case-insensitive, first one
    EXPECT_TRUE(stored.found);
    EXPECT_EQ(stored.account, QStringLiteral("first"));
    EXPECT_EQ(stored.password, QStringLiteral("pw1"));

    auto byAddress = FindCredentials(QStringLiteral("192.168.1.7"), accounts);
    EXPECT_TRUE(byAddress.found);
    EXPECT_EQ(byAddress.account, QStringLiteral("ip"));
    // A stored entry with an empty password still counts as found, with the password left empty.
    EXPECT_TRUE(byAddress.password.isEmpty());

    EXPECT_FALSE(FindCredentials(QStringLiteral("pc13"), accounts).found);  // "Use my current"

    accounts.UseDefault = true;
    // UseDefault alone is not enough: with DefAccount still empty, nothing is found.
    EXPECT_FALSE(FindCredentials(QStringLiteral("pc13"), accounts).found);  // no default account
    accounts.DefAccount = QStringLiteral("def");
    accounts.DefPassword = QStringLiteral("dpw");
    auto fallback = FindCredentials(QStringLiteral("pc13"), accounts);
    EXPECT_TRUE(fallback.found);
    EXPECT_EQ(fallback.account, QStringLiteral("def"));
    EXPECT_EQ(fallback.password, QStringLiteral("dpw"));
    // A stored entry for the host still wins over the default account once one is set.
    EXPECT_EQ(FindCredentials(QStringLiteral("pc12"), accounts).account, QStringLiteral("first"));
}

TEST(ErrorText, KnownCodesAndFallback) {
    // For these errno values the text must be a real message: not the "Error " fallback and with
    // no white space around it.
    for (int code : {EACCES, ECONNREFUSED, ETIMEDOUT, EHOSTUNREACH, ENOENT, ECONNRESET}) {
        const QString text = ErrorText(quint32(code));
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.startsWith(QStringLiteral("Error ")));
        EXPECT_EQ(text, text.trimmed());
    }
    EXPECT_EQ(ErrorText(987654), QStringLiteral("Error 987654"));
    // The fallback prints the code as a signed 32-bit number, so 0xFFFFFFFF shows as -1 while
    // 987654 stays as it is.
    EXPECT_EQ(ErrorText(0xFFFFFFFFu), QStringLiteral("Error -1"));
}

}  // namespace
}  // namespace fendrake
