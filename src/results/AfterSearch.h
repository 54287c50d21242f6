// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

#include "results/PathFileSystems.h"
#include "results/ReportWriter.h"
#include "results/ResultRecord.h"

namespace fendrake {

class MessageSink;
class SearchOptions;

// After-search actions; the value of AfterSearchAction.
enum AfterSearchAction : qint32 {
    kActionNone = 0,
    kActionCopy = 1,
    kActionMove = 2,
    kActionDelete = 3,
};

// What the end-of-search work needs of the engine whose search ended. Everything is borrowed
// and must stay valid and unchanged for the call.
struct AfterSearchContext {
    std::vector<const ResultRecord*> records;  // the engine's record list, in found order
    const SearchOptions* options = nullptr;    // the run's options (SaveReportAfterSearch only)
    bool scheduled = false;                    // the scheduled engine: its own log texts
    MessageSink* sink = nullptr;               // the window to report to; null posts nothing
    const PathFileSystems* fileSystems = nullptr;  // UNC paths to the network, others local
    qint64 now = 0;                            // end of the search, seconds since 1970 UTC
    QString elapsedText;                       // the engine's search time text
    // Folder under which each archive member gets a private extraction folder, removed again
    // after that member; empty for the system's temporary folder.
    QString tempFolder;
    // What the run could not search, for the HTML report's optional last section.
    ReportCoverage coverage{};
};

// The automatic report's file name for a search ending at now (local time) in a format:
// "20261205_134501.htm".
QString AutomaticReportName(qint64 now, qint32 format);

// What the automatic save did.
struct AutomaticReport {
    bool wanted = false;   // AfterSearchResults was set
    QString path;          // the file written or attempted; empty when no folder is set
    bool written = false;  // the report is complete under path
    IoStatus status;       // why it was not written
};

// The end-of-search step of a run, for the engine's after-search thread:
//  1. when AfterSearchResults is set, writes the report of AfterSearchFormat into
//     AfterSearchResultsDir under AutomaticReportName and logs "Search results saved in %s"
//     (level 2, image 8) or, for a scheduled search, "Scheduled search results saved in %s"
//     (level 0, image 0x404040). An empty folder writes nothing (never the root folder); that
//     and a failed write are logged at level 2 with image 10.
//  2. when AfterSearchAction is not 0, RunAfterSearchAction with AfterSearchFilesDir.
// Marking the engine idle is left to the caller. Never throws.
AutomaticReport SaveReportAfterSearch(const AfterSearchContext& context);

// Copies (1), moves (2) or deletes (3) every found file of context.records, in order, and
// logs each step (level 2, colour 0): the opening line (image 7), one line per file done
// (image 6), one line per file not done with the reason (image 10), and
// "End of after search actions" (image 9). Copy and move with an empty folder do nothing and
// log nothing; any other action value does nothing.
// Files land directly in folder under their own names. Copy replaces an existing target
// (unless it is read-only). Move never replaces: an existing name gets a free one
// ("a (2).txt"), and the source goes only after its copy is complete. Archive members are
// extracted into a private folder, copied from there, removed from their archive for move
// and delete, and the private folder is always removed. Never throws.
void RunAfterSearchAction(const AfterSearchContext& context, qint32 action, const QString& folder);

}  // namespace fendrake
