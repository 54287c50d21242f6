// SPDX-License-Identifier: MIT
// Measures the SMB file system of Fendrake (bench/smb/run.sh compares it with smbclient):
//   fendrake-smb-bench list UNC THREADS   walk a share recursively, folders spread over threads
//   fendrake-smb-bench read UNC THREADS   walk, then read every file in 1 MiB reads
//   fendrake-smb-bench rss UNC            resident memory of one idle helper after a listing
// Prints one line "<what> <count> <bytes> <seconds>".
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SmbFileSystem.h"

using namespace fendrake;

namespace {

struct Totals {
    std::atomic<qint64> entries{0};
    std::atomic<qint64> bytes{0};
    std::atomic<int> errors{0};
};

// Folders wait in a queue; a worker lists one and queues its subfolders, and reads the files
// it found when asked to.
void walk(SmbFileSystem& fs, const QString& root, int threads, bool readFiles, Totals* totals)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QString> folders{root};
    int busy = 0;
    auto worker = [&] {
        std::vector<char> buf(1 << 20);
        for (;;) {
            QString folder;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !folders.empty() || busy == 0; });
                if (folders.empty())
                    return;
                folder = folders.front();
                folders.pop_front();
                ++busy;
            }
            QStringList files, subfolders;
            const IoStatus status = fs.list(folder, [&](const FileInfo& info) {
                (info.isDirectory() ? subfolders : files).append(info.fullPath);
                return true;
            });
            if (!status.ok()) {
                std::fprintf(stderr, "%s\n", qPrintable(status.message()));
                ++totals->errors;
            }
            totals->entries += files.size() + subfolders.size();
            {
                std::lock_guard lock(mutex);
                for (const QString& s : std::as_const(subfolders))
                    folders.push_back(s);
            }
            changed.notify_all();
            for (const QString& path : std::as_const(files)) {
                if (!readFiles)
                    break;
                IoStatus st;
                auto file = fs.open(path, OpenMode::ReadOnly, &st);
                qint64 got = 0;
                while (file && (st = file->read(buf.data(), static_cast<qint64>(buf.size()), &got)).ok() && got > 0)
                    totals->bytes += got;
                if (!st.ok()) {
                    std::fprintf(stderr, "%s\n", qPrintable(st.message()));
                    ++totals->errors;
                }
            }
            {
                std::lock_guard lock(mutex);
                --busy;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(worker);
    for (auto& t : pool)
        t.join();
}

// A /proc field in KiB ("VmRSS:" of status, "Private_Dirty:" of smaps_rollup), -1 if absent.
long procKiB(qint64 pid, const char* file, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s list|read|rss UNC [THREADS]\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString root = QString::fromLocal8Bit(argv[2]);
    const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    SmbFileSystem fs;
    if (mode == QLatin1String("rss")) {
        Totals totals;
        walk(fs, root, 1, false, &totals);
        const QList<qint64> pids = fs.client().pool().helperPids();
        for (qint64 pid : pids)
            std::printf("helper pid %lld: rss %ld KiB, private dirty %ld KiB\n", static_cast<long long>(pid),
                        procKiB(pid, "status", "VmRSS:"), procKiB(pid, "smaps_rollup", "Private_Dirty:"));
        return pids.isEmpty() ? 1 : 0;
    }
    Totals totals;
    const auto start = std::chrono::steady_clock::now();
    walk(fs, root, threads, mode == QLatin1String("read"), &totals);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %lld %lld %.3f\n", qPrintable(mode), static_cast<long long>(totals.entries.load()),
                static_cast<long long>(totals.bytes.load()), seconds);
    return totals.errors.load() ? 1 : 0;
}
