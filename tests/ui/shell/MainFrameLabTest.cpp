// SPDX-License-Identifier: MIT
// The desktop program end to end against the Samba lab (scripts/smb-lab.sh): the real main
// window, offscreen, searches two hosts from Start Search and shows the rows, the log lines,
// the status texts and the end of the run; a run that meets every kind of failure names each
// in the "Not searched" view, and "Search these again" after the causes are fixed finds what
// was missed.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <sys/stat.h>

#include "ShellTestSupport.h"
#include "engine/CoverageLedger.h"
#include "engine/run/SearchEngine.h"
#include "settings/ProgramSettings.h"
#include "ui/shell/LogsForm.h"
#include "ui/shell/MainFrame.h"
#include "ui/shell/NotSearchedDlg.h"
#include "ui/results/ResultsModel.h"
#include "ui/results/ResultsPane.h"

using namespace fendrake;

class MainFrameLabTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Reads a variable set by the lab script; it is empty when unset.
    static QString Lab(const char* name) { return qEnvironmentVariable(name); }

    // True only when the file opens and every byte is written.
    static bool Write(const QString& path, const QByteArray& data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }
    // Calls POSIX chmod on the encoded path and reports whether it succeeded.
    static bool Mode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

    // "kind where" for each row of the view, sorted; the lab's own paths are shortened to "~".
    static QStringList Rows(const QTableWidget& table, const QString& tag) {
        QStringList rows;
        for (int row = 0; row < table.rowCount(); ++row)
            rows << table.item(row, 1)->text() + u' ' + QString(table.item(row, 0)->text()).replace(tag, QStringLiteral("~"));
        rows.sort();
        return rows;
    }

    // Joins the folder in column 1 and the name in column 0 into a full path, with the tag
    // shortened to "~" and the list sorted.
    static QStringList FoundPaths(const CMainFrame& frame, const QString& tag) {
        QStringList rows;
        const ResultsModel* model = frame.resultsPane()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << QString(model->cellText(row, 1) + u'\\' + model->cellText(row, 0)).replace(tag, QStringLiteral("~"));
        rows.sort();
        return rows;
    }

    static QStringList ShownLines(const CLogsForm& log) {
        QStringList lines;
        for (int row = 0; row < log.lineCount(); ++row) lines << log.model()->index(row).data().toString();
        return lines;
    }

