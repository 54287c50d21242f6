// SPDX-License-Identifier: MIT
// The network tree against a LAN of announcing hosts (bench/tree/run.sh starts them): the time
// from expanding "Entire Network" to every computer shown under its provider (NetBIOS,
// WS-Discovery, DNS-SD), and the longest stall of the window's event loop meanwhile, for the
// real tree widget; beside it the same reads done one after the other on the window's thread
// into a QStandardItemModel, which is how a tree that enumerates on expansion behaves when it
// waits for each read where it is asked for.
//
// usage: fendrake-tree-bench EXPECTED_COMPUTER_ITEMS [ROUNDS] (a computer under two providers counts twice)
// Before the rounds it waits (at most 120 s) until every provider lists its computers, so
// that NetBIOS browse lists that are still filling do not count as slowness.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <deque>
#include <ctime>
#include <functional>
#include <future>

#include "network/NetLog.h"
#include "network/NetNeighbourhood.h"
#include "ui/network/CQDTreeCtrl.h"

using namespace fendrake;

namespace {

constexpr int kProbeMs = 5;
constexpr qint64 kLimitMs = 60000;

qint64 ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How long this thread has waited, runnable, for a processor (the scheduler's run delay).
qint64 ThreadRunDelayNs()
{
    FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return 0;
    unsigned long long running = 0, waiting = 0;
    const int got = std::fscanf(f, "%llu %llu", &running, &waiting);
    std::fclose(f);
    return got == 2 ? qint64(waiting) : 0;
}

// The longest gap between two ticks of a fast timer, minus its interval.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setInterval(kProbeMs);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs();
            const qint64 delay = ThreadRunDelayNs();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                longestAt_ = last_;
                longestCpu_ = cpu - lastCpu_;
                longestDelay_ = delay - lastDelay_;
            }
            last_ = now;
            lastCpu_ = cpu;
            lastDelay_ = delay;
        });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        longestAt_ = 0;
        lastCpu_ = ThreadCpuNs();
        lastDelay_ = ThreadRunDelayNs();
        timer_.start();
    }
    double stallMs()
    {
        timer_.stop();
        return std::max(0.0, double(longest_) / 1e6 - kProbeMs);
    }
    // When the longest stall began, in ms after start().
    double stallAtMs() const { return double(longestAt_) / 1e6; }
    // The processor time the window's thread used during it: near the stall itself when the
    // thread was busy, near zero when it waited for a processor (a loaded machine).
    double stallCpuMs() const { return double(longestCpu_) / 1e6; }
    // ... and the time it waited, ready to run, for a processor during it.
    double stallRunDelayMs() const { return double(longestDelay_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0, longestAt_ = 0, lastCpu_ = 0, longestCpu_ = 0, lastDelay_ = 0,
           longestDelay_ = 0;
};

struct Outcome {
    double seconds = 0;
    double stallMs = 0;
    double stallAtMs = 0;
    double stallCpuMs = 0;
    double stallRunDelayMs = 0;
    int shown = 0;
    QString byProvider;  // the computer items under each provider
};

// Runs the event loop until shown() reaches expected or the time limit.
// The window is shown and painted before the clock starts; begin() runs one probe tick later.
// Ends early when idle() says every read has ended (some computers did not answer in time).
Outcome RunUntil(QWidget& window, int expected, const std::function<int()>& shown, const std::function<bool()>& idle,
                 const std::function<void()>& begin)
{
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    StallProbe probe;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer check;
    Outcome out;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (shown() >= expected || idle() || clock.elapsed() > kLimitMs) {
            out.seconds = double(clock.nsecsElapsed()) / 1e9;
            loop.quit();
        }
    });
    probe.start();
    clock.start();
    QTimer::singleShot(kProbeMs, &loop, [&] {
        clock.start();
        begin();
        check.start(1);
    });
    loop.exec();
    out.stallMs = probe.stallMs();
    out.stallAtMs = probe.stallAtMs();
    out.stallCpuMs = probe.stallCpuMs();
    out.stallRunDelayMs = probe.stallRunDelayMs();
    out.shown = shown();
    return out;
}

int CountComputers(const QAbstractItemModel& m, const QModelIndex& parent)
{
    int n = 0;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        n += i.data(NetTreeModel::ComputerRole).toBool() ? 1 : CountComputers(m, i);
    }
    return n;
}

// The tree widget of the search form: the root expanded as a click does, then every level
// below it as the expand-all after loading an options file does.
Outcome Ours(int expected)
{
    CQDTreeCtrl tree(nullptr, NetNeighbourhood::standard());
    tree.resize(320, 900);
    NetTreeModel& model = tree.netModel();
    bool finished = false;
    QObject::connect(&model, &NetTreeModel::expandAllFinished, &tree, [&] { finished = true; });
    Outcome out = RunUntil(tree, expected, [&] { return CountComputers(model, model.rootIndex()); },
                    [&] { return finished && !model.busy(); },
                    [&] {
                        tree.expand(model.rootIndex());
                        model.expandAll(model.rootIndex());
                    });
    QStringList counts;
    for (int r = 0; r < model.rowCount(model.rootIndex()); ++r) {
        const QModelIndex provider = model.index(r, 0, model.rootIndex());
        counts << QStringLiteral("%1 %2").arg(provider.data().toString()).arg(CountComputers(model, provider));
    }
    out.byProvider = counts.join(QStringLiteral(", "));
    return out;
}

