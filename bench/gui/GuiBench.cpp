// SPDX-License-Identifier: MIT
// The road from the engines to the window under a flood: 8 threads post 500,000 log entries
// and 1,000,000 found records. Fendrake's road (coalesced events, batches into the log pane and
// the results pane of the real main window) against the plain Qt way (one posted event per
// message, each appended to a QStandardItemModel log and a QListWidget result list), in the
// same run. Both show the same texts: a found file's seven column texts (the baseline joins
// them in its one item) and a log line's stamp, icon and message (both format the stamp once
// a second). The flood's log texts are made before the clock starts: they are the engine's work,
// and both sides are given the same. Printed: total time until everything is shown, the longest
// stall of the event loop (a 5 ms timer's longest gap minus 5 ms), while the posters run and
// after, and the ratio baseline / Fendrake.
//
// usage: fendrake-gui-bench [SCALE [ROUNDS]]   (SCALE multiplies both counts, default 1; ROUNDS
// of each side, taken in turns, default 3)
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

#include "engine/MessageSink.h"
#include "results/ResultColumns.h"
#include "results/ResultRecord.h"
#include "shell/LogLine.h"
#include "ui/shell/LogsForm.h"
#include "ui/shell/MainFrame.h"
#include "ui/results/ResultsPane.h"
#include "ui/shell/ShellIcons.h"

using namespace fendrake;

namespace {

constexpr int kThreads = 8;
constexpr int kProbeMs = 5;

struct Flood {
    qint64 logEntries = 500000;
    qint64 records = 1000000;
};

// A few thousand distinct records; the flood names them again and again (the panes copy what
// they show, so repeats cost what new records cost). A folder's files come one after another,
// as a walk finds them.
std::vector<ResultRecord> MakeRecords() {
    std::vector<ResultRecord> records(4096);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].name = QStringLiteral("file%1.txt").arg(i);
        records[i].location = QStringLiteral("\\\\127.0.0.2\\share\\folder%1").arg(i / 42);
        records[i].size = quint64(i) * 1000;
        records[i].typeName = QStringLiteral("Text Document");
        // Created and changed differ, as they mostly do: each is a text of its own.
        records[i].created = 1600000000 + qint64(i) * 977;
        records[i].changed = 1700000000 + qint64(i) * 61;
    }
    return records;
}

// The log messages of one poster, made before the clock starts: their texts are the engine's
// work, not the road's, and both sides are given the same.
struct PosterLog {
    std::vector<std::unique_ptr<QString>> folders;  // "Searching in" lines (odd steps)
    std::vector<std::unique_ptr<LogEntry>> entries;  // log entries (even steps)
};

std::vector<PosterLog> MakeLogs(const Flood& flood) {
    std::vector<PosterLog> logs(kThreads);
    const qint64 perThread = flood.logEntries / kThreads;
    for (PosterLog& log : logs)
        for (qint64 i = 0; i < perThread; ++i) {
            if (i % 2)
                log.folders.push_back(std::make_unique<QString>(QStringLiteral("\\\\127.0.0.2\\share\\folder%1").arg(i)));
            else
                log.entries.push_back(std::make_unique<LogEntry>(0, QStringLiteral("Host \\\\127.0.0.%1 is online").arg(i % 250), 3, 0));
        }
    return logs;
}

// Posts the flood through a sink from kThreads threads; half the log lines are "Searching in".
void PostFlood(MessageSink& sink, const Flood& flood, const std::vector<ResultRecord>& records, std::vector<PosterLog>& logs) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const qint64 logCount = flood.logEntries / kThreads, found = flood.records / kThreads;
            const qint64 steps = std::max(logCount, found);
            PosterLog& log = logs[std::size_t(t)];
            for (qint64 i = 0; i < steps; ++i) {
                if (i < found) sink.postResultFound(qint16(t), &records[std::size_t(i) % records.size()]);
                if (i < logCount) {
                    if (i % 2)
                        sink.postSearchingIn(qint16(t), std::move(log.folders[std::size_t(i / 2)]));
                    else
                        sink.postLogEntry(std::move(log.entries[std::size_t(i / 2)]));
                }
            }
        });
    for (auto& thread : threads) thread.join();
}

