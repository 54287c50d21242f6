// SPDX-License-Identifier: MIT
#include "zip/ZipMemberPath.h"

#include <QRegularExpression>

namespace fendrake {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool isBadFileName(const QString& part)
{
    return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
}

bool hasDrivePrefix(const QString& name)
{
    return name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter();
}

}  // namespace

QStringList safeMemberPath(const QString& name, bool keepFolders)
{
    // A name holding a NUL is refused in both modes.
    if (name.contains(QChar(0)))
        return {};
    QString trimmed = name;
    // Trailing separators go first, so a folder member "a/b/" is handled as "a/b".
    while (!trimmed.isEmpty() && isSeparator(trimmed.back()))
        trimmed.chop(1);
    if (!keepFolders) {
        // The scan walks back to the last separator. For "x\..\y.txt" it yields {"y.txt"}, so
        // climbing in earlier components has no effect when folders are not kept.
        qsizetype start = trimmed.size();
        while (start > 0 && !isSeparator(trimmed[start - 1]))
            --start;
        const QString last = trimmed.mid(start);
        return isBadFileName(last) ? QStringList() : QStringList {last};
    }
    // After trimming, "///" is empty and is refused, as is "/a" or "C:x".
    if (trimmed.isEmpty() || isSeparator(trimmed.front()) || hasDrivePrefix(trimmed))
        return {};
    const QStringList raw = trimmed.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    // The last component is tested before the filter below, so "a/." is refused rather than
    // becoming {"a"}.
    if (isBadFileName(raw.back()))
        return {};
    QStringList parts;
    for (const QString& part : raw) {
        // ".." anywhere refuses the whole name: "a/../b" gives an empty list and is not resolved
        // to "b".
        if (part == QLatin1String(".."))
            return {};
        // Doubled separators and "." folders vanish: "a//./b" gives {"a","b"}.
        if (!part.isEmpty() && part != QLatin1String("."))
            parts.append(part);
    }
    return parts;
}

}  // namespace fendrake
