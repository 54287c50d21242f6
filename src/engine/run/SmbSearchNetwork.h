// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/run/HostGuardFileSystem.h"
#include "engine/run/SearchNetwork.h"
#include "platform/SmbClient.h"
#include "platform/SmbFileSystem.h"

namespace fendrake {

// The SearchNetwork of the program: SMB through the helper processes of an SmbClient of its
// own, so that aborting one engine's run never touches another's connections.
//
// Before libsmbclient is asked to connect, port 445 of the host is tried with a short
// timeout (libsmbclient's own connect waits a fixed 5 s for a silent host), and the answers
// of libsmbclient are bounded by smbTimeoutMs. The workers' file system forgets nothing of a
// run but remembers hosts that stopped answering (HostGuardFileSystem).
// An empty account logs in anonymously.
// Thread safety: safe for concurrent use.
class SmbSearchNetwork : public SearchNetwork {
public:
    struct Options {
        int portTimeoutMs = 1500;
        int smbTimeoutMs = 5000;
        int callTimeoutMs = 30000;
        QString helperProgram;  // empty: SmbClient's default search
    };

    SmbSearchNetwork();
    explicit SmbSearchNetwork(const Options& options);

    FileSystem& fileSystem() override { return guard_; }
    int connectHost(const QString& host, quint32 address, SmbPortState port, const HostLogin& login) override;
    int listShares(const QString& host, quint32 address, SmbPortState port, const HostLogin& login,
                   QList<RemoteShare>* out) override;
    void setLogins(std::function<HostLogin(const QString& host)> loginFor) override;
    void abortAll() override;
    void reset() override;
    void closeConnections() override;

    SmbClient& client() { return *client_; }

    // Credentials of the SMB layer for a login: "DOMAIN\user" is split at the backslash.
    static SmbCredentials ToSmbCredentials(const HostLogin& login);
    // Tries a TCP connection to port 445: Open, Refused, Unreachable, or Unknown when nothing
    // answered within timeoutMs.
    static SmbPortState TryPort(quint32 address, int timeoutMs);

private:
    // 0 when port 445 of the host may be used, else the error code.
    int portError(quint32 address, SmbPortState port) const;

    Options options_;
    std::shared_ptr<SmbClient> client_;
    SmbFileSystem files_;
    HostGuardFileSystem guard_;
};

}  // namespace fendrake
