// SPDX-License-Identifier: MIT
// fendrake-smbhelper: runs libsmbclient for the SMB file system of Fendrake in a process of its
// own. The parent hands over a connected socket as standard input and talks the protocol of
// platform/SmbProtocol.h over it; credentials come only over that socket.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "smbhelper/SmbHelperServer.h"

int main(int argc, char** argv)
{
    int timeoutMs = 20000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--timeout-ms"))
            timeoutMs = std::atoi(argv[i + 1]);
    }
    if (timeoutMs < 1000)
        timeoutMs = 1000;
    // A vanished client must end this process through a failed write, not a signal mid-reply.
    std::signal(SIGPIPE, SIG_IGN);
    fendrake::SmbHelperServer server(0, timeoutMs);
    return server.run();
}
