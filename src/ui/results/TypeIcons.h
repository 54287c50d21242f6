// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QMimeType>
#include <QString>

namespace fendrake {

// Icons of found files by type: the icon theme's own icon of the type, else the theme's generic
// one, else an icon drawn for the program and bundled as a resource, so that every row shows
// an icon on a desktop whose theme lacks one (a bare "hicolor" theme has almost none).
// Thread safety: user-interface thread only.

// The icon of files like sampleName, found by its extension.
QIcon FileTypeIcon(const QString& sampleName);
QIcon FolderTypeIcon();

// The bundled icon standing in for files of mime: "text", "document", "spreadsheet",
// "presentation", "image", "audio", "video", "archive", "executable", "script", "font", or
// "file" for any other type; "folder" is the folders' icon.
QString BundledTypeIconName(const QMimeType& mime);
QIcon BundledTypeIcon(const QString& name);

}  // namespace fendrake
