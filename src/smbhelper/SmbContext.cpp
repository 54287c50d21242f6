// SPDX-License-Identifier: MIT
#include "smbhelper/SmbContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace fendrake {

namespace {

// libsmbclient turns an empty user name into an anonymous login even with Kerberos on, so a
// Kerberos context names the local account; the server sees the ticket's principal.
std::string localAccountName()
{
    // Room for the entry's strings; when the lookup fails or finds nothing, USER is used, and
    // failing that an empty name.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : std::string();
}

}  // namespace

std::unique_ptr<SmbContext> SmbContext::create(const Credentials& credentials, int timeoutMs, Purpose purpose)
{
    // The object is made first so that its address can become the context's user data, read back
    // by authCallback.
    std::unique_ptr<SmbContext> c(new SmbContext);
    c->credentials_ = credentials;
    if (credentials.kerberos)
        c->kerberosUser_ = localAccountName();
    SMBCCTX* ctx = smbc_new_context();
    if (!ctx)
        return nullptr;
    smbc_setDebug(ctx, 0);
    smbc_setOptionDebugToStderr(ctx, 1);
    smbc_setOptionUserData(ctx, c.get());
    smbc_setFunctionAuthDataWithContext(ctx, authCallback);
    // Without the automatic anonymous retry, a rejected login fails rather than becoming a guest
    // session.
    smbc_setOptionNoAutoAnonymousLogin(ctx, 1);
    if (credentials.kerberos) {
        smbc_setOptionUseKerberos(ctx, 1);
        // No fallback after Kerberos, so a failed ticket login stays an error; the ticket comes
        // from the credentials cache.
        smbc_setOptionFallbackAfterKerberos(ctx, 0);
        smbc_setOptionUseCCache(ctx, 1);
    }
    // Browsing pins the protocol to NT1 and keeps the default ports; file access pins port 445.
    if (purpose == Purpose::Browsing)
        smbc_setOptionProtocols(ctx, "NT1", "NT1");
    else
        smbc_setPort(ctx, 445);
    smbc_setTimeout(ctx, timeoutMs);
    // Directory entry names come back as they are, not URL-encoded.
    smbc_setOptionUrlEncodeReaddirEntries(ctx, 0);
    if (!smbc_init_context(ctx)) {
        // Freeing the context may change errno, so the init failure's value is restored for the
        // caller.
        const int saved = errno;
        smbc_free_context(ctx, 1);
        errno = saved;
        return nullptr;
    }
    c->ctx_ = ctx;
    return c;
}

SmbContext::~SmbContext()
{
    if (ctx_)
        smbc_free_context(ctx_, 1);
}

// Runs on every open and opendir: it only copies what the context holds.
void SmbContext::authCallback(SMBCCTX* ctx, const char*, const char*, char* workgroup, int workgroupLen,
                              char* user, int userLen, char* password, int passwordLen)
{
    const auto* self = static_cast<const SmbContext*>(smbc_getOptionUserData(ctx));
    // Without user data the buffers stay as libsmbclient passed them.
    if (!self)
        return;
    auto copy = [](char* to, int len, const std::string& from) {
        if (len <= 0)
            return;
        // Truncates to len - 1 bytes and always terminates: len 4 and "alice" give "ali".
        const std::size_t n = std::min(from.size(), static_cast<std::size_t>(len - 1));
        std::memcpy(to, from.data(), n);
        to[n] = '\0';
    };
    // Kerberos: the local account as user and an empty password; the workgroup stays as given.
    if (self->credentials_.kerberos) {
        if (!self->kerberosUser_.empty())
            copy(user, userLen, self->kerberosUser_);
        copy(password, passwordLen, std::string());
        return;
    }
    // An empty domain leaves the workgroup buffer untouched.
    if (!self->credentials_.domain.empty())
        copy(workgroup, workgroupLen, self->credentials_.domain);
    copy(user, userLen, self->credentials_.user);
    copy(password, passwordLen, self->credentials_.password);
}

}  // namespace fendrake
