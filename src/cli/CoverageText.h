// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include "engine/CoverageLedger.h"
#include "results/ReportWriter.h"

namespace fendrake {

// The whole ledger as one JSON object {"coverage": {totals, notSearched per kind, entries,
// entriesDropped, partial}}, without a line end (the last line of --json).
QByteArray CoverageJsonObject(const CoverageLedger& ledger);

// The ledger as JSON lines for --coverage: one {"kind","where","reason","error"} object per
// entry, then one {"totals": {...}} line; every line ends with "\n".
QByteArray CoverageJsonLines(const CoverageLedger& ledger);

// The HTML report's "Not searched" section: the summary line and one row (where, what,
// reason) per entry kept; nothing when the run left nothing out.
ReportCoverage ReportCoverageOf(const CoverageLedger& ledger);

}  // namespace fendrake
