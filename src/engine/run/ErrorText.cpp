// SPDX-License-Identifier: MIT
#include "engine/run/ErrorText.h"

#include <cerrno>

namespace fendrake {

namespace {

// Pairs an errno value with its sentence.
struct ErrorEntry {
    // Compared after conversion to quint32, so a negative value would match its two's-complement
    // code.
    int code;
    // A static Latin-1 literal, converted only when returned.
    const char* text;
};

// Worded for the log line that follows "Failed to connect to host X: ".
constexpr ErrorEntry kErrors[] = {
    {EACCES, "Access is denied: the user name or password is not correct, or the account may not use this host."},
    {EPERM, "The operation is not permitted for this account."},
    {ECONNREFUSED, "The host refused the connection: no file sharing service answers on it."},
    {ETIMEDOUT, "The host did not answer in time."},
    {EHOSTUNREACH, "The host cannot be reached."},
    {ENETUNREACH, "The network of the host cannot be reached."},
    {EHOSTDOWN, "The host is down."},
    {ECONNRESET, "The host closed the connection."},
    {ECONNABORTED, "The connection was aborted."},
    {EPIPE, "The connection was broken."},
    {ENOENT, "The network name cannot be found."},
    {ENODEV, "The network name cannot be found."},
    {ENXIO, "The network name cannot be found."},
    {ENOTDIR, "The network name is not a folder."},
    {EINVAL, "The server could not handle the request (invalid argument)."},
    {ENOMEM, "Not enough memory."},
    {EIO, "The server reported an input/output error."},
    {EBUSY, "The resource is busy."},
    {ENOTSUP, "The server does not support the request."},
    {EPROTO, "The server answered with a protocol error."},
    {ECANCELED, "The operation was cancelled because the search was stopped."},
    {EINTR, "The operation was interrupted because the search was stopped."},
    {EAGAIN, "The resource is temporarily unavailable."},
    {EMFILE, "Too many open files."},
    {ENFILE, "Too many open files in the system."},
    {ENOSYS, "The file sharing helper is not available."},
    {ECHILD, "The file sharing helper ended unexpectedly."},
};

}  // namespace

// Scans kErrors in order and returns the first match. ENOENT, ENODEV and ENXIO share one sentence.
// If two constants have the same value on a platform, the earlier entry wins.
QString ErrorText(quint32 code) {
    for (const ErrorEntry& entry : kErrors) {
        if (quint32(entry.code) == code) return QString::fromLatin1(entry.text);
    }
    // An unknown code is printed signed, so 0xFFFFFFFF gives "Error -1".
    return QStringLiteral("Error %1").arg(qint32(code));
}

}  // namespace fendrake
