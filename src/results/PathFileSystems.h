// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "platform/FileSystem.h"

namespace fendrake {

// Picks the file system that serves a path: UNC paths "\\HOST\share\..." go to the network
// file system, every other path to the local one. Found files are UNC paths; report and
// destination folders are usually local ones, so one operation may need both.
// Both file systems must outlive this object.
// Thread safety: immutable after construction; safe for concurrent use as far as the two
// file systems are.
class PathFileSystems {
public:
    // network may be null when no network file system is at hand; UNC paths then fail.
    PathFileSystems(FileSystem& local, FileSystem* network);

    // The file system for path, or null when the path is UNC and there is no network.
    FileSystem* For(const QString& path) const;

    // "\\" or "//" at the start.
    static bool IsUncPath(const QString& path);
    // The folder of a path in its own form: before the last "\" of a UNC path, the last "/"
    // of a local one; empty when there is none.
    static QString ParentOf(const QString& path);
    // The part after that separator, or the whole path.
    static QString NameOf(const QString& path);
    // folder + separator + name in the folder's own form ("\" for UNC, "/" for local), with
    // no doubled separator; the name alone for an empty folder.
    static QString JoinPath(const QString& folder, const QString& name);
    // The folder with its trailing separator ("\" for UNC, "/" for local), as log lines show it.
    static QString WithSeparator(const QString& folder);
    // Whether name is one file name that stays inside the folder it is joined to: not empty,
    // not "." or "..", and without "/", "\" or NUL.
    static bool IsSingleName(const QString& name);

private:
    FileSystem& local_;
    FileSystem* network_;
};

}  // namespace fendrake
