// SPDX-License-Identifier: MIT
// Measurements of bench/probe/run.sh (run inside the private namespace the script makes):
//   fendrake-probe-bench probe FIRST LAST [smbport 0|1] [maxprobes N] [list FILE]
//       a search over the address range FIRST..LAST: prints "online N hosts T s" (and writes
//       the addresses found online to FILE, one a line)
//   fendrake-probe-bench search HOST,HOST,...
//       a whole search (mask "*") of every share of the hosts: prints "records N T s"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "engine/MessageSink.h"
#include "engine/run/IpRange.h"
#include "engine/run/SearchEngine.h"
#include "options/SearchOptions.h"
#include "settings/IniSettingsStore.h"
#include "shell/LogEntry.h"

using namespace fendrake;

namespace {

// Counts what a main window would be shown, and answers the Stop Search command.
class CountingSink : public MessageSink {
public:
    void postResultFound(qint16, const ResultRecord*) override { ++results; }
    void postSearchingIn(qint16, std::unique_ptr<QString>) override {}
    void postSearchStatus(const SearchEngine*) override {}
    void postLogEntry(std::unique_ptr<LogEntry> entry) override {
        static const QString suffix = QStringLiteral(" is online");
        if (!entry->text.endsWith(suffix)) return;
        ++online;
        std::lock_guard lock(mutex);
        // "Host \\10.0.0.7 is online"
        onlineNames << entry->text.mid(7, entry->text.size() - 7 - suffix.size());
    }
    void postStopSearch() override {
        std::lock_guard lock(mutex);
        stopCommand = true;
        changed.notify_all();
    }
    bool waitStop(int seconds) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopCommand; });
    }

    std::atomic<int> results{0};
    std::atomic<int> online{0};
    std::mutex mutex;
    std::condition_variable changed;
    bool stopCommand = false;
    QStringList onlineNames;  // guarded by mutex
};

// Peak resident memory of this process in MiB (VmHWM), the main-process figure of a run.
double PeakRssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

int Run(SearchOptions& options, ProgramSettings& settings, CountingSink& sink, double* seconds) {
    SearchEngine engine(&sink, false, &settings);
    const auto start = std::chrono::steady_clock::now();
    engine.Start(&options);
    if (!sink.waitStop(600)) return 1;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    engine.Stop(true);
    engine.WaitUntilIdle(60000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    ProgramSettings settings(store);
    SearchOptions options;
    CountingSink sink;
    double seconds = 0;
    QString listFile;

    if (args.size() >= 4 && args[1] == QLatin1String("probe")) {
        options.ComputersSearch = false;
        options.FileName = QStringLiteral("*");
        options.IpRanges = {RangeToStored(args[2] + QStringLiteral(" - ") + args[3])};
        for (int i = 4; i + 1 < args.size(); i += 2) {
            if (args[i] == QLatin1String("smbport")) settings.performance.ProbeSmbPort = args[i + 1] != QLatin1String("0");
            if (args[i] == QLatin1String("maxprobes")) settings.performance.MaxProbes = args[i + 1].toInt();
            if (args[i] == QLatin1String("list")) listFile = args[i + 1];
        }
        if (Run(options, settings, sink, &seconds) != 0) return 1;
        QFile list(listFile);
        if (!listFile.isEmpty() && list.open(QIODevice::WriteOnly)) list.write(sink.onlineNames.join(QLatin1Char('\n')).toUtf8() + '\n');
        std::printf("online %d hosts %.3f s\n", sink.online.load(), seconds);
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("search")) {
        options.ComputersSearch = true;
        options.FileName = QStringLiteral("*");
        options.ComputersList = args[2].split(QLatin1Char(','));
        if (Run(options, settings, sink, &seconds) != 0) return 1;
        std::printf("records %d %.3f s peak-rss %.1f MiB (MaxThreads %d)\n", sink.results.load(), seconds,
                    PeakRssMiB(), settings.performance.MaxThreads);
        return 0;
    }
    std::fprintf(stderr, "usage: %s probe FIRST LAST [smbport 0|1] [maxprobes N] [list FILE] | search HOST,...\n", argv[0]);
    return 2;
}
