// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QStringView>

namespace fendrake {

// Registers the bundled icons and help page (idempotent; every function here calls it).
void EnsureShellResources();
// An icon drawn for the program and bundled with it (":/fendrake/icons/<name>.svg").
QIcon BundledIcon(QStringView name);
// The desktop theme's icon of that name, or the bundled one where the theme has none (on a
// session without a theme every icon is the bundled one, so the toolbar is always complete).
QIcon ThemedIcon(const QString& themeName, QStringView bundledName);
// The program's own icon.
QIcon ProgramIcon();

}  // namespace fendrake
