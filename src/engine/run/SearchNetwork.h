// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "engine/WalkReadAhead.h"
#include "engine/run/HostChecker.h"
#include "engine/run/HostGuardFileSystem.h"
#include "engine/run/ShareRules.h"
#include "platform/FileSystem.h"

namespace fendrake {

// Credentials for one host as the probe chose them; an empty account means the program's
// own identity ("Use my current").
struct HostLogin {
    QString account;  // "user" or "DOMAIN\user"
    QString password;
};

// What a search run needs of the network file system: a session check, the share list and the
// file system the workers walk. Error codes are errno values (see ErrorText).
// Thread safety: implementations are safe for concurrent use.
class SearchNetwork {
public:
    virtual ~SearchNetwork() = default;

    // The file system of "\\host\share\..." paths that the workers walk.
    virtual FileSystem& fileSystem() = 0;
    // Opens (or checks) a session with the host: 0, or the error code. address is the host's
    // IPv4 address (host order) and port what the online check learnt about port 445.
    virtual int connectHost(const QString& host, quint32 address, SmbPortState port, const HostLogin& login) = 0;
    // The host's shares in the server's order: 0, or the error code.
    virtual int listShares(const QString& host, quint32 address, SmbPortState port, const HostLogin& login,
                           QList<RemoteShare>* out) = 0;
    // The login the workers' file system uses for each host (called on any thread).
    virtual void setLogins(std::function<HostLogin(const QString& host)> loginFor) = 0;
    // Ends every call in flight at once; later calls fail until reset().
    virtual void abortAll() = 0;
    virtual void reset() = 0;
    // Closes the idle connections of a run that has ended.
    virtual void closeConnections() = 0;
    // The budget the workers read ahead within; null: they do not read ahead (a file system
    // whose requests do not wait on a network gains nothing from it).
    virtual ReadAheadBudget* readAheadBudget() { return nullptr; }
    // The hosts the workers' file system gave up on since reset(), with the shares left
    // unsearched (or cut short) because of it.
    virtual QList<HostGuardFileSystem::GivenUp> hostsGivenUp() const { return {}; }
};

}  // namespace fendrake
