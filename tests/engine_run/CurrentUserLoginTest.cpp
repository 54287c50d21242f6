// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QHash>

#include "engine/run/CurrentUserLogin.h"
#include "engine/run/SmbSearchNetwork.h"

namespace fendrake {
namespace {

// One row of the ticket-cache table: the cache name as given (empty when none is set), the files
// the fake size lookup knows, and whether a usable cache is expected.
struct CacheCase {
    const char* what;
    const char* ccacheName;
    QHash<QString, qint64> files;  // path -> size
    bool expected;
};

// The default cache path uses the same uid 1234 as facts.uid. A named FILE: or plain-path cache is
// judged on its own, so a present default file does not save a missing named one. A zero-size file
// counts as no cache, and the FILE: prefix is matched in any case. KEYRING:, KCM: and DIR: count
// without any file, while MEMORY: does not even when the default file exists.
TEST(CurrentUserLogin, TicketCacheDecisionTable) {
    const QString defaultCache = QStringLiteral("/tmp/krb5cc_1234");
    const QString cache = QStringLiteral("/run/user/1234/krb5cc");
    const CacheCase cases[] = {
        {"nothing set, no default file", "", {}, false},
        {"nothing set, default file", "", {{defaultCache, 1400}}, true},
        {"nothing set, empty default file", "", {{defaultCache, 0}}, false},
        {"FILE: existing", "FILE:/run/user/1234/krb5cc", {{cache, 900}}, true},
        {"FILE: missing, default present", "FILE:/run/user/1234/krb5cc", {{defaultCache, 1400}}, false},
        {"FILE: empty", "FILE:/run/user/1234/krb5cc", {{cache, 0}}, false},
        {"file: in lower case", "file:/run/user/1234/krb5cc", {{cache, 900}}, true},
        {"plain path existing", "/run/user/1234/krb5cc", {{cache, 900}}, true},
        {"plain path missing", "/run/user/1234/krb5cc", {}, false},
        {"FILE: without a path", "FILE:", {}, false},
        {"KEYRING:", "KEYRING:persistent:1234", {}, true},
        {"KCM:", "KCM:", {}, true},
        {"DIR:", "DIR:/run/user/1234/krb5cc.d", {}, true},
        {"MEMORY: of another process", "MEMORY:x", {{defaultCache, 1400}}, false},
    };
    for (const CacheCase& c : cases) {
        TicketCacheFacts facts;
        facts.ccacheName = QString::fromUtf8(c.ccacheName);
        facts.uid = 1234;
        // A path missing from the row's map reports -1, so the check never touches the real
        // filesystem; -1 means absent and 0 means an empty file.
        facts.fileSize = [&c](const QString& path) { return c.files.value(path, -1); };
        EXPECT_EQ(HasTicketCache(facts), c.expected) << c.what;
    }
}

// Kerberos is chosen only when a ticket cache exists and the host is given by name, with or
// without leading backslashes. Dotted addresses, localhost and an empty name fall back to
// anonymous even with a cache.
TEST(CurrentUserLogin, TicketOnlyForHostsNamedByName) {
    const struct {
        const char* host;
        bool ticketCache;
        CurrentUserLogin expected;
    } cases[] = {
        {"FILESRV", true, CurrentUserLogin::Kerberos},
        {"\\\\filesrv.corp.example", true, CurrentUserLogin::Kerberos},
        {"FILESRV", false, CurrentUserLogin::Anonymous},
        {"192.168.1.20", true, CurrentUserLogin::Anonymous},
        {"\\\\10.0.0.1", true, CurrentUserLogin::Anonymous},
        {"localhost", true, CurrentUserLogin::Anonymous},
        {"", true, CurrentUserLogin::Anonymous},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseCurrentUserLogin(QString::fromUtf8(c.host), c.ticketCache), c.expected) << c.host;
}

// A stored login is split at the backslash into domain and user and used with its password, with
// kerberos off even though a ticket exists. Without a stored login, kerberos follows the ticket
// flag; with no ticket either, the credentials are anonymous with an empty user.
TEST(CurrentUserLogin, StoredAccountsWinOverTheTicket) {
    const HostLogin stored{QStringLiteral("CORP\\bob"), QStringLiteral("pw")};
    const SmbCredentials account = SmbSearchNetwork::ToSmbCredentials(QStringLiteral("FILESRV"), stored, true);
    EXPECT_FALSE(account.kerberos);
    EXPECT_EQ(account.user, QStringLiteral("bob"));
    EXPECT_EQ(account.domain, QStringLiteral("CORP"));
    EXPECT_EQ(account.password, QStringLiteral("pw"));

    EXPECT_TRUE(SmbSearchNetwork::ToSmbCredentials(QStringLiteral("FILESRV"), HostLogin{}, true).kerberos);
    const SmbCredentials anonymous = SmbSearchNetwork::ToSmbCredentials(QStringLiteral("FILESRV"), HostLogin{}, false);
    EXPECT_FALSE(anonymous.kerberos);
    EXPECT_TRUE(anonymous.user.isEmpty());
}

}  // namespace
}  // namespace fendrake
