// SPDX-License-Identifier: MIT
// What a search could not search, in the desktop program: the "Not searched" table over a
// ledger, and after a run the end-of-search text, the status bar's count and the View menu
// command's enabling. Searches run against fake shares on a loopback host.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "../../engine_run/FakeNetwork.h"
#include "ShellTestSupport.h"
#include "engine/CoverageLedger.h"
#include "engine/run/CRemotePinger.h"
#include "engine/run/SearchEngine.h"
#include "ui/results/ResultsModel.h"
#include "ui/results/ResultsPane.h"
#include "ui/shell/MainFrame.h"
#include "ui/shell/NotSearchedDlg.h"

using namespace fendrake;
using fendrake::testing::FakeNetwork;

// Each test either fills a CoverageLedger by hand and opens CNotSearchedDlg over it, or builds a
// whole CMainFrame with makeFrame and drives searches through its actions. Run-based tests wait on
// QTRY timeouts: up to 15 s for the run to end, then up to 5 s for its end text or report.
class NotSearchedTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole test case, checked by initTestCase. Each makeFrame call
    // rewrites settings.ini and default.so here, so a frame reads the options of the latest call;
    // each run-based test saves reports into its own subfolder.
    QTemporaryDir dir;
    // The fake network of the latest makeFrame. Tests keep it so they can add, remove, block or
    // unblock a share's files after the frame exists, and read which listings were started.
    std::shared_ptr<FakeNetwork> network;

    // A window whose default.so searches 127.0.0.2 for everything, with the shares named, and
    // saves an HTML report into reports; a share without files in the fake network cannot be listed.
    std::unique_ptr<CMainFrame> makeFrame(const QStringList& shares, const QStringList& listable, const QString& reports) {
        const QString settings = dir.filePath(QStringLiteral("settings.ini"));
        {
            // The QSettings object lives in its own scope so it is destroyed, and its value
            // written, before the frame reads the same file.
            QSettings ini(settings, QSettings::IniFormat);
            ini.setValue(QStringLiteral("Performance/ProbeSmbPort"), 0);
        }
        fendrake::testing::WriteDefaultOptions(dir.path(), [&](SearchOptions& o) {
            o.FileName = QStringLiteral("*");
            o.AfterSearchResults = true;
            o.AfterSearchFormat = 2;
            o.AfterSearchResultsDir = reports;
            o.ComputersSearch = false;
            o.IpRanges = {fendrake::testing::LoopbackRange(2)};
        });
        // A fresh network per frame, so shares and files from an earlier call do not carry over.
        network = std::make_shared<FakeNetwork>();
        for (const QString& share : shares) network->hosts[QStringLiteral("127.0.0.2")].shares.append({share});
        for (const QString& share : listable)
            network->files.insert(QStringLiteral("\\\\127.0.0.2\\") + share, {share + QStringLiteral(".txt")});
        MainFrameSetup setup;
        setup.settingsFile = settings;
        setup.network = network;
        setup.runUpdateCheck = false;
        setup.useTray = false;
        auto frame = std::make_unique<CMainFrame>(setup);
        // The frame is shown so the isVisible checks on its status bar button can come out true.
        frame->show();
        return frame;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Each row gives the number of failures to record, the rows the table should show and the end
    // of the summary. The last row records kMaxEntries + 5 failures, and its expected text assumes
    // the bound is 1,000.
    void tableRows_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("summaryEnd");
        QTest::newRow("none") << 0 << 0 << QStringLiteral("not searched: nothing");
        QTest::newRow("two") << 2 << 2 << QStringLiteral("2 folders not listed");
        QTest::newRow("beyond the bound")
            << int(CoverageLedger::kMaxEntries) + 5 << int(CoverageLedger::kMaxEntries)
            << QStringLiteral("1,005 folders not listed (the first 1,000 are listed)");
    }
    void tableRows() {
        QFETCH(int, failures);
        QFETCH(int, rows);
        QFETCH(QString, summaryEnd);
        // One listed host and one searched share give the fixed summary start "Searched 1 host, 1
        // share, 0 folders, 0 bytes read; ".
        CoverageLedger ledger;
        ledger.reset(1);
        ledger.hostListed();
        ledger.shareSearched();
        // Failure i is recorded at path \\HOST\share\d<i> with the same reason and EACCES, so the
        // rows differ only by path.
        for (int i = 0; i < failures; ++i)
            ledger.notSearched(CoverageKind::FolderNotListed, QStringLiteral("\\\\HOST\\share\\d%1").arg(i),
                               QStringLiteral("Permission denied"), EACCES);
        CNotSearchedDlg dialog(ledger);
        QVERIFY2(dialog.summary()->text().startsWith(QStringLiteral("Searched 1 host, 1 share, 0 folders, 0 bytes read; ")),
                 qPrintable(dialog.summary()->text()));
        QVERIFY2(dialog.summary()->text().endsWith(summaryEnd), qPrintable(dialog.summary()->text()));
        QCOMPARE(dialog.table()->rowCount(), rows);
        QCOMPARE(dialog.table()->columnCount(), 3);
        // Row 1 is the second failure, d1. The three columns are path, kind text and reason; every
        // row with rows > 0 has at least two failures.
        if (rows > 0) {
            QCOMPARE(dialog.table()->item(1, 0)->text(), QStringLiteral("\\\\HOST\\share\\d1"));
            QCOMPARE(dialog.table()->item(1, 1)->text(), QStringLiteral("folder not listed"));
            QCOMPARE(dialog.table()->item(1, 2)->text(), QStringLiteral("Permission denied"));
        }
        QVERIFY(!dialog.table()->accessibleName().isEmpty());
        QCOMPARE(dialog.searchAgainButton()->text(), QStringLiteral("Search these again"));
        // With an empty ledger there is nothing to search again, so the button is disabled.
        QCOMPARE(dialog.searchAgainButton()->isEnabled(), failures != 0);
    }

    // "Search these again" is offered for what a run can search again: not for shares a rule
    // left out, and not while a search runs.
    void searchAgainButton_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("login failed") << int(CoverageKind::LoginFailed) << true << true;
        QTest::newRow("member not tested") << int(CoverageKind::MemberNotTested) << true << true;
        QTest::newRow("share skipped by rule") << int(CoverageKind::ShareSkipped) << true << false;
        QTest::newRow("while searching") << int(CoverageKind::FolderNotListed) << false << false;
    }
    void searchAgainButton() {
        QFETCH(int, kind);
        QFETCH(bool, idle);
        QFETCH(bool, enabled);
        CoverageLedger ledger;
        ledger.reset(1);
        const QString where = QStringLiteral("\\\\H\\s\\a.zip\\m.txt");
        // The last argument is where the archive member starts in the path. For
        // "\\H\s\a.zip\m.txt" it is 11, the index of "\m.txt". The error code is 0.
        ledger.notSearched(CoverageKind(kind), where, QStringLiteral("why"), 0, where.indexOf(QStringLiteral("\\m.txt")));
        // The second argument tells the dialog whether the program is idle. The "while searching"
        // row passes false and expects the button disabled even for a folder that could be listed
        // again.
        CNotSearchedDlg dialog(ledger, idle);
        QCOMPARE(dialog.searchAgainButton()->isEnabled(), enabled);
        QVERIFY(!dialog.searchAgainButton()->toolTip().isEmpty());
        // Enter closes the view rather than starting a search.
        QVERIFY(!dialog.searchAgainButton()->isDefault());
        // Nothing was clicked, so the dialog reports that searching again was not chosen.
        QVERIFY(!dialog.searchAgainChosen());
    }

    void tableKeepsOrderAndKinds() {
        CoverageLedger ledger;
        ledger.reset(3);
        // The three kinds are recorded in this order. The table must keep that order, and the
        // summary must count each kind in the same order.
        ledger.notSearched(CoverageKind::HostOffline, QStringLiteral("\\\\10.0.0.9"), QStringLiteral("no answer"));
        ledger.notSearched(CoverageKind::LoginFailed, QStringLiteral("\\\\FILES"), QStringLiteral("Permission denied"), EACCES);
        ledger.notSearched(CoverageKind::MemberNotTested, QStringLiteral("\\\\FILES\\a\\x.zip\\m.txt"), QStringLiteral("encrypted"));
        CNotSearchedDlg dialog(ledger);
        QCOMPARE(dialog.table()->rowCount(), 3);
        // Tab moves on to the buttons instead of through the cells.
        QVERIFY(!dialog.table()->tabKeyNavigation());
        const QStringList kinds = {QStringLiteral("host offline"), QStringLiteral("login failed"),
                                   QStringLiteral("archive member not tested")};
        for (int row = 0; row < 3; ++row) QCOMPARE(dialog.table()->item(row, 1)->text(), kinds[row]);
        QVERIFY(dialog.summary()->text().endsWith(
            QStringLiteral("not searched: 1 host offline, 1 login failed, 1 archive member not tested")));
    }

    // The reason column does not say the path a second time, and a long reason fits the view.
    void reasonsWithoutTheirPath_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        // The reason is trimmed only when it begins with this row's own path followed by ": " and
        // has text after it. A bare prefix, or a different path, is shown unchanged.
        const QString where = QStringLiteral("\\\\H\\share");
        QTest::newRow("path first") << where + QStringLiteral(": access denied") << QStringLiteral("access denied");
        QTest::newRow("plain") << QStringLiteral("Permission denied") << QStringLiteral("Permission denied");
        QTest::newRow("only the path") << where + QStringLiteral(": ") << where + QStringLiteral(": ");
        QTest::newRow("other path") << QStringLiteral("\\\\H\\other: gone") << QStringLiteral("\\\\H\\other: gone");
    }
    void reasonsWithoutTheirPath() {
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        CoverageLedger ledger;
        ledger.reset(1);
        ledger.notSearched(CoverageKind::ShareDenied, QStringLiteral("\\\\H\\share"), reason, EACCES);
        // A second row with a 90-character reason. The dialog must come out wider than the sum of
        // its three column widths.
        ledger.notSearched(CoverageKind::FolderNotListed, QStringLiteral("\\\\H\\share\\d"), QString(90, u'r'), EACCES);
        CNotSearchedDlg dialog(ledger);
        QCOMPARE(dialog.table()->item(0, 2)->text(), shown);
        int columns = 0;
        for (int column = 0; column < 3; ++column) columns += dialog.table()->columnWidth(column);
        QVERIFY2(dialog.width() > columns, qPrintable(QStringLiteral("%1 <= %2").arg(dialog.width()).arg(columns)));
    }

    // "Search these again" from the view, once the share can be listed: a run over that share
    // alone adds its file below the rows already shown, and the end text says what it searched.
    void searchTheseAgain() {
        // Both run-based tests skip where CRemotePinger cannot open its socket.
        if (!CRemotePinger().available()) QSKIP("no ICMP socket allowed here");
        const QString reports = dir.filePath(QStringLiteral("again"));
        QVERIFY(QDir().mkpath(reports));
        // Reads the first saved report and deletes it, so the next wait for a report sees only the
        // next run's file. It decodes with the encoding QStringConverter finds at the start of the
        // bytes, else UTF-8, and returns an empty string when no report exists or it cannot be
        // opened.
        const auto takeReport = [&reports]() -> QString {
            const QStringList saved = QDir(reports).entryList({QStringLiteral("*.htm")}, QDir::Files);
            if (saved.isEmpty()) return {};
            QFile report(QDir(reports).filePath(saved.first()));
            if (!report.open(QIODevice::ReadOnly)) return {};
            const QByteArray bytes = report.readAll();
            report.remove();
            QStringDecoder decode(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
            return decode(bytes);
        };
        // Shares a and gone exist, but only a has a file, so the first run finds a.txt and leaves
        // gone out.
        auto frame = makeFrame({QStringLiteral("a"), QStringLiteral("gone")}, {QStringLiteral("a")}, reports);
        frame->action(CMainFrame::StartSearch)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isInteractiveSearchRunning(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->resultsPane()->messageArea()->toPlainText().startsWith(
                                     QStringLiteral("Search complete.")), 5000);
        frame->flushAll();
        QCOMPARE(frame->resultsPane()->resultCount(), 1);
        const auto reportSaved = [&reports] { return !QDir(reports).entryList({QStringLiteral("*.htm")}, QDir::Files).isEmpty(); };
        QTRY_VERIFY_WITH_TIMEOUT(reportSaved(), 5000);
        QString html = takeReport();
        QVERIFY(html.contains(QStringLiteral(">a.txt<")));

        // Gone gets a file before searching again, so the second run can list it and find
        // back.txt.
        network->files.insert(QStringLiteral("\\\\127.0.0.2\\gone"), {QStringLiteral("back.txt")});
        bool offered = false;
        // This queued call runs inside the modal dialog that the NotSearched action opens. It
        // finds that dialog as the active modal widget, records whether the button was offered,
        // then clicks it. The check of offered right after trigger() depends on trigger()
        // returning only once the dialog has closed.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<CNotSearchedDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            offered = dialog->searchAgainButton()->isEnabled();
            dialog->searchAgainButton()->click();
        });
        frame->action(CMainFrame::NotSearched)->trigger();
        QVERIFY(offered);
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isInteractiveSearchRunning(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->resultsPane()->messageArea()->toPlainText().contains(
                                     QStringLiteral("Searched again")), 5000);
        frame->flushAll();

        QStringList names;
        for (int row = 0; row < frame->resultsPane()->resultCount(); ++row)
            names << frame->resultsPane()->model()->cellText(row, 0);
        // a.txt from the first run stays in the results, and back.txt is added below it rather
        // than replacing it.
        QCOMPARE(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("back.txt")}));
        const QStringList lines = frame->resultsPane()->messageArea()->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        // Empty lines are dropped. "Found 2 items" counts both runs' results. The last line counts
        // only the second run's work: 0 hosts, 1 share, 1 folder.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[1], QStringLiteral("Found 2 items"));
        QCOMPARE(lines[3], QStringLiteral("Searched again 0 hosts, 1 share, 1 folder, 0 bytes read; still not searched: nothing"));
        // Nothing is still left out, so the menu command is disabled and the status bar button is
        // hidden.
        QVERIFY(!frame->action(CMainFrame::NotSearched)->isEnabled());
        QVERIFY(!frame->notSearchedButton()->isVisible());
        // The run's own report: only what it found, and nothing left out.
        QTRY_VERIFY_WITH_TIMEOUT(reportSaved(), 5000);
        html = takeReport();
        QVERIFY(html.contains(QStringLiteral(">back.txt<")));
        QVERIFY(!html.contains(QStringLiteral(">a.txt<")));
        QVERIFY(!html.contains(QStringLiteral("<h3>Not searched</h3>")));
        // Only the share that was missed was listed again.
        QCOMPARE(network->started().count(QStringLiteral("\\\\127.0.0.2\\a")), 1);
        QCOMPARE(network->started().count(QStringLiteral("\\\\127.0.0.2\\gone")), 2);

        // After New Search the list is empty and the last run's gaps are no longer offered.
        network->files.remove(QStringLiteral("\\\\127.0.0.2\\gone"));
        // A disabled action ignores trigger(); the window enables its commands when idle, which
        // a busy machine can put off past the end of the run.
        const auto enabled = [&frame](int command) {
            // The command states are updated here directly instead of waiting for the window to be
            // idle.
            frame->updateCommandStates();
            return frame->action(command)->isEnabled();
        };
        QTRY_VERIFY_WITH_TIMEOUT(enabled(CMainFrame::StartSearch), 5000);
        frame->action(CMainFrame::StartSearch)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isInteractiveSearchRunning(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->notSearchedButton()->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(enabled(CMainFrame::NewSearch), 5000);
        frame->action(CMainFrame::NewSearch)->trigger();
        // New Search empties the results and clears the last run's gaps.
        QCOMPARE(frame->resultsPane()->resultCount(), 0);
        QVERIFY(!frame->action(CMainFrame::NotSearched)->isEnabled());
        QVERIFY(!frame->notSearchedButton()->isVisible());
    }

    // After a run: the end-of-search text carries the summary, the status bar counts what was
    // left out and the View menu command is enabled exactly when something was.
    void afterRun_data() {
        // Each row gives the shares, the shares that have a file, the expected summary line and
        // how many items are left out.
        QTest::addColumn<QStringList>("shares");
        QTest::addColumn<QStringList>("listable");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("leftOut");
        QTest::newRow("complete") << QStringList{QStringLiteral("a")} << QStringList{QStringLiteral("a")}
                                  << QStringLiteral("Searched 1 host, 1 share, 1 folder, 0 bytes read; not searched: nothing")
                                  << 0;
        QTest::newRow("denied share") << QStringList{QStringLiteral("a"), QStringLiteral("gone")}
                                      << QStringList{QStringLiteral("a")}
                                      << QStringLiteral("Searched 1 host, 2 shares, 1 folder, 0 bytes read; not searched: 1 share denied")
                                      << 1;
    }
    void afterRun() {
        QFETCH(QStringList, shares);
        QFETCH(QStringList, listable);
        QFETCH(QString, summary);
        QFETCH(int, leftOut);
        if (!CRemotePinger().available()) QSKIP("no ICMP socket allowed here");
        // The report folder is named after the data tag, with spaces made hyphens ("denied share"
        // becomes "denied-share"), so each row reads only its own report.
        const QString reports = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(QDir().mkpath(reports));
        auto frame = makeFrame(shares, listable, reports);
        // Before any run, the command exists with its & mnemonic but is disabled, and the status
        // bar button is hidden.
        QAction* notSearched = frame->action(CMainFrame::NotSearched);
        QVERIFY(notSearched);
        QCOMPARE(notSearched->text(), QStringLiteral("Not &Searched..."));
        QVERIFY(!notSearched->isEnabled());
        QVERIFY(!frame->notSearchedButton()->isVisible());

        frame->action(CMainFrame::StartSearch)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isInteractiveSearchRunning(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->resultsPane()->messageArea()->toPlainText().startsWith(
                                     QStringLiteral("Search complete.")), 5000);
        frame->flushAll();
        // Each listable share holds exactly one file, so results equal the number of listable
        // shares.
        QCOMPARE(frame->resultsPane()->resultCount(), int(listable.size()));
        const QStringList lines = frame->resultsPane()->messageArea()->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[1], frame->statusPaneText(1));
        QCOMPARE(lines[3], summary);

        // The automatic report tells the same: its last section lists what was left out.
        QStringList saved;
        // The file list is assigned inside the wait condition, so the list that ended the wait is
        // the one opened next.
        QTRY_VERIFY_WITH_TIMEOUT(!(saved = QDir(reports).entryList({QStringLiteral("*.htm")}, QDir::Files)).isEmpty(), 5000);
        QFile report(QDir(reports).filePath(saved.first()));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray bytes = report.readAll();
        QStringDecoder decode(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
        const QString html = decode(bytes);
        // The report has a "Not searched" section only when something was left out, and that
        // section names the missed share.
        QCOMPARE(html.contains(QStringLiteral("<h3>Not searched</h3>")), leftOut != 0);
        if (leftOut != 0) QVERIFY(html.contains(QStringLiteral("\\\\127.0.0.2\\gone")));

        QCOMPARE(notSearched->isEnabled(), leftOut != 0);
        QCOMPARE(frame->notSearchedButton()->isVisible(), leftOut != 0);
        if (leftOut == 0) return;
        // With one share left out, the button reads "Not searched: 1".
        QCOMPARE(frame->notSearchedButton()->text(), QStringLiteral("Not searched: %1").arg(leftOut));
        QVERIFY(!frame->notSearchedButton()->accessibleName().isEmpty());

        // The status bar's button opens the view; its table names the share.
        int rows = -1;
        // Rows starts at -1 and keeps that value if no dialog was found, so the comparison with 1
        // fails rather than passing by chance.
        QString where, what;
        // The same queued pattern as the search-again check: it reads the open view's first row,
        // then rejects the view so click() returns.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<CNotSearchedDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            rows = dialog->table()->rowCount();
            // Pictures for a look by eye (scripts pass a folder; the test never needs one).
            const QString shots = qEnvironmentVariable("FENDRAKE_SHOT_DIR");
            if (!shots.isEmpty()) {
                frame->grab().save(shots + QStringLiteral("/main-not-searched.png"));
                dialog->grab().save(shots + QStringLiteral("/not-searched-view.png"));
            }
            where = dialog->table()->item(0, 0)->text();
            what = dialog->table()->item(0, 1)->text();
            dialog->reject();
        });
        frame->notSearchedButton()->click();
        QCOMPARE(rows, 1);
        QCOMPARE(where, QStringLiteral("\\\\127.0.0.2\\gone"));
        QCOMPARE(what, QStringLiteral("share denied"));

        // A new run hides the count until it has ended.
        network->block(QStringLiteral("\\\\127.0.0.2\\a"));
        frame->action(CMainFrame::StartSearch)->trigger();
        // The command states are updated directly, so the checks see the states for the running
        // search without waiting for idle time.
        frame->updateCommandStates();
        QVERIFY(!notSearched->isEnabled());
        QVERIFY(!frame->notSearchedButton()->isVisible());
        network->unblock(QStringLiteral("\\\\127.0.0.2\\a"));
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isInteractiveSearchRunning(), 15000);
    }
};

QTEST_MAIN(NotSearchedTest)
#include "NotSearchedTest.moc"
