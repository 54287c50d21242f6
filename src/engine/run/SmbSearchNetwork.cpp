// SPDX-License-Identifier: MIT
#include "engine/run/SmbSearchNetwork.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace fendrake {

namespace {

SmbClientOptions ClientOptions(const SmbSearchNetwork::Options& options, bool patient) {
    SmbClientOptions client;
    client.helperProgram = options.helperProgram;
    // With the defaults the normal client waits 5000 ms and the patient one 20000 ms; the call
    // timeout is max(30000, smbTimeout + 10000), which is 30000 for both.
    client.smbTimeoutMs = patient ? std::max(options.smbTimeoutMs, options.patientTimeoutMs) : options.smbTimeoutMs;
    // A helper whose call outlasts libsmbclient's own timeout by this much counts as hung.
    client.callTimeoutMs = std::max(options.callTimeoutMs, client.smbTimeoutMs + 10000);
    return client;
}

RemoteShare ToRemoteShare(const SmbShareInfo& info) {
    RemoteShare share;
    share.name = info.name;
    // Without the server's bit, ClassifyShare decides on the name whether a disk share is
    // administrative.
    share.typeFromServer = false;  // libsmbclient does not pass on the server's special bit
    switch (info.type) {
    case smbproto::kShareDisk: share.type = kShareTypeDisk; break;
    case smbproto::kSharePrinter: share.type = kShareTypePrintQueue; break;
    case smbproto::kShareComms: share.type = kShareTypeDevice; break;
    case smbproto::kShareIpc: share.type = kShareTypeIpc; break;
    // 0xFFFF matches neither the disk nor the special type, so ClassifyShare drops such a share.
    default: share.type = 0xFFFFu; break;
    }
    return share;
}

}  // namespace

SmbSearchNetwork::SmbSearchNetwork() : SmbSearchNetwork(Options{}) {}

// Members are built in declaration order: each client before the file system that uses it, and
// guard_ last, over the normal files with the patient files as its second chance.
SmbSearchNetwork::SmbSearchNetwork(const Options& options)
    : options_(options),
      client_(SmbClient::create(ClientOptions(options, false))),
      files_(client_),
      patientClient_(SmbClient::create(ClientOptions(options, true))),
      patientFiles_(patientClient_),
      guard_(files_, &patientFiles_) {
    // The default checks the running process at each call rather than once here.
    if (!options_.ticketCache) options_.ticketCache = [] { return HasTicketCache(TicketCacheFacts::current()); };
}

SmbCredentials SmbSearchNetwork::ToSmbCredentials(const HostLogin& login) {
    SmbCredentials credentials;
    const qsizetype slash = login.account.indexOf(QLatin1Char('\\'));
    if (slash > 0) {
        credentials.domain = login.account.left(slash);
        credentials.user = login.account.mid(slash + 1);
    } else {
        credentials.user = login.account;
    }
    credentials.password = login.password;
    return credentials;
}

SmbCredentials SmbSearchNetwork::ToSmbCredentials(const QString& host, const HostLogin& login, bool ticketCache) {
    if (!login.account.isEmpty()) return ToSmbCredentials(login);
    // An explicit account is always used as given; only an empty one goes through
    // ChooseCurrentUserLogin.
    return ChooseCurrentUserLogin(host, ticketCache) == CurrentUserLogin::Kerberos ? SmbCredentials::kerberosTicket()
                                                                                  : SmbCredentials::anonymous();
}

// The ticket cache is looked at for each login, not once per run, so a ticket obtained or
// destroyed while the program runs counts from the next call on.
SmbCredentials SmbSearchNetwork::credentialsFor(const QString& host, const HostLogin& login) const {
    // The ticket cache is only asked when the account is empty.
    return ToSmbCredentials(host, login, login.account.isEmpty() && options_.ticketCache());
}

