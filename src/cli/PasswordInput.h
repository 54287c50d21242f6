// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace fendrake {

// The environment variable that may hold the password of --user.
inline constexpr const char* kPasswordVariable = "FENDRAKE_PASSWORD";

// The password of --user for one run, never from an argument (which every user sees in the
// process list). In this order: the first line of passwordFile (when given; a file that
// others may read is used, with a warning in *warning), the variable FENDRAKE_PASSWORD (removed
// from the environment once read, so the SMB helpers do not inherit it), else a prompt without
// echo on the controlling terminal. cancelFd (may be -1) becoming readable abandons the prompt
// (a signal while the user types). Nothing and *error when no source gives one.
std::optional<QString> ReadCliPassword(const QString& user, const QString& passwordFile, int cancelFd,
                                       QString* error, QString* warning);

// The first line of a password file's bytes, without its line end ("\n" or "\r\n").
QString PasswordFromFileBytes(const QByteArray& bytes);

}  // namespace fendrake
