// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

namespace fendrake {

// How a host without a stored account is logged in to: with the user's Kerberos ticket when
// there is one, else anonymously.
enum class CurrentUserLogin { Anonymous, Kerberos };

// What the machine says about the user's Kerberos ticket cache. A seam: tests set every field.
struct TicketCacheFacts {
    QString ccacheName;  // $KRB5CCNAME; empty when unset
    uint uid = 0;        // the real user id, for the default cache /tmp/krb5cc_<uid>
    // The size of a file, or -1 when it does not exist or is not a regular file.
    std::function<qint64(const QString& path)> fileSize;

    // The facts of the running process.
    static TicketCacheFacts current();
};

// Whether the user has a ticket cache worth trying. A FILE: or plain-path cache counts when
// the file exists and is not empty (an empty file holds no ticket); KEYRING:, KCM:, DIR: and
// other library-managed caches count when named, since only the Kerberos library can look
// into them; a MEMORY: cache belongs to another process and never counts. Without
// $KRB5CCNAME the default file cache of the user decides.
bool HasTicketCache(const TicketCacheFacts& facts);

// The login for host. A ticket is only usable for a host named by its name: libsmbclient does
// not try Kerberos for an IP address or "localhost" and, with its fall-back off, would refuse
// the session, so such hosts are logged in to anonymously as before.
CurrentUserLogin ChooseCurrentUserLogin(const QString& host, bool ticketCache);

}  // namespace fendrake
