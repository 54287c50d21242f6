// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace fendrake {

// Decodes bytes in DOS code page 437, the code page of ZIP member names without the UTF-8 flag.
// Every byte maps to exactly one character, so nothing is ever lost or replaced.
QString decodeCp437(const char* bytes, qsizetype length);

}  // namespace fendrake
