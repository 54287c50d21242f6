// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace fendrake {

// Stored credentials for one computer. None of the texts may hold ","; Computer and Account
// must not be empty (an empty one ends the stored list when it is read back).
struct AccountEntry {
    QString Computer;
    QString Account;
    QString Password;

    bool operator==(const AccountEntry&) const = default;
};

}  // namespace fendrake
