// SPDX-License-Identifier: MIT
#include "ui/shell/DesktopAfterSearch.h"

#include <QDateTime>

#include "platform/LocalFileSystem.h"
#include "results/AfterSearch.h"
#include "results/PathFileSystems.h"

namespace fendrake {

SearchEngine::AfterSearchWork MakeDesktopAfterSearchWork(MessageSink* sink) {
    return [sink](SearchEngine& engine) {
        LocalFileSystem local;
        const PathFileSystems fileSystems(local, &engine.network().fileSystem());
        AfterSearchContext context;
        context.records = engine.records().snapshot();
        context.options = engine.options();
        context.scheduled = engine.scheduled();
        context.sink = sink;
        context.fileSystems = &fileSystems;
        context.now = QDateTime::currentSecsSinceEpoch();
        context.elapsedText = engine.ElapsedText();
        context.tempFolder = engine.tempFolder();
        SaveReportAfterSearch(context);
    };
}

}  // namespace fendrake
