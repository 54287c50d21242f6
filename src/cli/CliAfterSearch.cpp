// SPDX-License-Identifier: MIT
#include "cli/CliAfterSearch.h"

#include "engine/run/AfterSearchRun.h"
#include "options/SearchOptions.h"
#include "platform/LocalFileSystem.h"
#include "results/AfterSearch.h"
#include "results/PathFileSystems.h"

namespace fendrake {

// The three values are set together under one lock, so readers never see a path from one run
// paired with a result from another.
void AfterSearchOutcome::setReport(bool wanted, const QString& path, bool written) {
    std::lock_guard lock(mutex_);
    wanted_ = wanted;
    path_ = path;
    written_ = written;
}

bool AfterSearchOutcome::reportWanted() const {
    std::lock_guard lock(mutex_);
    return wanted_;
}

bool AfterSearchOutcome::reportWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}

QString AfterSearchOutcome::reportPath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

// The work runs after a search, on the engine handed in; sink and outcome are captured by value,
// and outcome may be null.
SearchEngine::AfterSearchWork MakeCliAfterSearchWork(MessageSink* sink, std::shared_ptr<AfterSearchOutcome> outcome) {
    return [sink, outcome](SearchEngine& engine) {
        LocalFileSystem local;
        // Local paths and network paths are both resolved, the latter through the engine's network
        // file system.
        const PathFileSystems fileSystems(local, &engine.network().fileSystem());
        AfterSearchContext context = AfterSearchContextOf(engine, sink, fileSystems);

        const SearchOptions* options = context.options;
        // No options means no report is wanted.
        const bool wanted = options && options->AfterSearchResults;
        QString path;
        // The expected path is built from context.now and the chosen format; an empty results
        // directory leaves it empty, so written stays false.
        if (wanted && !options->AfterSearchResultsDir.isEmpty())
            path = PathFileSystems::JoinPath(options->AfterSearchResultsDir,
                                             AutomaticReportName(context.now, options->AfterSearchFormat));
        SaveReportAfterSearch(context);
        // With no outcome the report is still saved; only the record of it is skipped.
        if (!outcome) return;
        bool written = false;
        if (!path.isEmpty()) {
            // The report appears under its name only once complete, so its presence is the answer.
            FileInfo info;
            FileSystem* fs = fileSystems.For(path);
            // False when no file system covers the path or stat fails.
            written = fs && fs->stat(path, &info).ok();
        }
        outcome->setReport(wanted, path, written);
    };
}

}  // namespace fendrake
