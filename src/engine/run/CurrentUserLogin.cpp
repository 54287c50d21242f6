// SPDX-License-Identifier: MIT
#include "engine/run/CurrentUserLogin.h"

#include <QFileInfo>
#include <QHostAddress>
#include <unistd.h>

namespace fendrake {

TicketCacheFacts TicketCacheFacts::current() {
    TicketCacheFacts facts;
    facts.ccacheName = qEnvironmentVariable("KRB5CCNAME");
    facts.uid = ::getuid();
    // Counts only regular files; a missing path or a folder gives -1.
    facts.fileSize = [](const QString& path) -> qint64 {
        const QFileInfo info(path);
        return info.exists() && info.isFile() ? info.size() : -1;
    };
    return facts;
}

bool HasTicketCache(const TicketCacheFacts& facts) {
    // An empty path or an empty file never counts.
    auto fileHoldsTicket = [&](const QString& path) { return !path.isEmpty() && facts.fileSize(path) > 0; };
    const QString& name = facts.ccacheName;
    // Example: for uid 1000 this checks /tmp/krb5cc_1000.
    if (name.isEmpty()) return fileHoldsTicket(QStringLiteral("/tmp/krb5cc_%1").arg(facts.uid));
    if (name.startsWith(QLatin1Char('/'))) return fileHoldsTicket(name);
    // With no colon, or a colon first, the whole name is treated as a file path.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon <= 0) return fileHoldsTicket(name);  // a relative path is still a file name
    const QString type = name.left(colon);
    // "FILE:/tmp/cc" checks /tmp/cc. The type match ignores case.
    if (type.compare(QLatin1String("FILE"), Qt::CaseInsensitive) == 0) return fileHoldsTicket(name.mid(colon + 1));
    if (type.compare(QLatin1String("MEMORY"), Qt::CaseInsensitive) == 0) return false;
    // Any other named type counts without a look, for example "KEYRING:persistent:1000".
    return true;
}

CurrentUserLogin ChooseCurrentUserLogin(const QString& host, bool ticketCache) {
    if (!ticketCache) return CurrentUserLogin::Anonymous;
    QString name = host;
    while (name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
    if (name.isEmpty() || name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return CurrentUserLogin::Anonymous;
    // A parsable IPv4 or IPv6 literal is an address, not a name, so it stays anonymous.
    if (!QHostAddress(name).isNull()) return CurrentUserLogin::Anonymous;
    return CurrentUserLogin::Kerberos;
}

}  // namespace fendrake
