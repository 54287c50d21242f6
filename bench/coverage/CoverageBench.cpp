// SPDX-License-Identifier: MIT
// The memory of the coverage ledger when a walk meets a share of denied folders: the folder
// walker walks a share whose N subfolders all refuse their listing, once for each N, and the
// bench prints what the ledger holds against what a ledger keeping every failure would hold
// (the same failures, kept in a plain list in the same run):
//   fendrake-coverage-bench [N...]        (default 1000 10000 100000)
// One line per N: "denied N counted C kept K dropped D ledger B unbounded U ratio U/B".
#include <QString>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/CoverageLedger.h"
#include "engine/FileCriteria.h"
#include "engine/FolderWalker.h"
#include "results/ResultRecordList.h"

using namespace fendrake;

namespace {

const QString kShare = QStringLiteral("\\\\bench\\denied");

// A share whose top folder lists `folders` subfolders, each of which refuses its listing.
// It also keeps every failure it hands out, as a ledger without a bound would.
class DeniedShare : public FileSystem {
public:
    explicit DeniedShare(int folders) : folders_(folders) {}

    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override {
        if (folder == kShare) {
            for (int i = 0; i < folders_; ++i) {
                FileInfo e;
                e.name = QStringLiteral("folder%1").arg(i, 6, 10, QLatin1Char('0'));
                e.fullPath = join(folder, e.name);
                e.attributes = kAttrDirectory;
                if (!onEntry(e)) break;
            }
            return {};
        }
        IoStatus denied(EACCES, QStringLiteral("Cannot list \"%1\": Permission denied").arg(folder));
        std::lock_guard lock(mutex_);
        everyFailure_.push_back({CoverageKind::FolderNotListed, folder, denied.message(), EACCES});
        return denied;
    }
    IoStatus stat(const QString&, FileInfo*) override { return IoStatus(ENOSYS, QStringLiteral("no stat")); }
    std::unique_ptr<RandomAccessFile> open(const QString&, OpenMode, IoStatus* status) override {
        *status = IoStatus(ENOSYS, QStringLiteral("no open"));
        return nullptr;
    }
    IoStatus copy(const QString&, const QString&, bool) override { return IoStatus(ENOSYS, {}); }
    IoStatus remove(const QString&) override { return IoStatus(ENOSYS, {}); }
    IoStatus rename(const QString&, const QString&) override { return IoStatus(ENOSYS, {}); }
    IoStatus setAttributes(const QString&, quint32) override { return IoStatus(ENOSYS, {}); }
    IoStatus createFolderPath(const QString&) override { return IoStatus(ENOSYS, {}); }
    QString join(const QString& folder, const QString& name) const override { return folder + u'\\' + name; }

    std::size_t unboundedBytes() const {
        std::size_t bytes = everyFailure_.capacity() * sizeof(CoverageEntry);
        for (const CoverageEntry& e : everyFailure_) bytes += std::size_t(e.where.capacity() + e.reason.capacity()) * sizeof(QChar);
        return bytes;
    }

private:
    const int folders_;
    std::mutex mutex_;
    std::vector<CoverageEntry> everyFailure_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 10000, 100000};

    SearchOptions options;
    options.FileName = QStringLiteral("*");
    FileCriteria criteria;
    criteria.PrepareCriteria(options, {});
    std::size_t largest = 0, smallest = 0;
    for (const int n : counts) {
        std::atomic<bool> running{true};
        ResultRecordList records;
        CoverageLedger ledger;
        ledger.reset(1);
        WalkShared shared;
        shared.criteria = &criteria;
        shared.running = &running;
        shared.records = &records;
        shared.coverage = &ledger;
        DeniedShare fs(n);
        {
            FolderWalker walker(shared, fs, 0);
            walker.WalkFolder(kShare);
        }
        const CoverageLedger::Totals t = ledger.totals();
        const std::size_t bytes = ledger.memoryBytes();
        const std::size_t unbounded = fs.unboundedBytes();
        largest = std::max(largest, bytes);
        smallest = smallest == 0 ? bytes : std::min(smallest, bytes);
        std::printf("denied %d counted %llu kept %zu dropped %llu ledger %zu unbounded %zu ratio %.1f\n", n,
                    static_cast<unsigned long long>(t.notSearched[std::size_t(CoverageKind::FolderNotListed)]),
                    ledger.entries().size(), static_cast<unsigned long long>(t.entriesDropped), bytes, unbounded,
                    double(unbounded) / double(bytes));
        if (t.notSearched[std::size_t(CoverageKind::FolderNotListed)] != quint64(n)) {
            std::fprintf(stderr, "the ledger counted %llu of %d denied folders\n",
                         static_cast<unsigned long long>(t.notSearched[std::size_t(CoverageKind::FolderNotListed)]), n);
            return 1;
        }
    }
    std::printf("ledger bound: largest %zu bytes, smallest %zu bytes (bound: %zu entries of at most %lld characters "
                "each for place and reason)\n",
                largest, smallest, CoverageLedger::kMaxEntries, static_cast<long long>(CoverageLedger::kMaxTextChars));
    return 0;
}
