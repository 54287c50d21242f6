// SPDX-License-Identifier: MIT
// The road from the engines' threads to the window: event numbers, few events for many
// messages, order per poster, payload ownership, and batches into the panes.
#include <QCoreApplication>
#include <QTest>
#include <numeric>
#include <thread>

#include "results/ResultRecord.h"
#include "ui/shell/GuiMessageSink.h"

using namespace fendrake;

namespace {

// Counts the events of each type it receives.
class Receiver : public QObject {
public:
    QHash<int, int> events;
    bool event(QEvent* e) override {
        if (e->type() >= QEvent::User) {
            ++events[int(e->type())];
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

class MessageRoadTest : public QObject {
    Q_OBJECT

private slots:
    void eventNumbers() {
        QCOMPARE(int(kResultFoundEvent), 1475);
        QCOMPARE(int(kSearchingInEvent), 1476);
        QCOMPARE(int(kSearchStatusEvent), 1477);
        QCOMPARE(int(kResultsCompleteEvent), 1479);
        QCOMPARE(int(kLogEntryEvent), 1480);
        QCOMPARE(int(kStopSearchEvent), 32776);
    }

    void floodFromThreadsArrivesWholeInOrderWithFewEvents() {
        Receiver receiver;
        GuiMessageSink sink(&receiver);
        constexpr int kThreads = 8, kEach = 5000;
        std::vector<ResultRecord> records(kThreads * kEach);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    sink.postResultFound(qint16(t), &records[std::size_t(t * kEach + i)]);
                    if (i % 2) sink.postLogEntry(std::make_unique<LogEntry>(0, QString::number(i), 0, 0));
                    else sink.postSearchingIn(qint16(t), std::make_unique<QString>(QString::number(i)));
                }
            });
        for (auto& thread : threads) thread.join();
        sink.postStopSearch();
        QCoreApplication::processEvents();
        // One event per message kind while the queue was not taken, whatever the number posted.
        QCOMPARE(receiver.events.value(1475), 1);
        QCOMPARE(receiver.events.value(1476) + receiver.events.value(1480), 1);
        QCOMPARE(receiver.events.value(32776), 1);

        // Taken in bounded batches, each poster's messages in its own order.
        std::vector<FoundMessage> found;
        for (;;) {
            auto batch = sink.takeFound(7000);
            if (batch.empty()) break;
            QVERIFY(batch.size() <= 7000);
            std::move(batch.begin(), batch.end(), std::back_inserter(found));
        }
        QCOMPARE(found.size(), std::size_t(kThreads * kEach));
        std::vector<int> next(kThreads, 0);
        for (const FoundMessage& m : found) {
            const int t = m.worker;
            QCOMPARE(m.record, &records[std::size_t(t * kEach + next[std::size_t(t)]++)]);
        }
        const auto log = sink.takeLog();
        QCOMPARE(log.size(), std::size_t(kThreads * kEach));
        for (const LogMessage& m : log) QVERIFY(bool(m.entry) != bool(m.folder));
        QCOMPARE(sink.takeStopCommands(), 1);
        QCOMPARE(sink.takeStopCommands(), 0);

        // Once taken, the next message wakes the receiver again.
        sink.postResultFound(0, &records[0]);
        QCoreApplication::processEvents();
        QCOMPARE(receiver.events.value(1475), 2);
    }

