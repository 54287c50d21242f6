// SPDX-License-Identifier: MIT
// Walks a local folder with Fendrake's folder walker and content search (bench/walk/run.sh
// compares it with grep -rliF on the same folder):
//   fendrake-walk-bench FOLDER TEXT [MASKS]
// FOLDER may be a UNC path "\\HOST\share" (guest login; run inside the Samba lab).
// An empty TEXT walks without a content test (a listing of the whole tree).
// Prints "walk <files found> <seconds>"; with FENDRAKE_WALK_LIST set, the found paths too.
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/FileCriteria.h"
#include "engine/FolderWalker.h"
#include "platform/LocalFileSystem.h"
#include "platform/SmbFileSystem.h"
#include "results/ResultRecordList.h"

using namespace fendrake;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER TEXT [MASKS]\n", argv[0]);
        return 2;
    }
    SearchOptions options;
    options.FileName = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("*");
    options.ContainingStrings = QString::fromLocal8Bit(argv[2]);
    options.ContainingText = !options.ContainingStrings.isEmpty();
    FileCriteria criteria;
    criteria.PrepareCriteria(options, {});
    std::atomic<bool> running{true};
    ResultRecordList records;
    WalkShared shared;
    shared.criteria = &criteria;
    shared.running = &running;
    shared.records = &records;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<FileSystem> fileSystem;
    if (folder.startsWith(QLatin1String("\\\\")))
        fileSystem = std::make_unique<SmbFileSystem>();
    else
        fileSystem = std::make_unique<LocalFileSystem>();
    FileSystem& fs = *fileSystem;

    const auto start = std::chrono::steady_clock::now();
    FolderWalker walker(shared, fs, 0);
    walker.WalkFolder(folder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (std::getenv("FENDRAKE_WALK_LIST")) {
        for (const ResultRecord* r : records.snapshot())
            std::printf("%s\n", qPrintable(fs.join(r->location, r->name)));
    }
    std::printf("walk %llu %.3f\n", static_cast<unsigned long long>(records.count()), seconds);
    return 0;
}
