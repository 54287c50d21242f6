// SPDX-License-Identifier: MIT
#pragma once

// What the SMB integration tests share: the lab's description (scripts/smb-lab.sh exports it),
// a recursive walk through the FileSystem interface and a server that accepts and never answers.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <functional>

#include "platform/FileSystem.h"
#include "platform/SmbClient.h"

namespace fendrake::lab {

inline QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

inline bool inLab()
{
    return !env("FENDRAKE_LAB_DIR").isEmpty();
}

#define FENDRAKE_REQUIRE_LAB()                                                          \
    do {                                                                                \
        if (!::fendrake::lab::inLab())                                                  \
            GTEST_SKIP() << "needs the Samba lab (scripts/smb-lab.sh run -- ctest -L smb)"; \
    } while (0)

// The folder behind share `share` of host `addr`.
inline QString shareDir(const QString& addr, const QString& share)
{
    return env("FENDRAKE_LAB_DIR") + QStringLiteral("/") + addr + QStringLiteral("/shares/") + share;
}

inline SmbCredentials alice()
{
    return {env("FENDRAKE_LAB_USER"), env("FENDRAKE_LAB_PASSWORD"), env("FENDRAKE_LAB_WORKGROUP")};
}

// Paths below root relative to it, '\' separated, folders with a trailing '\'.
inline IoStatus walk(FileSystem& fs, const QString& root, QStringList* out, const QString& prefix = QString())
{
    QStringList folders;
    const QString folder = prefix.isEmpty() ? root : fs.join(root, prefix.chopped(1));
    IoStatus status = fs.list(folder, [&](const FileInfo& info) {
        if (info.isDirectory()) {
            out->append(prefix + info.name + QStringLiteral("\\"));
            folders.append(prefix + info.name);
        } else {
            out->append(prefix + info.name);
        }
        return true;
    });
    if (!status.ok())
        return status;
    for (const QString& folder : std::as_const(folders)) {
        status = walk(fs, root, out, folder + QStringLiteral("\\"));
        if (!status.ok())
            return status;
    }
    return status;
}

// The same listing from the disk behind a share.
inline QStringList walkLocal(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QString rel = QDir(dir).relativeFilePath(it.filePath()).replace(u'/', u'\\');
        out.append(it.fileInfo().isDir() ? rel + QStringLiteral("\\") : rel);
    }
    return out;
}

// Listens on addr:445 and never accepts: connections complete in the kernel's queue and every
// request waits forever, like a hung server.
class SilentServer {
public:
    explicit SilentServer(const char* addr)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(445);
        ::inet_pton(AF_INET, addr, &sa.sin_addr);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(fd_, 64) == 0;
    }
    ~SilentServer() { ::close(fd_); }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

}  // namespace fendrake::lab
