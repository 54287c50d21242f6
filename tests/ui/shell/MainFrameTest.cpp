// SPDX-License-Identifier: MIT
// The main window: commands and their enabling during a search, title, status texts, layout,
// toolbar and tray Exit. Searches run against fake shares on loopback hosts.
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QTreeView>

#include "../../engine_run/FakeNetwork.h"
#include "ShellTestSupport.h"
#include "engine/run/CRemotePinger.h"
#include "engine/run/SearchEngine.h"
#include "ui/shell/LogsForm.h"
#include "ui/shell/MainFrame.h"
#include "ui/results/ResultsPane.h"

using namespace fendrake;
using fendrake::testing::FakeNetwork;
using fendrake::testing::MessageBoxCatcher;

class MainFrameTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::shared_ptr<FakeNetwork> network;
    const QString blockedShare = QStringLiteral("\\\\127.0.0.2\\slow");

    // A window whose default.so searches 127.0.0.2 with the shares "a" (3 files) and "slow"
    // (blocked until unblocked, so the search runs as long as the test wants).
    std::unique_ptr<CMainFrame> makeFrame(int logLevel = 0) {
        // The settings are written in a nested scope so that QSettings is destroyed, and its
        // values written to the file, before CMainFrame reads the same file.
        const QString settings = dir.filePath(QStringLiteral("settings.ini"));
        {
            QSettings ini(settings, QSettings::IniFormat);
            ini.setValue(QStringLiteral("Performance/ProbeSmbPort"), 0);  // nothing listens on 445 here
            ini.setValue(QStringLiteral("Performance/LogLevel"), logLevel);
        }
        // Each call rewrites the options in the shared temporary directory, so a second frame made
        // in the same test reads the same setup.
        fendrake::testing::WriteDefaultOptions(dir.path(), [](SearchOptions& o) {
            o.FileName = QStringLiteral("*");
            o.ComputersSearch = false;
            o.IpRanges = {fendrake::testing::LoopbackRange(2)};
        });
        // A fresh FakeNetwork replaces the member each time, so startBlockedSearch and
        // finishSearch act on the network of the frame made last.
        network = std::make_shared<FakeNetwork>();
        network->hosts[QStringLiteral("127.0.0.2")].shares = {{QStringLiteral("a")}, {QStringLiteral("slow")}};
        network->files.insert(QStringLiteral("\\\\127.0.0.2\\a"),
                              {QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("three.txt")});
        network->files.insert(blockedShare, {QStringLiteral("late.txt")});
        // The share is blocked before the frame exists, so its listing can never finish before a
        // test is ready to check the running state.
        network->block(blockedShare);
        MainFrameSetup setup;
        setup.settingsFile = settings;
        setup.network = network;
        setup.runUpdateCheck = false;
        setup.useTray = true;
        auto frame = std::make_unique<CMainFrame>(setup);
        frame->show();
        return frame;
    }

    // Start Search, then wait until the blocked share is being listed: the run is under way.
    void startBlockedSearch(CMainFrame& frame) {
        // The trigger returns while the run goes on, so isInteractiveSearchRunning is already
        // true. Waiting until two listings have started means both shares are being walked, and
        // the run then stays stuck on the blocked one.
        frame.action(CMainFrame::StartSearch)->trigger();
        QVERIFY(frame.isInteractiveSearchRunning());
        QVERIFY(network->waitStarted(2));
    }

    void finishSearch(CMainFrame& frame) {
        // Unblocking lets the last listing end. The search then finishes by itself, and the
        // 15-second timeout only covers slow machines.
        network->unblock(blockedShare);
        QTRY_VERIFY_WITH_TIMEOUT(!frame.isInteractiveSearchRunning(), 15000);
        // flushAll hands messages still queued to the panes, so the counts and status texts
        // checked after it are final.
        frame.flushAll();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The search needs the pinger. Where ICMP sockets are not allowed, every case is skipped
        // rather than failing.
        if (!CRemotePinger().available()) QSKIP("no ICMP socket allowed here");
    }

    void commandsDuringSearch() {
        auto frame = makeFrame();
        QCOMPARE(frame->windowTitle(), QStringLiteral("Fendrake"));
        QVERIFY(frame->action(CMainFrame::NewSearch)->isEnabled());
        startBlockedSearch(*frame);
        // The three files of share "a" arrive while "slow" is still blocked.
        QTRY_COMPARE(frame->resultsPane()->resultCount(), 3);
        // The one-second timer shows the count and the time while the run goes on.
        QTRY_COMPARE_WITH_TIMEOUT(frame->statusPaneText(1), QStringLiteral("Found 3 items"), 3000);
        // The prefix "00:00:0" holds only while the run has lasted under ten seconds.
        QVERIFY(frame->statusPaneText(3).startsWith(QStringLiteral("Search time: 00:00:0")));
        // Command states are refreshed by this call, so the test calls it before reading the title
        // or any enabled flag.
        frame->updateCommandStates();
        QCOMPARE(frame->windowTitle(), QStringLiteral("Fendrake - Searching..."));
        QVERIFY(!frame->action(CMainFrame::NewSearch)->isEnabled());
        // Start stays enabled during a run, yet the trigger below shows that it then does nothing.
        QVERIFY(frame->action(CMainFrame::StartSearch)->isEnabled());
        QVERIFY(frame->action(CMainFrame::StopSearch)->isEnabled());
        QVERIFY(frame->action(CMainFrame::FindItem)->isEnabled());  // the results are not empty

        // Start and New Search during the run change nothing: no clearing, no second run.
        const int lines = frame->logPane()->lineCount();
        QVERIFY(lines > 0);
        frame->action(CMainFrame::StartSearch)->trigger();
        frame->action(CMainFrame::NewSearch)->trigger();
        QCOMPARE(frame->resultsPane()->resultCount(), 3);
        QCOMPARE(frame->logPane()->lineCount(), lines);
        // Still two listings, one per share: a second run would have started more.
        QCOMPARE(network->started().size(), 2);

        finishSearch(*frame);
        // The 4 is the three files of "a" plus late.txt from the unblocked share.
        QCOMPARE(frame->resultsPane()->resultCount(), 4);
        frame->updateCommandStates();
        QCOMPARE(frame->windowTitle(), QStringLiteral("Fendrake"));
        QVERIFY(frame->action(CMainFrame::NewSearch)->isEnabled());
        QCOMPARE(frame->statusPaneText(1), QStringLiteral("Found 4 items"));
        QVERIFY2(frame->statusPaneText(3).startsWith(QStringLiteral("Search time: 00:00:")), qPrintable(frame->statusPaneText(3)));
        QCOMPARE(frame->statusPaneText(0), QStringLiteral("Ready"));
        // Pane 2 is empty once the run has ended.
        QCOMPARE(frame->statusPaneText(2), QString());

        // New Search when idle empties panes 1 and 3, the results and the log.
        frame->action(CMainFrame::NewSearch)->trigger();
        QCOMPARE(frame->statusPaneText(1), QString());
        QCOMPARE(frame->statusPaneText(3), QString());
        QCOMPARE(frame->resultsPane()->resultCount(), 0);
        QCOMPARE(frame->logPane()->lineCount(), 0);
        QVERIFY(!frame->action(CMainFrame::FindItem)->isEnabled());
    }

    void stopSearchEndsRunAndStatus() {
        auto frame = makeFrame();
        startBlockedSearch(*frame);
        // The other share's three files first: a Stop before they arrive would cut that walk short.
        QTRY_COMPARE(frame->resultsPane()->resultCount(), 3);
        frame->action(CMainFrame::StopSearch)->trigger();  // returns at once: the listing is aborted
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isInteractiveSearchRunning(), 15000);
        frame->flushAll();
        // The count stays at 3, because late.txt was never listed after the Stop.
        QCOMPARE(frame->resultsPane()->resultCount(), 3);
        QCOMPARE(frame->statusPaneText(1), QStringLiteral("Found 3 items"));
        // A second Start after the end clears and runs again.
        network->unblock(blockedShare);
        frame->action(CMainFrame::StartSearch)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isInteractiveSearchRunning(), 15000);
        frame->flushAll();
        QCOMPARE(frame->resultsPane()->resultCount(), 4);
    }

    void trayExitRefusedDuringSearch() {
        auto frame = makeFrame();
        startBlockedSearch(*frame);
        {
            // The catcher lives only in this scope, so the message box is dealt with before the
            // visibility checks that follow.
            MessageBoxCatcher box;
            QVERIFY(!frame->trayExit());
            QCOMPARE(box.text(), QStringLiteral("Searching... Cannot Terminate"));
        }
        QVERIFY(frame->isVisible());
        finishSearch(*frame);
        // Once the run has ended, the same call succeeds and hides the window.
        QVERIFY(frame->trayExit());
        QVERIFY(!frame->isVisible());
    }

    void trayMenuAndShow() {
        auto frame = makeFrame();
        const QList<QAction*> items = frame->trayMenu()->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), QStringLiteral("Show"));
        QCOMPARE(items[1]->text(), QStringLiteral("E&xit"));
        frame->updateCommandStates();
        // The Show item's checked state follows the window's visibility, and it is set by
        // updateCommandStates.
        QVERIFY(items[0]->isChecked());
        items[0]->trigger();  // visible: hides
        QVERIFY(!frame->isVisible());
        QVERIFY(!items[0]->isChecked());
        items[0]->trigger();  // hidden: shows again
        QVERIFY(frame->isVisible());
        QVERIFY(items[0]->isChecked());
        QCOMPARE(frame->trayIcon()->toolTip(), QStringLiteral("Fendrake"));
    }

    void resultsTakeThreeQuartersOnResize() {
        auto frame = makeFrame();
        QSplitter* inner = frame->innerSplitter();
        // Grow the window until the inner splitter's client height is 400.
        frame->resize(1000, 700);
        QTRY_VERIFY(inner->contentsRect().height() > 0);
        // extra is the height the window adds around the splitter's client area. For example, with
        // a 700-high window and a 560-high client area, extra is 140, so a resize to 540 gives a
        // client height of 400.
        const int extra = frame->height() - inner->contentsRect().height();
        frame->resize(1000, 400 + extra);
        QTRY_COMPARE(inner->contentsRect().height(), 400);
        // A pane height of 300 is three quarters of 400, and 600 below is three quarters of 800.
        QTRY_COMPARE(frame->resultsPane()->height(), 300);
        frame->resize(1000, 800 + extra);
        QTRY_COMPARE(frame->resultsPane()->height(), 600);
        // The search pane starts 220 pixels wide.
        auto fresh = makeFrame();
        QCOMPARE(fresh->outerSplitter()->sizes().value(0), 220);
    }

    void toolbarAndMenus() {
        auto frame = makeFrame();
        auto* bar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"));
        QVERIFY(bar);
        QList<int> layout;
        // Separators are recorded as 0 and every other action by the id in its data(), so both the
        // order and the places of the separators are compared.
        for (QAction* a : bar->actions()) layout << (a->isSeparator() ? 0 : a->data().toInt());
        QCOMPARE(layout, QList<int>({32774, 32775, 32776, 32805, 0, 32785, 32786, 0, 32796, 32810, 0, 32777,
                                     32778, 0, 32771, 32772, 32773, 32804, 0, 57670}));
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            // Rendering a 32x32 pixmap shows that the icon can be drawn, not merely that it is
            // non-null.
            QVERIFY2(!a->icon().isNull() && !a->icon().pixmap(32, 32).isNull(), qPrintable(a->text()));
            QVERIFY2(!a->toolTip().isEmpty(), qPrintable(a->text()));
        }
        QStringList menus;
        for (QAction* a : frame->menuBar()->actions()) menus << a->text();
        QCOMPARE(menus, QStringList({QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&View"),
                                     QStringLiteral("&Tools"), QStringLiteral("&Help")}));

        // Texts and keys of the commands.
        struct Row {
            int id;
            const char* text;
            QList<QKeySequence> keys;
        };
        const QList<Row> rows = {
            {32774, "&New Search", {}},
            {32775, "Start Search", {}},
            {32776, "Stop Search", {}},
            {32805, "Stop scheduled search", {}},
            {32785, "Save search options", {}},
            {32786, "Load search options", {}},
            {32796, "Save Search Results", {QKeySequence(QStringLiteral("Alt+S"))}},
            {32795, "Find Item", {QKeySequence(QStringLiteral("Ctrl+F"))}},
            {57665, "&Close", {}},
            {57634, "&Copy", {QKeySequence(QStringLiteral("Ctrl+C")), QKeySequence(QStringLiteral("Ctrl+Ins"))}},
            {32777, "Copy &To...", {QKeySequence(QStringLiteral("Alt+C"))}},
            {32778, "&Move To...", {QKeySequence(QStringLiteral("Alt+M"))}},
            {32779, "Select &All", {QKeySequence(QStringLiteral("Ctrl+A"))}},
            {32780, "Invert selection", {}},
            {32792, "Choose Columns...", {}},
            {32771, "&Map Network Drive...", {}},
            {32772, "&Disconnect Network Drive...", {}},
            {32773, "&Options", {QKeySequence(QStringLiteral("Ctrl+O"))}},
            {32813, "Check for Updates...", {}},
            {32818, "E-Mail Support", {}},
            {57670, "Quick Start...", {}},
            {57664, "&About Fendrake...", {}},
        };
        // Every id must resolve to an action. The shortcut lists are compared as lists, so Copy
        // must have both keys in this order.
        for (const Row& row : rows) {
            QAction* a = frame->action(row.id);
            QVERIFY2(a, row.text);
            QCOMPARE(a->text(), QString::fromUtf8(row.text));
            QCOMPARE(a->shortcuts(), row.keys);
        }
        // Commands on selected results wait for a selection; Select All never waits.
        frame->updateCommandStates();
        // Copy, Copy To and Move To stay disabled while nothing is selected.
        for (int id : {57634, 32777, 32778}) QVERIFY(!frame->action(id)->isEnabled());
        QVERIFY(frame->action(32779)->isEnabled());
        QVERIFY(!frame->action(32805)->isEnabled());  // no scheduled search runs
        QCOMPARE(CMainFrame::SupportMailUrl(), QStringLiteral("mailto:support@fendrake.example?subject=Fendrake 2.0.1"));
    }

    void minimiseWithoutTrayStaysMinimised() {
        // Offscreen there is no tray: hiding would leave no way back.
        auto frame = makeFrame();
        // The check states the premise: with a tray available, minimising could hide the window,
        // and the assertion below would then test something else.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        frame->showMinimized();
        // The short wait gives the window system time to apply the minimised state before
        // visibility is read.
        QTest::qWait(50);
        QVERIFY(frame->isVisible());
    }
};

// QTEST_MAIN creates the application object that the widgets need and runs every private slot as a
// test.
QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