    // A flood faster than the window takes it is held near the bound at its source, and still
    // arrives whole and in each poster's order; a window that takes nothing holds no poster
    // back (the test above posts far beyond the bound without taking).
    void floodIsHeldNearTheBoundWhileTheWindowTakes() {
        Receiver receiver;
        GuiMessageSink sink(&receiver);
        constexpr int kThreads = 8, kEach = int(GuiMessageSink::kBacklogHigh) / 2;
        std::vector<ResultRecord> records(std::size_t(kThreads) * kEach);
        std::atomic<qsizetype> posted{0};
        std::atomic<int> done{0};
        // The window is taking from the start: posters hold back only for a window that takes.
        sink.takeFound(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    sink.postResultFound(qint16(t), &records[std::size_t(t) * kEach + std::size_t(i)]);
                    sink.postLogEntry(std::make_unique<LogEntry>(0, QString::number(i), 0, 0));
                    posted.fetch_add(2, std::memory_order_relaxed);
                }
                done.fetch_add(1);
            });
        // A slow window: a small batch of each kind, then a millisecond elsewhere.
        std::vector<int> next(kThreads, 0);
        qsizetype taken = 0, mostWaiting = 0;
        std::size_t lines = 0;
        bool inOrder = true;
        for (;;) {
            const bool last = done.load() == kThreads;
            const auto found = sink.takeFound(256);
            const auto log = sink.takeLog(256);
            for (const FoundMessage& m : found)
                inOrder = inOrder && m.record == &records[std::size_t(m.worker) * kEach + std::size_t(next[std::size_t(m.worker)]++)];
            lines += log.size();
            taken += qsizetype(found.size() + log.size());
            mostWaiting = std::max(mostWaiting, posted.load(std::memory_order_relaxed) - taken);
            if (last && found.empty() && log.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (auto& thread : threads) thread.join();
        QVERIFY(inOrder);
        QCOMPARE(std::accumulate(next.begin(), next.end(), 0), kThreads * kEach);
        QCOMPARE(lines, std::size_t(kThreads) * kEach);
        // The flood did reach the bound, and went past it by little: a poster goes on alone only
        // after waiting a while for a window that takes too little, or when the window has taken
        // nothing for a while (a busy machine can hold the taking thread back that long). Without
        // the hold-back nearly all of the flood waits at once.
        QVERIFY2(mostWaiting > GuiMessageSink::kBacklogLow, qPrintable(QString::number(mostWaiting)));
        QVERIFY2(mostWaiting < GuiMessageSink::kBacklogHigh * 3 / 2, qPrintable(QString::number(mostWaiting)));
        // The posters that held back told the window to take now, rather than at its next tick.
        QCoreApplication::processEvents();
        QVERIFY(receiver.events.value(int(TakeNowEventType())) >= 1);
    }

    // Threads post in turn (each after the last has finished), with takes in between: the lines
    // come out in posting order whichever queue each thread used, "Searching in" lines ready
    // formatted; Start's drop leaves nothing of what came before, records included.
    void logInPostingOrderAcrossThreadsAndDropAtStart() {
        Receiver receiver;
        GuiMessageSink sink(&receiver);
        ResultRecord record;
        record.size = 2048;
        int posted = 0;
        auto postFromNewThread = [&](int lines) {
            std::thread([&] {
                for (int i = 0; i < lines; ++i) {
                    if (posted % 3 == 2) sink.postSearchingIn(qint16(posted % 5), std::make_unique<QString>(QString::number(posted)));
                    else sink.postLogEntry(std::make_unique<LogEntry>(0, QString::number(posted), 0, 0));
                    ++posted;
                }
                sink.postResultFound(1, &record);
            }).join();
        };
        QStringList taken;
        auto take = [&] {
            for (LogMessage& m : sink.takeLog()) {
                QVERIFY(bool(m.entry) != bool(m.folder));
                if (m.folder) QCOMPARE(m.line, QStringLiteral("(%1) Searching in %2").arg(m.worker).arg(*m.folder));
                taken << (m.entry ? m.entry->text : *m.folder);
            }
        };
        for (int lines : {3, 1, 4}) postFromNewThread(lines);
        take();
        for (int lines : {2, 5}) postFromNewThread(lines);
        sink.postLogEntry(std::make_unique<LogEntry>(0, QString::number(posted++), 0, 0));
        take();
        QStringList expected;
        for (int i = 0; i < posted; ++i) expected << QString::number(i);
        QCOMPARE(taken, expected);
        const auto found = sink.takeFound();
        QCOMPARE(found.size(), std::size_t(5));
        QCOMPARE(found.front().record, &record);

        for (int lines : {2, 3}) postFromNewThread(lines);
        // One record left over: the receiver is to come back for it by itself, so none posted
        // now wakes it; after Start's drop nothing is left, and the next one must wake it.
        QCOMPARE(sink.takeFound(1).size(), std::size_t(1));
        sink.dropQueued();
        QVERIFY(!sink.hasFound());
        QVERIFY(!sink.hasLog());
        QVERIFY(sink.takeLog().empty());
        QCoreApplication::processEvents();
        const int woken = receiver.events.value(1475);
        postFromNewThread(1);
        QCoreApplication::processEvents();
        QCOMPARE(receiver.events.value(1475), woken + 1);
        const auto after = sink.takeLog();
        QCOMPARE(after.size(), std::size_t(1));
        QCOMPARE(after.front().entry ? after.front().entry->text : *after.front().folder, QString::number(posted - 1));
        QCOMPARE(sink.takeFound().size(), std::size_t(1));
    }

    void statusNamesEachEngineOnceAndIgnoresNone() {
        Receiver receiver;
        GuiMessageSink sink(&receiver);
        const auto* a = reinterpret_cast<const SearchEngine*>(0x10);
        const auto* b = reinterpret_cast<const SearchEngine*>(0x20);
        sink.postSearchStatus(nullptr);
        sink.postSearchStatus(a);
        sink.postSearchStatus(b);
        sink.postSearchStatus(a);
        QCoreApplication::processEvents();
        QCOMPARE(receiver.events.value(1477), 1);
        QCOMPARE(sink.takeStatus(), (std::vector<const SearchEngine*>{a, b}));
    }

    void detachedSinkDropsAndFrees() {
        auto receiver = std::make_unique<Receiver>();
        GuiMessageSink sink(receiver.get());
        sink.postLogEntry(std::make_unique<LogEntry>(0, QStringLiteral("queued"), 0, 0));
        sink.setReceiver(nullptr);  // the window is going: what is queued is freed, the rest dropped
        receiver.reset();           // its pending event goes with it
        sink.postLogEntry(std::make_unique<LogEntry>(0, QStringLiteral("late"), 0, 0));
        sink.postStopSearch();
        QVERIFY(!sink.hasLog());
        QCOMPARE(sink.takeStopCommands(), 0);
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(MessageRoadTest)
#include "MessageRoadTest.moc"
