// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

namespace fendrake {

// Where the providers' log lines go (why a provider shows nothing, a device that did not
// answer). The program points it at its log; by default the lines go to Qt's message handler.
// Thread safety: both functions are safe for concurrent use; once setNetLogHandler returns,
// the handler it replaced is not running and is not called again.
using NetLogHandler = std::function<void(const QString& line)>;
void setNetLogHandler(NetLogHandler handler);
void netLog(const QString& line);

}  // namespace fendrake