// The longest gap between two ticks of a fast timer, minus its interval; apart for the gaps
// that ended while the posters still ran (the window shares the processor with 8 busy threads
// then) and those after.
class StallProbe {
public:
    explicit StallProbe(const std::atomic<qint64>& postedNs) : postedNs_(postedNs) {
        timer_.setInterval(kProbeMs);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.nsecsElapsed();
            qint64& longest = postedNs_.load() == 0 ? longestPosting_ : longestAfter_;
            longest = std::max(longest, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longestPosting_ = longestAfter_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    static double Stall(qint64 gapNs) { return std::max(0.0, double(gapNs) / 1e6 - kProbeMs); }
    double stallMs() const { return Stall(std::max(longestPosting_, longestAfter_)); }
    double postingStallMs() const { return Stall(longestPosting_); }
    double afterStallMs() const { return Stall(longestAfter_); }

private:
    const std::atomic<qint64>& postedNs_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longestPosting_ = 0, longestAfter_ = 0;
};

struct Outcome {
    double seconds = 0;
    double stallMs = 0;
    double postingStallMs = 0;  // of gaps that ended while the posters ran
    double afterStallMs = 0;
    double postedSeconds = 0;  // until the last message was posted
    double cpuSeconds = 0;     // processor time of the whole process (posters and window)
    double windowCpuSeconds = 0;  // of the window's thread alone
};

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Runs the event loop until done() or the time limit; the flood is posted by a thread of its own.
template <typename Done>
Outcome RunFlood(MessageSink& sink, const Flood& flood, const std::vector<ResultRecord>& records, Done done) {
    std::vector<PosterLog> logs = MakeLogs(flood);
    std::atomic<qint64> postedNs{0};
    StallProbe probe(postedNs);
    QElapsedTimer clock;
    const double cpuBefore = ProcessCpuSeconds();
    const double windowCpuBefore = ThreadCpuSeconds();
    probe.start();
    clock.start();
    std::thread poster([&] {
        PostFlood(sink, flood, records, logs);
        postedNs = clock.nsecsElapsed();
    });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > 600000) loop.quit();
    });
    check.start(1);
    loop.exec();
    probe.stop();
    Outcome outcome{double(clock.nsecsElapsed()) / 1e9, probe.stallMs(), probe.postingStallMs(), probe.afterStallMs(), 0,
                    ProcessCpuSeconds() - cpuBefore, ThreadCpuSeconds() - windowCpuBefore};
    poster.join();
    outcome.postedSeconds = double(postedNs.load()) / 1e9;
    if (!done()) std::fprintf(stderr, "gui-bench: the flood was not shown within the time limit\n");
    return outcome;
}

// Lets a new window finish its first layout and paint (tens of milliseconds for the main
// window) before the flood: that belongs to opening the window, not to the flood.
void Settle() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// ---------------------------------------------------------------------------------------------
// The plain Qt way: one posted event per message, one model row per event.

class MessageEvent : public QEvent {
public:
    MessageEvent(int number, qint16 slot, const ResultRecord* record, std::unique_ptr<QString> text)
        : QEvent(QEvent::Type(number)), slot(slot), record(record), text(std::move(text)) {}
    qint16 slot;
    const ResultRecord* record;
    std::unique_ptr<QString> text;
};

class BaselineWindow : public QObject, public MessageSink {
public:
    BaselineWindow() {
        logModel_.setColumnCount(1);
        logView_.setModel(&logModel_);
        logView_.setUniformRowHeights(true);
        logView_.resize(800, 250);
        results_.setUniformItemSizes(true);
        results_.resize(800, 500);
        logView_.show();
        results_.show();
        icon_ = BundledIcon(u"log-working");
    }
    void postResultFound(qint16 slot, const ResultRecord* record) override {
        QCoreApplication::postEvent(this, new MessageEvent(WM_RESULT_FOUND, slot, record, nullptr));
    }
    void postSearchingIn(qint16 slot, std::unique_ptr<QString> path) override {
        QCoreApplication::postEvent(this, new MessageEvent(WM_LOG_SEARCHING_IN, slot, nullptr, std::move(path)));
    }
    void postSearchStatus(const SearchEngine*) override {}
    void postLogEntry(std::unique_ptr<LogEntry> entry) override {
        QCoreApplication::postEvent(this, new MessageEvent(WM_LOG_ENTRY, -1, nullptr, std::make_unique<QString>(entry->text)));
    }
    void postStopSearch() override {}

