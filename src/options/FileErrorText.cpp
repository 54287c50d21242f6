// SPDX-License-Identifier: MIT
#include "options/FileErrorText.h"

#include <cerrno>
#include <cstring>

namespace fendrake {

namespace {

// Maps an errno value to a pattern whose %1 takes the file name; several causes share one wording,
// and any unlisted code, 0 included, gives null so the caller uses the generic sentence.
const char* patternFor(int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // a folder cannot be written as a file: the same answer the user gets for it elsewhere
    case ETXTBSY:
        return "Access to %1 was denied.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "Disk full while accessing %1.";
    case ENOENT:
        return "%1 was not found.";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return "%1 contains an incorrect path.";
    case EMFILE:
    case ENFILE:
        return "Could not open %1 because there are too many open files.";
    case EIO:
        return "A hardware I/O error was reported while accessing %1.";
    case EBUSY:
        return "A sharing violation occurred while accessing %1.";
    default:
        return nullptr;
    }
}

}  // namespace

QString FileErrorText(int code, const QString& fileName)
{
    if (const char* pattern = patternFor(code))
        return QString::fromLatin1(pattern).arg(fileName);
    QString text = QStringLiteral("An unknown error occurred while accessing %1.").arg(fileName);
    // Only a nonzero code gets the system's reason appended, e.g. EAGAIN adds its strerror text in
    // parentheses, while 0 leaves the generic sentence bare.
    if (code != 0)
        text += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(code)) + QLatin1Char(')');
    return text;
}

}  // namespace fendrake
