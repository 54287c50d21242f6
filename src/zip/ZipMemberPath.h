// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

namespace fendrake {

// The components, below an extraction folder, that a member name may be written to.
// With keepFolders false only the last component is used; with it, every folder too.
// "\" and "/" both separate. A name that is absolute, starts with a drive letter, climbs with
// "..", holds a NUL, or whose file name is empty, "." or ".." yields an empty list: such a member
// is never written, whatever the archive says. Empty and "." folder components are dropped.
// A trailing separator (a folder member) is ignored.
QStringList safeMemberPath(const QString& name, bool keepFolders);

}  // namespace fendrake
