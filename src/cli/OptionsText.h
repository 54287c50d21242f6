// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "options/SearchOptions.h"

namespace fendrake {

// "fendrake-cli show FILE.so": the criteria, targets and after-search choices of a record, one
// "Label: value" line each, criteria that are off shown as "any", then the same search as
// command-line flags ready to paste.
QString DescribeSearchOptions(const SearchOptions& options);

// The arguments as one line for a POSIX shell: arguments with characters the shell would
// interpret are put in single quotes.
QString ShellQuoted(const QStringList& args);

}  // namespace fendrake
