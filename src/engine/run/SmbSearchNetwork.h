// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "engine/run/CurrentUserLogin.h"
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
// run but remembers hosts that stopped answering (HostGuardFileSystem); a host that took
// longer than smbTimeoutMs is asked again, and from then on, with patientTimeoutMs.
// An empty account ("Use my current") logs in with the user's Kerberos ticket when there is
// one and the host is named by its name, else anonymously (CurrentUserLogin).
// Thread safety: safe for concurrent use.
class SmbSearchNetwork : public SearchNetwork {
public:
    struct Options {
        int portTimeoutMs = 1500;
        int smbTimeoutMs = 5000;
        int callTimeoutMs = 30000;
        // The second chance of a host whose answer took longer than smbTimeoutMs.
        int patientTimeoutMs = 20000;
        QString helperProgram;  // empty: SmbClient's default search
        // Whether the user has a Kerberos ticket cache, asked before each login with an empty
        // account; empty: HasTicketCache of the running process.
        std::function<bool()> ticketCache;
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
    ReadAheadBudget* readAheadBudget() override { return &ReadAheadBudget::process(); }
    QList<HostGuardFileSystem::GivenUp> hostsGivenUp() const override { return guard_.givenUp(); }

    SmbClient& client() { return *client_; }

    // Credentials of the SMB layer for a login: "DOMAIN\user" is split at the backslash; an
    // empty account is anonymous.
    static SmbCredentials ToSmbCredentials(const HostLogin& login);
    // The same for a login to host, where an empty account uses the user's Kerberos ticket
    // when ticketCache and ChooseCurrentUserLogin allow it.
    static SmbCredentials ToSmbCredentials(const QString& host, const HostLogin& login, bool ticketCache);
    // Tries a TCP connection to port 445: Open, Refused, Unreachable, or Unknown when nothing
    // answered within timeoutMs.
    static SmbPortState TryPort(quint32 address, int timeoutMs);

private:
    // 0 when port 445 of the host may be used, else the error code.
    int portError(quint32 address, SmbPortState port) const;

    SmbCredentials credentialsFor(const QString& host, const HostLogin& login) const;

    Options options_;
    std::shared_ptr<SmbClient> client_;
    SmbFileSystem files_;
    std::shared_ptr<SmbClient> patientClient_;  // the same with patientTimeoutMs
    SmbFileSystem patientFiles_;
    HostGuardFileSystem guard_;
};

}  // namespace fendrake
