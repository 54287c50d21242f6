// SPDX-License-Identifier: MIT
// The desktop program end to end against the Samba lab (scripts/smb-lab.sh): the real main
// window, offscreen, searches two hosts from Start Search and shows the rows, the log lines,
// the status texts and the end of the run.
#include <QAction>
#include <QListView>
#include <QSettings>

#include "ShellTestSupport.h"
#include "ui/shell/LogsForm.h"
#include "ui/shell/MainFrame.h"
#include "ui/results/ResultsModel.h"
#include "ui/results/ResultsPane.h"

using namespace fendrake;

class MainFrameLabTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    static QStringList ShownLines(const CLogsForm& log) {
        QStringList lines;
        for (int row = 0; row < log.lineCount(); ++row) lines << log.model()->index(row).data().toString();
        return lines;
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("FENDRAKE_LAB_DIR")) QSKIP("needs the Samba lab (scripts/smb-lab.sh)");
        QVERIFY(dir.isValid());
    }

    void startSearchShowsRowsLogAndEnd() {
        const QString settings = dir.filePath(QStringLiteral("settings.ini"));
        {
            QSettings ini(settings, QSettings::IniFormat);
            ini.setValue(QStringLiteral("Accounts/Computers"), QStringLiteral("127.0.0.2,127.0.0.3"));
            ini.setValue(QStringLiteral("Accounts/Accounts"),
                         qEnvironmentVariable("FENDRAKE_LAB_USER") + QLatin1Char(',') + qEnvironmentVariable("FENDRAKE_LAB_USER2"));
            ini.setValue(QStringLiteral("Accounts/Passwords"), qEnvironmentVariable("FENDRAKE_LAB_PASSWORD") + QLatin1Char(',') +
                                                                   qEnvironmentVariable("FENDRAKE_LAB_PASSWORD2"));
            ini.setValue(QStringLiteral("Performance/LogLevel"), 0);
        }
        fendrake::testing::WriteDefaultOptions(dir.path(), [](SearchOptions& o) {
            o.FileName = QStringLiteral("plain.txt/report.txt/visible.txt");
            o.ComputersSearch = true;
            o.ComputersList = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
        });
        MainFrameSetup setup;
        setup.settingsFile = settings;
        setup.runUpdateCheck = false;
        CMainFrame frame(setup);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        frame.action(CMainFrame::StartSearch)->trigger();
        QVERIFY(frame.isInteractiveSearchRunning());
        frame.updateCommandStates();
        QCOMPARE(frame.windowTitle(), QStringLiteral("Fendrake - Searching..."));
        QVERIFY(!frame.action(CMainFrame::NewSearch)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!frame.isInteractiveSearchRunning(), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(frame.windowTitle() == QStringLiteral("Fendrake"), 5000);
        frame.flushAll();

        QStringList rows;
        const ResultsModel* model = frame.resultsPane()->model();
        for (int row = 0; row < model->rowCount(); ++row) rows << model->cellText(row, 1) + u'\\' + model->cellText(row, 0);
        rows.sort();
        QCOMPARE(rows, QStringList({QStringLiteral("\\\\127.0.0.2\\private\\open\\visible.txt"),
                                    QStringLiteral("\\\\127.0.0.2\\public\\plain.txt"),
                                    QStringLiteral("\\\\127.0.0.3\\docs\\report.txt")}));
        QCOMPARE(frame.statusPaneText(1), QStringLiteral("Found 3 items"));
        QVERIFY2(frame.statusPaneText(3).startsWith(QStringLiteral("Search time: 00:")), qPrintable(frame.statusPaneText(3)));
        QVERIFY(frame.action(CMainFrame::NewSearch)->isEnabled());

        const QStringList log = ShownLines(*frame.logPane());
        const auto has = [&log](const QString& part) {
            return std::any_of(log.begin(), log.end(), [&](const QString& line) { return line.contains(part); });
        };
        QVERIFY2(has(QStringLiteral("Searching in \\\\127.0.0.2\\public")), qPrintable(log.join(u'\n')));
        QVERIFY2(has(QStringLiteral("Searching in \\\\127.0.0.3\\docs")), qPrintable(log.join(u'\n')));
        // Newest on top: the run's end above its start.
        const auto indexOf = [&log](const QString& part) {
            for (int i = 0; i < log.size(); ++i)
                if (log[i].contains(part)) return i;
            return -1;
        };
        const int started = indexOf(QStringLiteral(" - Search started on ")), ended = indexOf(QStringLiteral(" - Search ended on "));
        QVERIFY2(started >= 0 && ended >= 0 && ended < started, qPrintable(log.join(u'\n')));
    }
};

QTEST_MAIN(MainFrameLabTest)
#include "MainFrameLabTest.moc"
