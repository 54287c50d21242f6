// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "platform/IoStatus.h"

namespace fendrake {

// The one place where an SMB failure becomes an IoStatus: an errno from libsmbclient (carried
// over from the helper process) or from the helper layer itself (ECANCELED after abortAll,
// ETIMEDOUT for a helper that does not answer, EIO for one that died, EPROTO for a garbled
// reply). target is the UNC path or host the call was about; detail, when given, replaces the
// standard reason. The code is kept; 0 (libsmbclient failed without saying why) becomes EIO.
IoStatus smbStatus(int code, const QString& target, const QString& detail = QString());

// The reason text for a code, without the target ("access denied (wrong user name or password,
// or no permission)").
QString smbReason(int code);

}  // namespace fendrake
