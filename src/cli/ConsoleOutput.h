// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace fendrake {

// Writes every byte to fd, retrying after interruptions and short writes. False when the
// descriptor refuses (errno tells why, EPIPE for a reader that has gone away).
bool WriteAll(int fd, const QByteArray& bytes);

}  // namespace fendrake
