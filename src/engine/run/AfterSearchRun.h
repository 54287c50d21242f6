// SPDX-License-Identifier: MIT
#pragma once

#include "engine/CoverageLedger.h"
#include "results/AfterSearch.h"
#include "results/ReportWriter.h"

namespace fendrake {

class MessageSink;
class PathFileSystems;
class SearchEngine;

// The HTML report's "Not searched" section: the summary line and one row (where, what,
// reason) per entry kept; nothing when the run left nothing out. again: the ledger is of a run
// that searched again what an earlier one left out (its summary says so).
ReportCoverage ReportCoverageOf(const CoverageLedger& ledger, bool again = false);

// What the end-of-search step needs from a finished run. The desktop program and the
// command-line tool build it alike, so their automatic reports of one run are the same file.
// After "Search these again" it holds only the records that run found: the earlier run's report
// and after-search action had the others.
AfterSearchContext AfterSearchContextOf(SearchEngine& engine, MessageSink* sink, const PathFileSystems& fileSystems);

}  // namespace fendrake
