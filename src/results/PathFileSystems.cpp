// SPDX-License-Identifier: MIT
#include "results/PathFileSystems.h"

namespace fendrake {

// network may be null, so For() can return null.
PathFileSystems::PathFileSystems(FileSystem& local, FileSystem* network) : local_(local), network_(network) {}

FileSystem* PathFileSystems::For(const QString& path) const
{
    return IsUncPath(path) ? network_ : &local_;
}

bool PathFileSystems::IsUncPath(const QString& path)
{
    // Both "\\" and "//" mark UNC, so either form reaches the network file system.
    return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
}

namespace {

// For "\\HOST\share/dir" the later of "\" and "/" wins, giving position 12.
qsizetype lastSeparator(const QString& path)
{
    // A local file name may hold a backslash, so only UNC paths split there.
    if (PathFileSystems::IsUncPath(path))
        return qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.lastIndexOf(u'/');
}

}  // namespace

QString PathFileSystems::ParentOf(const QString& path)
{
    const qsizetype cut = lastSeparator(path);
    // No separator, as in "a.txt", gives an empty parent.
    if (cut < 0)
        return {};
    // A separator at position 0 keeps the root: "/file" gives "/", while "/a/b" gives "/a".
    return cut == 0 ? path.left(1) : path.left(cut);
}

QString PathFileSystems::NameOf(const QString& path)
{
    // With no separator the index is -1, so mid(0) returns the whole path.
    return path.mid(lastSeparator(path) + 1);
}

QString PathFileSystems::JoinPath(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : WithSeparator(folder) + name;
}

QString PathFileSystems::WithSeparator(const QString& folder)
{
    const QChar separator = IsUncPath(folder) ? u'\\' : u'/';
    // An existing trailing separator of the folder's own form is kept, so "/tmp/" joins as
    // "/tmp/name".
    return folder.endsWith(separator) ? folder : folder + separator;
}

bool PathFileSystems::IsSingleName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
        && !name.contains(u'\\') && !name.contains(QChar(0));
}

}  // namespace fendrake