    bool event(QEvent* e) override {
        auto* m = dynamic_cast<MessageEvent*>(e);
        if (!m) return QObject::event(e);
        if (m->type() == QEvent::Type(WM_RESULT_FOUND)) {
            // The seven texts the results list shows, formatted the same way, in one item.
            QString row;
            for (int column = 0; column < kResultColumnCount; ++column) {
                if (column) row += u'\t';
                row += ResultColumnText(*m->record, column);
            }
            results_.addItem(row);
        } else {
            const QString message = m->type() == QEvent::Type(WM_LOG_SEARCHING_IN) ? SearchingInLineText(m->slot, *m->text)
                                                                                   : LogEntryLineText(m->slot, *m->text);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            if (now != stampTime_) {
                stampTime_ = now;
                stamp_ = StampedLogLine(now, QString());
            }
            // Appended rather than put on top: a QStandardItemModel moves every row for an
            // insertion at 0, which would make this baseline quadratic.
            logModel_.appendRow(new QStandardItem(icon_, stamp_ + message));
        }
        return true;
    }
    qint64 shown() const { return qint64(logModel_.rowCount()) + results_.count(); }

private:
    QStandardItemModel logModel_;
    QTreeView logView_;
    QListWidget results_;
    QIcon icon_;
    qint64 stampTime_ = -1;
    QString stamp_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double scale = argc > 1 ? std::max(0.001, std::atof(argv[1])) : 1.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    Flood flood;
    flood.logEntries = qint64(double(flood.logEntries) * scale) / kThreads * kThreads;
    flood.records = qint64(double(flood.records) * scale) / kThreads * kThreads;
    const std::vector<ResultRecord> records = MakeRecords();
    std::printf("flood: %lld log entries and %lld found records from %d threads\n", static_cast<long long>(flood.logEntries),
                static_cast<long long>(flood.records), kThreads);

    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    QSettings(settings, QSettings::IniFormat).setValue(QStringLiteral("Performance/LogLevel"), 0);
    const bool onlyOurs = qEnvironmentVariableIsSet("GUI_BENCH_ONLY_OURS");

    auto runOurs = [&] {
        MainFrameSetup setup;
        setup.settingsFile = settings;
        setup.runUpdateCheck = false;
        setup.useTray = false;
        CMainFrame frame(setup);
        frame.resize(1280, 900);
        if (!qEnvironmentVariableIsSet("GUI_BENCH_HIDDEN")) frame.show();
        Settle();
        return RunFlood(frame.sink(), flood, records, [&] {
            return frame.logPane()->lineCount() == flood.logEntries && frame.resultsPane()->resultCount() == flood.records;
        });
    };
    auto runBaseline = [&] {
        BaselineWindow window;
        Settle();
        return RunFlood(window, flood, records, [&] { return window.shown() == flood.logEntries + flood.records; });
    };
    auto print = [](const char* name, const Outcome& o) {
        std::printf("%s: %.2f s (all posted after %.2f s; processor time %.2f s, %.2f s of it the window's thread), "
                    "longest event-loop stall %.1f ms (%.1f ms while posting, %.1f ms after)\n",
                    name, o.seconds, o.postedSeconds, o.cpuSeconds, o.windowCpuSeconds, o.stallMs, o.postingStallMs,
                    o.afterStallMs);
        std::fflush(stdout);
    };
    // Rounds in turns, so that a passing load falls on both sides alike; each side's time is its
    // best round, its stall the longest of all its rounds.
    Outcome ours, baseline;
    double oursStall = 0, baselineStall = 0;
    for (int round = 0; round < rounds; ++round) {
        const Outcome o = runOurs();
        print("  fendrake", o);
        oursStall = std::max(oursStall, o.stallMs);
        if (round == 0 || o.seconds < ours.seconds) ours = o;
        if (onlyOurs) continue;
        const Outcome b = runBaseline();
        print("  baseline", b);
        baselineStall = std::max(baselineStall, b.stallMs);
        if (round == 0 || b.seconds < baseline.seconds) baseline = b;
    }
    std::printf("fendrake, best of %d: %.2f s (processor time %.2f s, %.2f s of it the window's thread); longest stall "
                "of all rounds %.1f ms\n",
                rounds, ours.seconds, ours.cpuSeconds, ours.windowCpuSeconds, oursStall);
    if (onlyOurs) return 0;
    std::printf("baseline (QStandardItemModel + QListWidget, one event per message), best of %d: %.2f s (processor time "
                "%.2f s, %.2f s of it the window's thread); longest stall of all rounds %.1f ms\n",
                rounds, baseline.seconds, baseline.cpuSeconds, baseline.windowCpuSeconds, baselineStall);
    std::printf("ratio baseline/fendrake: %.2f (time), %.2f (processor time); stall %.1f ms vs %.1f ms\n",
                baseline.seconds / ours.seconds, baseline.cpuSeconds / ours.cpuSeconds, oursStall, baselineStall);
    const bool goal = oursStall <= 50 && baseline.seconds / ours.seconds >= 5;
    std::printf("goal (stall <= 50 ms, >= 5x faster): %s\n", goal ? "met" : "NOT met");
    return 0;
}
