// SPDX-License-Identifier: MIT
#include "platform/IoStatus.h"

#include <cstring>

namespace fendrake {

// The reason is strerror's text for code, decoded from the local 8-bit encoding.
IoStatus IoStatus::fromErrno(int code, const QString& what)
{
    return IoStatus(code, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)));
}

}  // namespace fendrake
