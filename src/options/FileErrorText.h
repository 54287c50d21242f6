// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace fendrake {

// The user-facing message for a failed access to a file, in the wording file dialogs and
// message boxes use ("Access to %1 was denied.", "Disk full while accessing %1.", ...),
// with %1 replaced by fileName. code is an errno value. Causes without a message of their
// own get the generic text followed by the system's reason in parentheses.
QString FileErrorText(int code, const QString& fileName);

}  // namespace fendrake
