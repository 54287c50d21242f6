// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include "engine/CoverageLedger.h"
#include "results/ReportWriter.h"

namespace fendrake {

// The last line of a search on standard error: what was searched, then what was not, as in
// "Searched 12 hosts, 31 shares, 48,210 folders, 1.2 GB read; not searched: 2 hosts offline,
// 1 login failed, 3 folders not listed" ("not searched: nothing" for a complete run).
QString CoverageSummaryLine(const CoverageLedger::Totals& totals);

// "48,210": digits grouped by three with commas.
QString GroupedNumber(quint64 n);
// "512 bytes", "3.4 KB", "1.2 GB" (units of 1024).
QString ByteSizeText(quint64 bytes);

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
