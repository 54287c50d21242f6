// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

namespace fendrake {

// The short help page that ships with the program: the installed copy
// (<prefix>/share/fendrake/quickstart.html beside the program's bin folder) or, when the
// program runs from its build folder, a copy of the bundled page in the user's cache folder.
// Empty when neither can be had.
QString QuickStartPagePath();
// Opens the page in the desktop's browser; says so when that is not possible.
void OpenQuickStart(QWidget* parent);

}  // namespace fendrake
