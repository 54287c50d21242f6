// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace fendrake {

// The text of an error code of the host probe: a clear sentence for each code the SMB layer
// and the connection check report (errno values), "Error %d" for any other code. No
// trailing white space.
QString ErrorText(quint32 code);

}  // namespace fendrake
