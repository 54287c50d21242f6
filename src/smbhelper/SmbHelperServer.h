// SPDX-License-Identifier: MIT
#pragma once

#include <libsmbclient.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SmbProtocol.h"
#include "smbhelper/SmbContext.h"

namespace fendrake {

// The request loop of one SMB helper process: reads request frames from a socket, runs them
// through libsmbclient and writes the replies. One thread, one request at a time; this process
// is the only place that calls libsmbclient, so its lack of thread safety stays contained.
//
// Contexts: one libsmbclient context per set of credentials (user, password, domain, or the
// user's Kerberos ticket), kept while files of it are open; SetCredentials selects the
// context for the following requests.
// Each context refuses anonymous fall-back, talks only to port 445 and waits at most
// smbTimeoutMs for a server's answer. Browse requests have a context of their own (SMB1, which
// the browse lists need), so file access never falls back to that protocol.
class SmbHelperServer {
public:
    // shared: the client's read slots (smbproto::kSharedSize bytes at sharedFd), or nullptr
    // to send read data inline.
    SmbHelperServer(int fd, int smbTimeoutMs, char* shared = nullptr, int sharedFd = -1);
    ~SmbHelperServer();
    SmbHelperServer(const SmbHelperServer&) = delete;
    SmbHelperServer& operator=(const SmbHelperServer&) = delete;

    // Serves until the client closes the socket; returns the process exit code.
    int run();

private:
    struct OpenFile {
        SmbContext* context = nullptr;
        SMBCFILE* file = nullptr;
        bool readOnly = false;
        // The data a sequential reader will ask for next, read into a shared slot while the
        // client was busy with the previous reply.
        bool ahead = false;
        std::uint32_t aheadSlot = 0;
        std::uint64_t aheadOffset = 0;
        std::size_t aheadGot = 0;
    };

    bool handle(std::string_view body);
    bool setCredentials(smbproto::Reader& in);
    bool listFolder(smbproto::Reader& in);
    bool listShares(smbproto::Reader& in);
    bool stat(smbproto::Reader& in);
    bool open(smbproto::Reader& in);
    bool read(smbproto::Reader& in);
    bool write(smbproto::Reader& in);
    bool size(smbproto::Reader& in);
    bool truncate(smbproto::Reader& in);
    bool close(smbproto::Reader& in);
    bool remove(smbproto::Reader& in);
    bool rename(smbproto::Reader& in);
    bool setAttributes(smbproto::Reader& in);
    bool makeFolder(smbproto::Reader& in);
    bool copy(smbproto::Reader& in);
    bool setTimes(smbproto::Reader& in);
    bool browse(smbproto::Reader& in);

    // Whether a request arrives within timeoutMs (or the socket closes).
    bool waitForRequest(int timeoutMs);
    void releaseSlots();
    bool readReply(OpenFile& f, std::uint64_t offset, std::uint32_t length, smbproto::Writer* reply,
                   std::size_t* got, std::uint32_t* slot);
    bool statByListing(const std::string& url, smbproto::Entry* out);
    // *atTarget tells whether a failure was the target's.
    bool copyData(SMBCFILE* from, SMBCFILE* to, bool* atTarget);
    SmbContext* context();
    SmbContext* requestContext(const smbproto::Reader& in);
    bool refuse(const smbproto::Reader& in);
    OpenFile* file(std::uint32_t handle);

    bool send(smbproto::Writer& reply);
    bool done();
    bool failed(int error);
    bool failedErrno();
    bool doneIf(bool succeeded);

    int fd_;
    int smbTimeoutMs_;
    char* shared_;
    int sharedFd_;
    std::uint32_t nextSlot_ = 0;
    bool slotsDirty_ = false;  // read data went into the shared slots since they were released
    std::map<std::string, std::unique_ptr<SmbContext>> contexts_;  // by credentials key
    SmbContext* current_ = nullptr;
    // Browsing's own context: anonymous and SMB1, never used for file access.
    std::unique_ptr<SmbContext> browser_;
    std::map<std::uint32_t, OpenFile> files_;
    std::uint32_t nextHandle_ = 1;
};

}  // namespace fendrake
