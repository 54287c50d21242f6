// SPDX-License-Identifier: MIT
#include "engine/run/AfterSearchRun.h"

#include <QDateTime>
#include <algorithm>

#include "engine/run/SearchEngine.h"
#include "results/PathFileSystems.h"

namespace fendrake {

// Returns a default ReportCoverage, with an empty summary and no rows, when every notSearched
// count is zero, even if the ledger holds entries.
ReportCoverage ReportCoverageOf(const CoverageLedger& ledger, bool again) {
    const CoverageLedger::Totals totals = ledger.totals();
    ReportCoverage coverage;
    if (std::all_of(totals.notSearched.begin(), totals.notSearched.end(), [](quint64 n) { return n == 0; })) return coverage;
    coverage.summary = CoverageSummaryLine(totals, again);
    // A nonzero entriesDropped means the ledger kept only its first kMaxEntries entries, so the
    // summary says that only those are listed.
    if (totals.entriesDropped != 0)
        coverage.summary += QStringLiteral(" (the first %1 are listed)").arg(GroupedNumber(CoverageLedger::kMaxEntries));
    // Rows follow the ledger's own order, one per kept entry.
    for (const CoverageEntry& e : ledger.entries())
        coverage.rows.push_back({e.where, CoverageKindText(e.kind), e.reason});
    return coverage;
}

// Snapshots the engine once. now is the wall clock in seconds at this call. sink and fileSystems
// are stored as raw pointers, so the caller must keep both alive while the context is used.
AfterSearchContext AfterSearchContextOf(SearchEngine& engine, MessageSink* sink, const PathFileSystems& fileSystems) {
    AfterSearchContext context;
    context.records = engine.runRecords();
    context.options = engine.options();
    context.scheduled = engine.scheduled();
    context.sink = sink;
    context.fileSystems = &fileSystems;
    context.now = QDateTime::currentSecsSinceEpoch();
    context.elapsedText = engine.ElapsedText();
    context.tempFolder = engine.tempFolder();
    context.coverage = ReportCoverageOf(engine.coverage(), engine.searchingAgain());
    return context;
}

}  // namespace fendrake
