// SPDX-License-Identifier: MIT
// The search form against real Samba hosts (scripts/smb-lab.sh): a search typed into the form
// finds what fendrake-cli finds with the same criteria, and a scheduled run started by the
// pane's timer writes its report while an interactive search is still going.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <set>

#include "UiTestKit.h"
#include "options/SearchOptionsFile.h"
#include "results/ResultRecord.h"
#include "ui/options/CriteriaPopup.h"
#include "ui/options/IpAddressEdit.h"
#include "ui/options/OptAttrs.h"
#include "ui/options/SearchPane.h"
#include "ui/options/SearchPaneDlg.h"
#include "ui/shell/DesktopAfterSearch.h"

using namespace fendrake;
using namespace fendrake::test;

namespace {

constexpr int kRunMs = 120000;

std::set<QString> Found(const SearchEngine& engine)
{
    std::set<QString> found;
    for (const ResultRecord* record : engine.records().snapshot())
        found.insert(record->name + QLatin1Char('\t') + record->location);
    return found;
}

void AddRange(CSearchPaneDlg* form, const char* from, const char* to)
{
    form->fromEdit()->setText(QString::fromLatin1(from));
    form->toEdit()->setText(QString::fromLatin1(to));
    form->addButton()->click();
}

}  // namespace

class FormLabTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void formFindsWhatTheCliFinds();
    void scheduledRunBesideInteractiveSearch();
};

void FormLabTest::init()
{
    if (qEnvironmentVariableIsEmpty("FENDRAKE_LAB_DIR"))
        QSKIP("needs the Samba lab (scripts/smb-lab.sh run -- ctest -L smb)");
}

void FormLabTest::formFindsWhatTheCliFinds()
{
    Desk desk;
    CSearchPane pane(desk.context);
    CSearchPaneDlg* form = pane.form();
    form->show();
    form->ipRangeRadio()->click();
    AddRange(form, "127.0.0.2", "127.0.0.3");
    form->fileNameBox()->setEditText(QStringLiteral("*.txt"));
    form->containingTextBox()->click();
    form->textEdit()->setText(QStringLiteral("file"));
    form->criterionBox(CSearchPaneDlg::kAttributes)->click();
    form->attrsPopup()->box(3)->click();  // "Hidden (H)"
    form->attrsPopup()->closePopup();
    pane.startSearch();
    QVERIFY(desk.interactive->WaitUntilIdle(kRunMs));
    const std::set<QString> gui = Found(*desk.interactive);
    QVERIFY(gui.count(QStringLiteral("hidden.txt\t\\\\127.0.0.2\\public")) == 1);

    // The same criteria, as the form saves them, through fendrake-cli.
    const QString so = QDir(desk.folder).filePath(QStringLiteral("typed.so"));
    QVERIFY(pane.saveOptionsFile(so).ok());
    const QString ini = QDir(desk.folder).filePath(QStringLiteral("cli.ini"));
    QFile emptySettings(ini);
    QVERIFY(emptySettings.open(QIODevice::WriteOnly));
    emptySettings.close();
    QProcess cli;
    cli.start(QStringLiteral(FENDRAKE_CLI_PATH),
              {QStringLiteral("--settings"), ini, QStringLiteral("--no-progress"), QStringLiteral("--log-level"),
               QStringLiteral("3"), QStringLiteral("search"), so});
    QVERIFY(cli.waitForFinished(kRunMs));
    // 0, or 3 when shares the lab denies to a guest were left out (both searches leave them out).
    QVERIFY2(cli.exitCode() == 0 || cli.exitCode() == 3, cli.readAllStandardError().constData());
    std::set<QString> fromCli;
    for (const QString& line : QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.count(QLatin1Char('\t')) >= 2) fromCli.insert(line.section(QLatin1Char('\t'), 0, 1));
    QCOMPARE(gui, fromCli);
}

void FormLabTest::scheduledRunBesideInteractiveSearch()
{
    Desk desk;
    desk.scheduled->setAfterSearchWork(MakeDesktopAfterSearchWork(nullptr));
    const QString reports = QDir(desk.folder).filePath(QStringLiteral("reports"));
    QVERIFY(QDir().mkpath(reports));
    SearchOptions night;
    night.ComputersSearch = false;
    night.IpRanges = {QStringLiteral("2130706434-2130706434")};  // 127.0.0.2
    night.FileName = QStringLiteral("plain.txt");
    night.AfterSearchResults = true;
    night.AfterSearchResultsDir = reports;
    const QString so = QDir(desk.folder).filePath(QStringLiteral("night.so"));
    QVERIFY(SearchOptionsFile::Save(night, so).ok());
    // Due from now on. The pane's own timer starts the run; it ticks every quarter second here
    // instead of every five, so that its first tick comes while the interactive search surely
    // still runs, however fast the lab answers.
    desk.settings->scheduling = {true, so, QDateTime::currentSecsSinceEpoch() - 1, 0};

    CSearchPane pane(desk.context);
    pane.scheduleTimer()->setInterval(250);
    QSignalSpy changed(&pane, &CSearchPane::scheduledSearchChanged);
    CSearchPaneDlg* form = pane.form();
    // A long interactive search: every byte of every file of three hosts, and 65,530 addresses
    // that never answer (the lab routes them into a black hole); it is stopped at the end.
    form->ipRangeRadio()->click();
    AddRange(form, "127.0.0.3", "127.0.0.5");
    AddRange(form, "10.99.0.1", "10.99.255.250");
    QCOMPARE(form->rangeList()->count(), 2);
    form->containingTextBox()->click();
    form->textEdit()->setText(QStringLiteral("no file holds this text"));
    pane.startSearch();
    QVERIFY(pane.isSearching());

    QVERIFY(changed.wait(15000));
    QVERIFY(pane.isScheduledSearching() || desk.scheduled->ended());
    const bool interactiveWasRunning = pane.isSearching();
    QVERIFY(desk.scheduled->WaitUntilIdle(kRunMs));
    QStringList written;
    for (QDirIterator it(reports, {QStringLiteral("*.txt")}, QDir::Files); it.hasNext();) written << it.next();
    QCOMPARE(written.size(), 1);
    QFile report(written.first());
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray bytes = report.readAll();
    const QString text(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    QVERIFY(text.contains(QStringLiteral("plain.txt\t\\\\127.0.0.2\\public")));
    QVERIFY2(interactiveWasRunning, "the interactive search ended before the scheduled run started");
    pane.stopSearch();
    QVERIFY(desk.interactive->WaitUntilIdle(kRunMs));
}

QTEST_MAIN(FormLabTest)
#include "FormLabTest.moc"
