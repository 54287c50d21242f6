// SPDX-License-Identifier: MIT
#pragma once

#include <libsmbclient.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/SmbProtocol.h"

namespace fendrake {

// One libsmbclient context and the credentials its auth callback hands out. The context
// refuses the anonymous fall-back (a wrong password fails, never becomes a guest session),
// talks only to port 445 and waits at most timeoutMs for a server's answer. Destroying the
// object frees the context and ends its connections.
// REQUIRES: one thread (libsmbclient is not thread-safe).
class SmbContext {
public:
    struct Credentials {
        std::string user;  // empty: anonymous
        std::string password;
        std::string domain;
        // The user's Kerberos ticket instead of user and password; a failed Kerberos login
        // is an error, never a fall-back to a password or guest login.
        bool kerberos = false;

        std::string key() const
        {
            return user + '\0' + password + '\0' + domain + '\0' + (kerberos ? 'k' : '-');
        }
    };

    enum class Purpose {
        FileAccess,
        // Reading the browse lists of the network: SMB1 only (the lists exist only there),
        // anonymous, the server's usual ports.
        Browsing,
    };

    // nullptr with errno set when libsmbclient cannot make or start a context.
    static std::unique_ptr<SmbContext> create(const Credentials& credentials, int timeoutMs,
                                              Purpose purpose = Purpose::FileAccess);
    ~SmbContext();
    SmbContext(const SmbContext&) = delete;
    SmbContext& operator=(const SmbContext&) = delete;

    SMBCCTX* ctx() const { return ctx_; }
    const Credentials& credentials() const { return credentials_; }

    int openFiles = 0;
    // The largest single read the server accepted so far (halved on EINVAL).
    std::size_t readPiece = smbproto::kMaxRead;

private:
    SmbContext() = default;
    static void authCallback(SMBCCTX* ctx, const char* server, const char* share, char* workgroup,
                             int workgroupLen, char* user, int userLen, char* password, int passwordLen);

    Credentials credentials_;
    std::string kerberosUser_;  // the local account name, for Kerberos contexts
    SMBCCTX* ctx_ = nullptr;
};

}  // namespace fendrake
