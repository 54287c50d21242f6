// SPDX-License-Identifier: MIT
#include "ui/shell/ShellIcons.h"

// The resources of a static library are linked in only when something refers to them.
static void LoadShellResources() { Q_INIT_RESOURCE(shell); }

namespace fendrake {

void EnsureShellResources() {
    static const bool loaded = [] {
        LoadShellResources();
        return true;
    }();
    (void)loaded;
}

QIcon BundledIcon(QStringView name) {
    EnsureShellResources();
    return QIcon(QStringLiteral(":/fendrake/icons/%1.svg").arg(name));
}

QIcon ThemedIcon(const QString& themeName, QStringView bundledName) {
    return QIcon::fromTheme(themeName, BundledIcon(bundledName));
}

QIcon ProgramIcon() { return BundledIcon(u"fendrake"); }

}  // namespace fendrake
