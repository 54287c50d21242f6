// SPDX-License-Identifier: MIT
#include "ui/shell/DesktopAfterSearch.h"

#include "engine/run/AfterSearchRun.h"
#include "platform/LocalFileSystem.h"
#include "results/PathFileSystems.h"

namespace fendrake {

SearchEngine::AfterSearchWork MakeDesktopAfterSearchWork(MessageSink* sink) {
    // The returned work keeps only the sink pointer, so the sink must stay valid for as long as an
    // engine can run this work.
    return [sink](SearchEngine& engine) {
        // Built on the stack each time the work runs and gone when it returns.
        LocalFileSystem local;
        const PathFileSystems fileSystems(local, &engine.network().fileSystem());
        SaveReportAfterSearch(AfterSearchContextOf(engine, sink, fileSystems));
    };
}

}  // namespace fendrake
