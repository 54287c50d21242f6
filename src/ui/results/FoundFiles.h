// SPDX-License-Identifier: MIT
#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <vector>

#include "results/PathFileSystems.h"

namespace fendrake {

// A selected found file as the commands see it: the row's name and location.
struct FoundFile {
    QString name;
    QString location;  // folder; for an archive member the archive's path
    bool inArchive = false;
    // For an archive member: which one it was found as (see ResultRecord).
    QString memberPath;
    qint32 memberIndex = -1;
    quint32 memberCrc = 0;
    quint64 size = 0;

    // Location + "\" (or "/" for a local folder) + name.
    QString path() const { return PathFileSystems::JoinPath(location, name); }
};

// The private format other instances of the program recognise in a drag.
inline constexpr const char* kPrivateDragFormat = "Pgqjckwz_7TKSW3C4_4F40_0rd5_1L7Z_5OT9A266NC66";

// The URL the desktop knows a path by: "smb://HOST/share/dir/name" for a UNC path, a file URL
// for an absolute local path; invalid for anything else.
QUrl DesktopUrlOf(const QString& path);

// The clipboard and drag form of files: text/uri-list, x-special/gnome-copied-files ("copy"
// and the URLs) and the paths as plain text, one per line. Archive members have no URL a file
// manager could reach and are left out of all three; with privateFormat (a drag) the
// program's own format is added. Null when no file is left.
QMimeData* MakeFilesMimeData(const std::vector<FoundFile>& files, bool privateFormat);

// The outcome of a command over many files: how many were done, and one line per file left
// alone with its reason.
struct FilesReport {
    int done = 0;
    QStringList failures;
    bool cancelled = false;
};

// Progress of a command: files handled so far and in all. Called on the worker's thread.
using FilesProgress = std::function<void(int handled, int total)>;

// Copy To (move false) or Move To: every file lands in folder under its own name. A copy
// replaces an existing file (so of two files with one name the later stays); a move never
// replaces but takes a free name, and removes a source only after its complete copy. Archive
// members are extracted through tempFolder and, for a move, removed from their archive.
// cancel is checked between files. Never throws.
FilesReport CopyOrMoveFiles(const std::vector<FoundFile>& files, const QString& folder, bool move,
                            const PathFileSystems& fileSystems, const QString& tempFolder,
                            const std::atomic<bool>& cancel, const FilesProgress& progress = {});

// Delete: local files go to the user's trash, files on shares are removed for good (no share
// offers a trash); archive members are not handled here. Never throws.
FilesReport DeleteFiles(const std::vector<FoundFile>& files, const PathFileSystems& fileSystems,
                        const std::atomic<bool>& cancel, const FilesProgress& progress = {});

// A local copy of file inside a new private folder under tempFolder (an archive member
// extracted, a share file copied) for the desktop to open. The folder stays: the program
// that opens the copy may read it long after. Empty with *error set when it failed.
QString LocalCopyForOpen(const FoundFile& file, const PathFileSystems& fileSystems, const QString& tempFolder,
                         QString* error);

}  // namespace fendrake
