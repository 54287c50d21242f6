// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace fendrake {

// A named group of file name extensions, as the file type criterion offers them.
struct FileTypeGroup {
    QStringList Extensions;  // without the leading ".", in the order found
    QString Name;            // display name; unique among the registered groups, ignoring case
    // Theme icon names (freedesktop naming): Icon first, GenericIcon when the theme lacks it.
    // Both empty for the built-in groups, which show no icon.
    QString Icon;
    QString GenericIcon;

    bool operator==(const FileTypeGroup&) const = default;
};

}  // namespace fendrake
