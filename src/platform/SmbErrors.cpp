// SPDX-License-Identifier: MIT
#include "platform/SmbErrors.h"

#include <cerrno>
#include <cstring>

namespace fendrake {

QString smbReason(int code)
{
    switch (code) {
    // Code 0 shares the EIO text, so a failure reported without a code reads the same as an
    // input/output error.
    case 0:
    case EIO: return QStringLiteral("input/output error on the SMB connection");
    case EACCES:
    case EPERM: return QStringLiteral("access denied (wrong user name or password, or no permission)");
    case ENOENT: return QStringLiteral("not found");
    // Codes that share a meaning fall through to one phrase; the grouping decides what the user
    // sees, not which code the status keeps.
    case ENODEV:
    case ENXIO: return QStringLiteral("no such share on the host");
    case ECONNREFUSED: return QStringLiteral("connection refused (no SMB server on port 445)");
    case ETIMEDOUT: return QStringLiteral("timed out (the host does not answer)");
    case EHOSTUNREACH:
    case EHOSTDOWN: return QStringLiteral("host unreachable");
    case ENETUNREACH: return QStringLiteral("network unreachable");
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: return QStringLiteral("connection reset by the host");
    case EEXIST: return QStringLiteral("already exists");
    case ENOTDIR: return QStringLiteral("not a folder");
    case EISDIR: return QStringLiteral("is a folder");
    case ENOTEMPTY: return QStringLiteral("folder not empty");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("no space left on the share");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("in use by another program");
    case EROFS: return QStringLiteral("the share is read-only");
    case EINVAL: return QStringLiteral("invalid name or argument");
    case ENAMETOOLONG: return QStringLiteral("name too long");
    case EXDEV: return QStringLiteral("source and target are on different hosts");
    case ENOMEM: return QStringLiteral("out of memory");
    case ECANCELED: return QStringLiteral("stopped");
    case EPROTO: return QStringLiteral("garbled reply from the SMB helper process");
    case ENOTSUP: return QStringLiteral("not supported by the server");
    case EBADF: return QStringLiteral("file not open");
    case EAGAIN: return QStringLiteral("too many SMB helper processes busy");
    // Any code not listed gets the C library's strerror text, converted from the local 8-bit
    // encoding.
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

IoStatus smbStatus(int code, const QString& target, const QString& detail)
{
    // The reason below is looked up from the original code, but for 0 that gives the EIO phrase
    // anyway, so message and kept code agree.
    const int kept = code == 0 ? EIO : code;
    // A non-empty detail replaces the looked-up reason entirely; it never changes the code that
    // the status keeps.
    const QString reason = detail.isEmpty() ? smbReason(code) : detail;
    // Example: smbStatus(EACCES, "\\\\nas\\docs") gives the message "\\nas\docs: access denied
    // (wrong user name or password, or no permission)"; with an empty target the message is the
    // reason alone.
    return IoStatus(kept, target.isEmpty() ? reason : target + QStringLiteral(": ") + reason);
}

}  // namespace fendrake