SmbPortState SmbSearchNetwork::TryPort(quint32 address, int timeoutMs) {
    // A non-blocking connect with a poll for writability bounds the wait by timeoutMs. SO_ERROR
    // then gives the connect's result; a poll cut short by a signal starts again with the full
    // timeout.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return SmbPortState::Unknown;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(445);
    to.sin_addr.s_addr = htonl(address);
    SmbPortState state = SmbPortState::Unknown;
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&p, 1, timeoutMs);
            } while (ready < 0 && errno == EINTR);
            if (ready > 0) {
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            } else {
                error = ETIMEDOUT;
            }
        }
    }
    // ETIMEDOUT and a failed socket() leave Unknown; any other failure, such as an immediate
    // ENETUNREACH, counts as Unreachable.
    if (error == 0)
        state = SmbPortState::Open;
    else if (error == ECONNREFUSED)
        state = SmbPortState::Refused;
    else if (error != ETIMEDOUT)
        state = SmbPortState::Unreachable;
    ::close(fd);
    return state;
}

int SmbSearchNetwork::portError(quint32 address, SmbPortState port) const {
    // A state the online check could not settle is tried here; if it stays Unknown the host is
    // reported as ETIMEDOUT.
    if (port == SmbPortState::Unknown) port = TryPort(address, options_.portTimeoutMs);
    switch (port) {
    case SmbPortState::Open: return 0;
    case SmbPortState::Refused: return ECONNREFUSED;
    case SmbPortState::Unreachable: return EHOSTUNREACH;
    case SmbPortState::Unknown: return ETIMEDOUT;
    }
    return ETIMEDOUT;
}

int SmbSearchNetwork::connectHost(const QString& host, quint32 address, SmbPortState port, const HostLogin& login) {
    // The port check comes first, so a silent host costs portTimeoutMs rather than libsmbclient's
    // fixed connect wait.
    if (const int error = portError(address, port)) return error;
    return client_->checkLogin(host, credentialsFor(host, login)).code();
}

int SmbSearchNetwork::listShares(const QString& host, quint32 address, SmbPortState port, const HostLogin& login,
                                 QList<RemoteShare>* out) {
    // Cleared first so that out is empty on every error return.
    out->clear();
    if (const int error = portError(address, port)) return error;
    QList<SmbShareInfo> shares;
    const IoStatus status = client_->listShares(host, credentialsFor(host, login), &shares);
    if (!status.ok()) return status.code();
    for (const SmbShareInfo& info : shares) out->push_back(ToRemoteShare(info));
    return 0;
}

void SmbSearchNetwork::setLogins(std::function<HostLogin(const QString& host)> loginFor) {
    // The lambda holds its own copies of loginFor and the ticket check, and each call looks up the
    // host's login afresh. The same provider goes to both clients, so a host retried with the
    // patient client logs in the same way.
    auto provider = [loginFor = std::move(loginFor), ticketCache = options_.ticketCache](const QString& host) {
        const HostLogin login = loginFor(host);
        return ToSmbCredentials(host, login, login.account.isEmpty() && ticketCache());
    };
    client_->setCredentialsProvider(provider);
    patientClient_->setCredentialsProvider(std::move(provider));
}

void SmbSearchNetwork::abortAll() {
    // guard_ keeps its given-up hosts; only reset() clears them.
    client_->abortAll();
    patientClient_->abortAll();
}

void SmbSearchNetwork::reset() {
    client_->reset();
    patientClient_->reset();
    // Clearing guard_ makes hostsGivenUp start empty for the next run.
    guard_.clear();
}

void SmbSearchNetwork::closeConnections() {
    // Ending the idle helpers closes their server connections; the client is usable again
    // right after, for the next run or for work on the found files.
    client_->abortAll();
    // Unlike reset(), guard_ is left alone, so the ended run's hostsGivenUp can still be read.
    client_->reset();
    patientClient_->abortAll();
    patientClient_->reset();
}

}  // namespace fendrake
