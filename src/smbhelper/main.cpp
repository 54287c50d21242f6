// SPDX-License-Identifier: MIT
// fendrake-smbhelper: runs libsmbclient for the SMB file system of Fendrake in a process of its
// own. The parent hands over a connected socket as standard input and talks the protocol of
// platform/SmbProtocol.h over it; credentials come only over that socket. With "--shared" the
// read data goes through the shared memory at descriptor 3.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "smbhelper/SmbHelperServer.h"

int main(int argc, char** argv)
{
    int timeoutMs = 20000;
    bool shared = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--timeout-ms") && i + 1 < argc)
            timeoutMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--shared"))
            shared = true;
    }
    char* slots = nullptr;
    if (shared) {
        void* p = ::mmap(nullptr, fendrake::smbproto::kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED,
                         fendrake::smbproto::kSharedFd, 0);
        if (p != MAP_FAILED)
            slots = static_cast<char*>(p);
    }
    if (timeoutMs < 1000)
        timeoutMs = 1000;
    // A vanished client must end this process through a failed write, not a signal mid-reply.
    std::signal(SIGPIPE, SIG_IGN);
    fendrake::SmbHelperServer server(0, timeoutMs, slots, slots ? fendrake::smbproto::kSharedFd : -1);
    return server.run();
}