// Every read where it is asked for, on the window's thread: one level per event-loop turn.
Outcome Baseline(int expected)
{
    auto neighbourhood = NetNeighbourhood::standard();
    QStandardItemModel model;
    QTreeView view;
    view.setModel(&model);
    view.resize(320, 900);
    int computers = 0;
    // The items waiting for their first expansion, one taken per timer tick: each tick returns
    // to the event loop, as separate expansions by the user would.
    std::deque<std::pair<QStandardItem*, NetResource>> waiting;
    QTimer next;
    next.setInterval(1);
    QObject::connect(&next, &QTimer::timeout, &model, [&] {
        if (waiting.empty())
            return;
        const auto [parent, resource] = waiting.front();
        waiting.pop_front();
        // The window waits for the read; it runs on a thread of its own only because the
        // WS-Discovery provider's HTTP requests need an event loop that is not the window's.
        QList<NetResource> entries;
        QElapsedTimer t;
        t.start();
        std::async(std::launch::async, [&] { neighbourhood->enumerate(resource, &entries); }).get();
        if (qEnvironmentVariableIsSet("FENDRAKE_TREE_BENCH_TRACE"))
            std::fprintf(stderr, "read %s/%s: %lld ms, %lld entries\n", qPrintable(resource.provider),
                         qPrintable(resource.remoteName), t.elapsed(), qlonglong(entries.size()));
        for (const NetResource& e : entries) {
            auto* item = new QStandardItem(e.remoteName.startsWith(QLatin1String("\\\\")) ? e.remoteName.mid(2) : e.remoteName);
            item->setCheckable(true);
            parent->appendRow(item);
            if (e.displayType == NetResource::DisplayServer)
                ++computers;
            else
                waiting.emplace_back(item, e);
        }
        view.expand(parent->index());
    });
    auto* root = new QStandardItem(QStringLiteral("Entire Network"));
    model.appendRow(root);
    bool started = false;
    return RunUntil(view, expected, [&] { return computers; }, [&] { return started && waiting.empty(); }, [&] {
        started = true;
        waiting.emplace_back(root, NetResource::root());
        next.start();
    });
}

// Waits until a tree expanded all the way shows every computer (NetBIOS lists fill late).
bool WaitForTheLan(int expected)
{
    QElapsedTimer clock;
    clock.start();
    int shown = 0;
    while (clock.elapsed() < 120000) {
        const Outcome outcome = Ours(expected);
        shown = outcome.shown;
        if (shown >= expected)
            return true;
        std::fprintf(stderr, "tree-bench: %d of %d computers shown (%s), waiting for the LAN to settle\n", shown,
                     expected, qPrintable(outcome.byProvider));
        QThread::sleep(3);
    }
    std::fprintf(stderr, "tree-bench: only %d of %d computers ever shown\n", shown, expected);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: fendrake-tree-bench EXPECTED_COMPUTER_ITEMS [ROUNDS]\n");
        return 2;
    }
    const int expected = QString::fromLocal8Bit(argv[1]).toInt();
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    setNetLogHandler([](const QString& line) { std::fprintf(stderr, "log: %s\n", qPrintable(line)); });
    if (!WaitForTheLan(expected))
        return 1;
    // The providers' caches last 30 s; a fresh neighbourhood per round reads the network again.
    for (int round = 1; round <= rounds; ++round) {
        const Outcome ours = Ours(expected);
        const Outcome base = Baseline(expected);
        std::printf("round %d: fendrake %d computer items in %.2f s, longest stall %.1f ms (at %.0f ms; the window's "
                    "thread ran %.1f ms of it and waited %.1f ms for a processor) | reads on the window's thread %d "
                    "computer items in %.2f s, longest stall %.1f ms | ratio (time) %.2f, stall goal (<= 50 ms): %s\n",
                    round, ours.shown, ours.seconds, ours.stallMs, ours.stallAtMs, ours.stallCpuMs,
                    ours.stallRunDelayMs, base.shown, base.seconds,
                    base.stallMs, base.seconds / ours.seconds,
                    ours.stallMs <= 50 && ours.shown >= expected ? "met" : "NOT met");
        if (ours.shown < expected)
            std::printf("         fendrake showed only %s: a device that answers late is shown after a Refresh\n",
                        qPrintable(ours.byProvider));
        std::fflush(stdout);
    }
    return 0;
}
