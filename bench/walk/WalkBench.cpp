// SPDX-License-Identifier: MIT
// Walks a local folder with Fendrake's folder walker and content search (bench/walk/run.sh
// compares it with grep -rliF on the same folder):
//   fendrake-walk-bench FOLDER TEXT [MASKS]
// FOLDER may be a UNC path "\\HOST\share" (guest login; run inside the Samba lab).
// An empty TEXT walks without a content test (a listing of the whole tree).
// Prints "walk <files found> <seconds> rss <peak MiB of this process> helpers <most SMB helpers
// at once>"; with FENDRAKE_WALK_LIST set, the found paths too. A UNC walk reads ahead as a
// search does; FENDRAKE_WALK_PLAIN=1 walks without read-ahead.
#include <QFile>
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

namespace {

// Peak resident memory of this process in MiB (VmHWM).
double PeakRssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

}  // namespace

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
    SmbFileSystem* smb = nullptr;
    if (folder.startsWith(QLatin1String("\\\\"))) {
        fileSystem = std::make_unique<SmbFileSystem>();
        smb = static_cast<SmbFileSystem*>(fileSystem.get());
        if (qEnvironmentVariableIntValue("FENDRAKE_WALK_PLAIN") == 0)
            shared.readAhead = &ReadAheadBudget::process();
    } else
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
    std::printf("walk %llu %.3f rss %.1f helpers %d\n", static_cast<unsigned long long>(records.count()), seconds,
                PeakRssMiB(), smb ? smb->client().pool().peakCount() : 0);
    return 0;
}
