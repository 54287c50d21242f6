// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>
#include <mutex>

#include "engine/run/SearchEngine.h"

namespace fendrake {

class MessageSink;

// What the end-of-search work of a run did with its report, for the tool's exit code.
// Thread safety: written on the after-search thread, read by the main thread; guarded.
class AfterSearchOutcome {
public:
    void setReport(bool wanted, const QString& path, bool written);
    bool reportWanted() const;
    bool reportWritten() const;
    QString reportPath() const;

private:
    mutable std::mutex mutex_;
    bool wanted_ = false;   // guarded by mutex_
    bool written_ = false;  // guarded by mutex_
    QString path_;          // guarded by mutex_
};

// The engine's after-search work: the automatic report and the after-search action of the
// run's options (SaveReportAfterSearch), over the local file system and the engine's network,
// posting its log lines to sink. outcome (may be null) learns whether the report was written.
// sink and outcome must outlive the engine's runs.
SearchEngine::AfterSearchWork MakeCliAfterSearchWork(MessageSink* sink, std::shared_ptr<AfterSearchOutcome> outcome);

}  // namespace fendrake
