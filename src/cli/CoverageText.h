// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include "engine/CoverageLedger.h"
#include "engine/run/AfterSearchRun.h"

namespace fendrake {

// The whole ledger as one JSON object {"coverage": {totals, notSearched per kind, entries,
// entriesDropped, partial}}, without a line end (the last line of --json).
QByteArray CoverageJsonObject(const CoverageLedger& ledger);

// The ledger as JSON lines for --coverage: one {"kind","where","reason","error"} object per
// entry, then one {"totals": {...}} line; every line ends with "\n".
QByteArray CoverageJsonLines(const CoverageLedger& ledger);


}  // namespace fendrake
