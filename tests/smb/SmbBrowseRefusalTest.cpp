// SPDX-License-Identifier: MIT
// Browsing is the only request for which the helper speaks SMB1, so it must never reach a
// share: the client refuses anything but the network or one workgroup before a helper starts,
// and the helper refuses a Browse request that names a share or a file, before any context
// (or network traffic) exists.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/SmbClient.h"
#include "platform/SmbProtocol.h"
#include "smbhelper/SmbHelperServer.h"

namespace fendrake {
namespace {

using smbproto::Op;
using smbproto::ReplyKind;

TEST(SmbBrowseRefusal, ClientRefusesSharesAndPathsBeforeAnyHelperStarts)
{
    auto client = SmbClient::create();
    // Loopback addresses, so that a client that let one through would not leave the machine.
    for (const char* bad : {"127.0.0.1/share", "127.0.0.1\\share", "\\\\127.0.0.1\\share", "//127.0.0.1/share",
                            "127.0.0.1/share/f.txt"}) {
        QList<SmbBrowseEntry> entries{SmbBrowseEntry{}};
        const IoStatus status = client->browse(QString::fromUtf8(bad), &entries);
        EXPECT_EQ(status.code(), EINVAL) << bad;
        EXPECT_TRUE(entries.isEmpty()) << bad;
    }
    EXPECT_TRUE(client->pool().helperPids().isEmpty());
}

bool readFull(int fd, char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The helper's request loop on one end of a socket pair, in a thread of the test.
class HelperOnSocket {
public:
    HelperOnSocket()
    {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        thread_ = std::thread([this] {
            SmbHelperServer server(fds_[1], 1000);
            exitCode_ = server.run();
        });
    }
    ~HelperOnSocket()
    {
        ::close(fds_[0]);
        thread_.join();
        ::close(fds_[1]);
    }

    // Sends one Browse request and returns the errno of its Failed reply (-1: another reply).
    int browseError(const std::string& url)
    {
        smbproto::Writer w;
        w.u8(static_cast<std::uint8_t>(Op::Browse)).str(url);
        const std::string& frame = w.frame();
        if (::write(fds_[0], frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            return -1;
        unsigned char header[4];
        if (!readFull(fds_[0], reinterpret_cast<char*>(header), 4))
            return -1;
        std::string body(smbproto::frameLength(header), '\0');
        if (!readFull(fds_[0], body.data(), body.size()))
            return -1;
        smbproto::Reader in(body);
        const auto kind = static_cast<ReplyKind>(in.u8());
        const int error = in.i32();
        return in.atEnd() && kind == ReplyKind::Failed ? error : -1;
    }

    int exitCode_ = -1;

private:
    int fds_[2] = {-1, -1};
    std::thread thread_;
};

TEST(SmbBrowseRefusal, HelperRefusesBrowseRequestsThatNameAShareOrAFile)
{
    HelperOnSocket helper;
    for (const char* bad : {"smb://127.0.0.1/share", "smb://127.0.0.1/share/folder/f.txt", "smb://127.0.0.1/",
                            "smb://127.0.0.1/IPC$", "file:///etc/passwd", "smb:/127.0.0.1", "127.0.0.1", ""}) {
        EXPECT_EQ(helper.browseError(bad), EINVAL) << bad;
    }
}

}  // namespace
}  // namespace fendrake