private slots:
    void initTestCase() {
        // A QSKIP in initTestCase skips every test of the class, so machines without the lab still
        // pass.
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
            // Level 0 keeps the "Searching in" lines that are checked below.
            ini.setValue(QStringLiteral("Performance/LogLevel"), 0);
        }
        fendrake::testing::WriteDefaultOptions(dir.path(), [](SearchOptions& o) {
            // Three names separated by "/" make up the file mask.
            o.FileName = QStringLiteral("plain.txt/report.txt/visible.txt");
            o.ComputersSearch = true;
            o.ComputersList = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
        });
        MainFrameSetup setup;
        setup.settingsFile = settings;
        // No update check, so the run contacts only the lab hosts.
        setup.runUpdateCheck = false;
        CMainFrame frame(setup);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        frame.action(CMainFrame::StartSearch)->trigger();
        QVERIFY(frame.isInteractiveSearchRunning());
        // Refreshes the command states at once, so the title and the disabled New Search can be
        // read right after the start.
        frame.updateCommandStates();
        QCOMPARE(frame.windowTitle(), QStringLiteral("Fendrake - Searching..."));
        QVERIFY(!frame.action(CMainFrame::NewSearch)->isEnabled());
        // A run may take up to 120 s; the title then returns to the plain name within 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!frame.isInteractiveSearchRunning(), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(frame.windowTitle() == QStringLiteral("Fendrake"), 5000);
        frame.flushAll();

        QStringList rows;
        const ResultsModel* model = frame.resultsPane()->model();
        // Full paths, sorted, so the comparison does not depend on the order in which the hosts
        // answered.
        for (int row = 0; row < model->rowCount(); ++row) rows << model->cellText(row, 1) + u'\\' + model->cellText(row, 0);
        rows.sort();
        QCOMPARE(rows, QStringList({QStringLiteral("\\\\127.0.0.2\\private\\open\\visible.txt"),
                                    QStringLiteral("\\\\127.0.0.2\\public\\plain.txt"),
                                    QStringLiteral("\\\\127.0.0.3\\docs\\report.txt")}));
        // Status pane 1 holds the count and pane 3 the elapsed time.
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
        // The log is newest first, so the end line must have the smaller index.
        QVERIFY2(started >= 0 && ended >= 0 && ended < started, qPrintable(log.join(u'\n')));
    }

    // One run over every kind of failure: an offline address, one without SMB, a refused
    // password, a denied share, a denied folder, an unreadable file under a content search, a
    // damaged archive and an encrypted member. Each is in the view with its kind, the totals
    // add up; after the password is stored and the permissions restored, "Search these again"
    // adds exactly the missed files, and the view keeps only what still cannot be searched.
    void notSearchedAndSearchTheseAgain() {
        // The process id in every created name keeps files from different runs apart. The same tag
        // is later shortened to "~".
        const QString tag = QStringLiteral("cov%1").arg(QCoreApplication::applicationPid());
        const QString lab = Lab("FENDRAKE_LAB_DIR");
        const QString publicDir = lab + QStringLiteral("/127.0.0.2/shares/public/") + tag;
        const QString rwDir = lab + QStringLiteral("/127.0.0.2/shares/rw");
        const QString docsFile = lab + QStringLiteral("/127.0.0.3/shares/docs/cov-docs-") + tag + QStringLiteral(".txt");
        const QString rwFile = rwDir + QStringLiteral("/cov-rw-") + tag + QStringLiteral(".txt");
        // The destructor runs however the function is left, including on a failed QVERIFY, which
        // returns early. Permissions are restored first so that removeRecursively can enter the
        // denied folder, and the rw folder is readable again.
        struct Cleanup {
            QString publicDir, rwDir, rwFile, docsFile;
            ~Cleanup() {
                Mode(rwDir, 0755);
                Mode(publicDir + QStringLiteral("/denied"), 0755);
                QDir(publicDir).removeRecursively();
                QFile::remove(rwFile);
                QFile::remove(docsFile);
            }
        } cleanup{publicDir, rwDir, rwFile, docsFile};

        const QByteArray text("cov text\n");
        QVERIFY(QDir().mkpath(publicDir + QStringLiteral("/open")));
        QVERIFY(QDir().mkpath(publicDir + QStringLiteral("/denied")));
        QVERIFY(QDir().mkpath(publicDir + QStringLiteral("/zsrc")));
        QVERIFY(Write(publicDir + QStringLiteral("/open/cov-readable.txt"), text));
        QVERIFY(Write(publicDir + QStringLiteral("/denied/cov-hidden.txt"), text));
        QVERIFY(Write(publicDir + QStringLiteral("/cov-unreadable.txt"), text));
        QVERIFY(Write(publicDir + QStringLiteral("/zsrc/cov-secret.txt"), text));
        // Four leading bytes followed by 500 'x' bytes. The run must report this file as an
        // archive not opened.
        QVERIFY(Write(publicDir + QStringLiteral("/damaged.zip"), QByteArray("PK\x03\x04", 4) + QByteArray(500, 'x')));
        QVERIFY(Write(rwFile, text));
        QVERIFY(Write(docsFile, text));
        // zip -P stores cov-secret.txt under a password. zsrc is removed afterwards, so the file
        // exists only as a member of enc.zip.
        QProcess zip;
        zip.setWorkingDirectory(publicDir + QStringLiteral("/zsrc"));
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("zip-pw"),
                                          publicDir + QStringLiteral("/enc.zip"), QStringLiteral("cov-secret.txt")});
        QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);
        QVERIFY(QDir(publicDir + QStringLiteral("/zsrc")).removeRecursively());
        // Modes are set explicitly so that the share user can read everything whatever the umask
        // is, before the chosen causes are switched off below.
        for (const QString& path : {publicDir, publicDir + QStringLiteral("/open"), publicDir + QStringLiteral("/denied")})
            QVERIFY(Mode(path, 0755));
        for (const QString& file : {QStringLiteral("/open/cov-readable.txt"), QStringLiteral("/denied/cov-hidden.txt"),
                                    QStringLiteral("/damaged.zip"), QStringLiteral("/enc.zip")})
            QVERIFY(Mode(publicDir + file, 0644));
        QVERIFY(Mode(rwFile, 0644) && Mode(docsFile, 0644));
        // The causes: no permissions on a folder, a file and the share rw's own folder.
        QVERIFY(Mode(publicDir + QStringLiteral("/denied"), 0));
        QVERIFY(Mode(publicDir + QStringLiteral("/cov-unreadable.txt"), 0));
        // Mode 0 on the share's own folder denies the whole rw share, not just a folder inside it.
        QVERIFY(Mode(rwDir, 0));

        // A folder of its own: the window reads and saves default.so beside its settings.
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QString settings = config.filePath(QStringLiteral("settings.ini"));
        {
            QSettings ini(settings, QSettings::IniFormat);
            ini.setValue(QStringLiteral("Accounts/Computers"), QStringLiteral("127.0.0.2,127.0.0.3"));
            ini.setValue(QStringLiteral("Accounts/Accounts"), Lab("FENDRAKE_LAB_USER") + u',' + Lab("FENDRAKE_LAB_USER2"));
            // The second password is wrong, which gives "login failed" for 127.0.0.3.
            ini.setValue(QStringLiteral("Accounts/Passwords"), Lab("FENDRAKE_LAB_PASSWORD") + QStringLiteral(",wrong-password"));
        }
        const QString nosmb = Lab("FENDRAKE_LAB_NOSMB"), silent = Lab("FENDRAKE_LAB_SILENT");
        // A content search over cov*.txt, with archives included, means that the unreadable file
        // matches the mask but cannot be read, and that the encrypted member is met inside
        // enc.zip.
        fendrake::testing::WriteDefaultOptions(config.path(), [&](SearchOptions& o) {
            o.FileName = QStringLiteral("cov*.txt");
            o.ContainingText = true;
            o.ContainingStrings = QStringLiteral("cov text");
            o.AdvancedOptions = true;
            o.SearchFlags.SearchInZip = true;
            o.ComputersSearch = true;
            o.ComputersList = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), nosmb, silent};
        });
        MainFrameSetup setup;
        setup.settingsFile = settings;
        setup.runUpdateCheck = false;
        CMainFrame frame(setup);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        frame.action(CMainFrame::StartSearch)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!frame.isInteractiveSearchRunning(), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(frame.resultsPane()->messageArea()->toPlainText().startsWith(QStringLiteral("Search complete.")),
                                 5000);
        frame.flushAll();
        QCOMPARE(FoundPaths(frame, tag), QStringList{QStringLiteral("\\\\127.0.0.2\\public\\~\\open\\cov-readable.txt")});

        const CoverageLedger::Totals first = frame.interactiveEngine().coverage().totals();
        // The four hosts are the two lab hosts plus the nosmb and silent addresses.
        QCOMPARE(first.hosts, 4u);
        QCOMPARE(first.hostsOnline, 3u);  // the address without SMB answers ping
        QCOMPARE(first.hostsListed, 1u);
        QCOMPARE(first.sharesSearched, 3u);  // public, private and rw; not data$, C$, printer1
        QCOMPARE(first.filesTested, 2u);     // the readable and the unreadable file fit the mask
        // Only cov-readable.txt is read, so the bytes read equal one copy of text, which is 9
        // bytes.
        QCOMPARE(first.bytesRead, quint64(text.size()));
        QCOMPARE(first.archivesTested, 3u);  // archive.zip and names.zip of the lab, and enc.zip
        // The counts add up to 1+1+1+1+3+2+1+1+1 = 12, the number shown on the button below.
        const QString notSearched = QStringLiteral(
            "not searched: 1 host offline, 1 host without SMB, 1 login failed, 1 share denied, 3 shares skipped by rule, "
            "2 folders not listed, 1 file unreadable, 1 archive not opened, 1 archive member not tested");
        const QStringList endLines = frame.resultsPane()->messageArea()->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        // The summary is the fourth non-empty line of the message area.
        QVERIFY2(endLines.size() == 4 && endLines[3].startsWith(QStringLiteral("Searched 1 host, 3 shares, ")) &&
                     endLines[3].endsWith(notSearched),
                 qPrintable(endLines.join(u'\n')));
        QCOMPARE(frame.notSearchedButton()->text(), QStringLiteral("Not searched: 12"));

        const QString h2 = QStringLiteral("\\\\127.0.0.2\\"), pub = h2 + QStringLiteral("public\\~\\");
        QStringList rows;
        bool offered = false;
        // click() on the button below opens a modal dialog and blocks until it ends. This
        // zero-delay timer fires inside the dialog's event loop, reads its rows, fixes the causes
        // and clicks Search these again. Without a modal dialog it returns, and rows stays empty.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<CNotSearchedDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            rows = Rows(*dialog->table(), tag);
            offered = dialog->searchAgainButton()->isEnabled();
            // The user fixes the causes: stores the password, restores the permissions.
            ProgramSettings& stored = *frame.context().settings;
            for (AccountEntry& entry : stored.accounts.Entries)
                if (entry.Computer == QStringLiteral("127.0.0.3")) entry.Password = Lab("FENDRAKE_LAB_PASSWORD2");
            stored.saveAccounts();
            Mode(publicDir + QStringLiteral("/denied"), 0755);
            Mode(publicDir + QStringLiteral("/cov-unreadable.txt"), 0644);
            Mode(rwDir, 0755);
            dialog->searchAgainButton()->click();
        });
        frame.notSearchedButton()->click();
        // Twelve rows, one for each count in the summary, sorted as Rows sorts them.
        QStringList expected = {
            QStringLiteral("host offline \\\\") + silent,
            QStringLiteral("host without SMB \\\\") + nosmb,
            QStringLiteral("login failed \\\\127.0.0.3"),
            QStringLiteral("share denied ") + h2 + QStringLiteral("rw"),
            QStringLiteral("share skipped by rule ") + h2 + QStringLiteral("C$"),
            QStringLiteral("share skipped by rule ") + h2 + QStringLiteral("data$"),
            QStringLiteral("share skipped by rule ") + h2 + QStringLiteral("printer1"),
            QStringLiteral("folder not listed ") + h2 + QStringLiteral("private\\locked"),
            QStringLiteral("folder not listed ") + pub + QStringLiteral("denied"),
            QStringLiteral("file unreadable ") + pub + QStringLiteral("cov-unreadable.txt"),
            QStringLiteral("archive not opened ") + pub + QStringLiteral("damaged.zip"),
            QStringLiteral("archive member not tested ") + pub + QStringLiteral("enc.zip\\cov-secret.txt"),
        };
        expected.sort();
        QCOMPARE(rows, expected);
        QVERIFY(offered);

        // Waits for the run that Search these again started, then for its summary.
        QTRY_VERIFY_WITH_TIMEOUT(!frame.isInteractiveSearchRunning(), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(frame.resultsPane()->messageArea()->toPlainText().contains(QStringLiteral("Searched again")),
                                 5000);
        frame.flushAll();
        // The new run adds the four missed files: the unreadable one, the one in the denied
        // folder, the rw file and the docs file on 127.0.0.3. With cov-readable.txt that makes
        // five.
        QCOMPARE(FoundPaths(frame, tag),
                 (QStringList{h2 + QStringLiteral("public\\~\\cov-unreadable.txt"),
                              h2 + QStringLiteral("public\\~\\denied\\cov-hidden.txt"),
                              h2 + QStringLiteral("public\\~\\open\\cov-readable.txt"),
                              h2 + QStringLiteral("rw\\cov-rw-~.txt"),
                              QStringLiteral("\\\\127.0.0.3\\docs\\cov-docs-~.txt")}));
        QCOMPARE(frame.statusPaneText(1), QStringLiteral("Found 5 items"));
        const QStringList againLines = frame.resultsPane()->messageArea()->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        // What is still left adds up to 1+1+3+1+1+1 = 8. private\locked remains, because its
        // permissions were never changed.
        QVERIFY2(againLines.size() == 4 && againLines[3].startsWith(QStringLiteral("Searched again 1 host, 3 shares, ")) &&
                     againLines[3].endsWith(QStringLiteral(
                         "still not searched: 1 host offline, 1 host without SMB, 3 shares skipped by rule, "
                         "1 folder not listed, 1 archive not opened, 1 archive member not tested")),
                 qPrintable(againLines.join(u'\n')));

        // What is left: what the fixes did not reach, and the shares a rule leaves out.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<CNotSearchedDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            rows = Rows(*dialog->table(), tag);
            // Pictures for a look by eye (scripts pass a folder; the test never needs one).
            const QString shots = qEnvironmentVariable("FENDRAKE_SHOT_DIR");
            if (!shots.isEmpty()) dialog->grab().save(shots + QStringLiteral("/not-searched-again.png"));
            dialog->reject();
        });
        frame.notSearchedButton()->click();
        const QStringList fixed = {QStringLiteral("login failed \\\\127.0.0.3"), QStringLiteral("share denied ") + h2 + QStringLiteral("rw"),
                                   QStringLiteral("folder not listed ") + pub + QStringLiteral("denied"),
                                   QStringLiteral("file unreadable ") + pub + QStringLiteral("cov-unreadable.txt")};
        // Removing the four fixed causes leaves 8 of the 12 rows, matching the "still not
        // searched" counts above.
        for (const QString& row : fixed) expected.removeAll(row);
        QCOMPARE(rows, expected);
    }
};

QTEST_MAIN(MainFrameLabTest)
#include "MainFrameLabTest.moc"
