// SPDX-License-Identifier: MIT
// The search pane's form: history, IP ranges, targets, after-search prompts, carry-over in
// default.so, scrolling and the schedule timer.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "UiTestKit.h"
#include "engine/run/IpRange.h"
#include "options/SearchOptionsFile.h"
#include "shell/ScheduledRunLock.h"
#include "ui/options/CriteriaPopup.h"
#include "ui/options/IpAddressEdit.h"
#include "ui/options/SaveResultsDlg.h"
#include "ui/options/SearchPane.h"
#include "ui/options/SearchPaneDlg.h"

using namespace fendrake;
using namespace fendrake::test;

namespace {

// Collects every entry of the combo box in order, so the history can be compared as a whole.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// Collects the text of every line in the list widget, top to bottom.
QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

// Types both addresses and presses Add, as a user would; a refused range leaves a message for
// TakeMessages.
void AddRange(CSearchPaneDlg* form, const QString& from, const QString& to)
{
    form->fromEdit()->setText(from);
    form->toEdit()->setText(to);
    form->addButton()->click();
}

}  // namespace

// QtTest runs each slot ending in _data first, then runs its partner once per row, which reads the
// row through QFETCH.
class FormTest : public QObject {
    Q_OBJECT
private slots:
    void startFillsStarAndHistoryOnce_data();
    void startFillsStarAndHistoryOnce();
    void addressFieldsHoldOnlyIpv4_data();
    void addressFieldsHoldOnlyIpv4();
    void rangeListAddEditRefuse();
    void deleteSelectsTheNextLine_data();
    void deleteSelectsTheNextLine();
    void targetChoiceShowsAndHides();
    void folderPromptsCancelledWithoutFolder();
    void folderPromptsStoreTheChoice();
    void criteriaTickAndLinksOpenPopups();
    void everythingComesBackAfterRestart();
    void resetKeepsHistoryAndFolders();
    void loadAndSaveWithTheBoxes();
    void tallFormScrolls();
    void scheduledRunStartsOnceUnderTheLock();
    void saveResultsRefusedWhenEmpty();
    void pluggedNetworkTreeServesTheForm();
};

// Each row lists what is typed before successive searches, the history expected afterwards and the
// text left in the box.
void FormTest::startFillsStarAndHistoryOnce_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QString>("shown");
    // With nothing typed, the box is filled with * and that star enters the history once.
    QTest::newRow("empty twice") << QStringList{QString(), QString()} << QStringList{QStringLiteral("*")}
                                 << QStringLiteral("*");
    QTest::newRow("same name twice") << QStringList{QStringLiteral("a.txt"), QStringLiteral("a.txt")}
                                     << QStringList{QStringLiteral("a.txt")} << QStringLiteral("a.txt");
    // The history keeps the first spelling, while the box still shows the last one typed.
    QTest::newRow("other letter case") << QStringList{QStringLiteral("Report.doc"), QStringLiteral("report.DOC")}
                                       << QStringList{QStringLiteral("Report.doc")} << QStringLiteral("report.DOC");
    // Typed as zeta, Alpha, beta, the history comes out as Alpha, beta, zeta, and the box shows
    // beta, the last typed.
    QTest::newRow("kept sorted") << QStringList{QStringLiteral("zeta"), QStringLiteral("Alpha"), QStringLiteral("beta")}
                                 << QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("zeta")}
                                 << QStringLiteral("beta");
}

void FormTest::startFillsStarAndHistoryOnce()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, history);
    QFETCH(QString, shown);
    Desk desk;
    CSearchPane pane(desk.context);
    // One searchStatus signal is expected for each started search.
    QSignalSpy status(&pane, &CSearchPane::searchStatus);
    for (const QString& name : typed) {
        pane.form()->fileNameBox()->setEditText(name);
        pane.startSearch();
        // Each search must finish before the next one starts with a new name.
        QVERIFY(desk.interactive->WaitUntilIdle(10000));
    }
    QCOMPARE(status.count(), typed.size());
    QCOMPARE(pane.form()->fileNameBox()->currentText(), shown);
    QCOMPARE(Items(pane.form()->fileNameBox()), history);
    // The search ran over the name shown, and the history reaches the file at the next collection.
    QCOMPARE(desk.interactive->options()->FileName.isEmpty(), false);
    // With no path given, the pane writes its default file, which is read back from
    // defaultOptionsPath.
    QVERIFY(pane.saveOptionsFile().ok());
    SearchOptions saved;
    QVERIFY(SearchOptionsFile::Load(saved, pane.defaultOptionsPath()));
    QCOMPARE(saved.Files, history);
    QCOMPARE(saved.FileName, shown);
}

void FormTest::addressFieldsHoldOnlyIpv4_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("address");  // -1: none
    QTest::newRow("address") << "192.168.1.20" << "192.168.1.20" << qint64(0xC0A80114);
    // Letters are dropped as they are typed, leaving the digits and dots of 10.0.0.1.
    QTest::newRow("letters refused") << "1a0.b0.0.x1" << "10.0.0.1" << qint64(0x0A000001);
    // A fourth digit would make 2555, which is above 255, so it is not taken.
    QTest::newRow("octet over 255 cut") << "10.0.0.2555" << "10.0.0.255" << qint64(0x0A0000FF);
    // The fourth dot is refused, so the last 5 joins the 4 to make the octet 45, which is 0x2D.
    QTest::newRow("fifth part refused") << "1.2.3.4.5" << "1.2.3.45" << qint64(0x0102032D);
    QTest::newRow("missing octets are 0") << "10.1" << "10.1" << qint64(0x0A010000);
    QTest::newRow("blank") << "" << "" << qint64(-1);
}

void FormTest::addressFieldsHoldOnlyIpv4()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(qint64, address);
    CIpAddressEdit edit;
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.text(), text);
    // Blank text gives no value, which the data table marks as -1.
    const std::optional<quint32> got = edit.address();
    QCOMPARE(got ? qint64(*got) : qint64(-1), address);
}

void FormTest::rangeListAddEditRefuse()
{
    Desk desk;
    CSearchPaneDlg form(desk.formOptions, desk.catalogue);
    // With the list empty, only Add works.
    QVERIFY(form.addButton()->isEnabled());
    QVERIFY(!form.editButton()->isEnabled());
    QVERIFY(!form.deleteAllButton()->isEnabled());

    AddRange(&form, QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.20"));
    AddRange(&form, QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.5"));
    QCOMPARE(Lines(form.rangeList()),
             (QStringList{QStringLiteral("10.0.0.1 - 10.0.0.5"), QStringLiteral("10.0.0.9 - 10.0.0.20")}));
    QVERIFY(form.fromEdit()->text().isEmpty());
    QVERIFY(form.deleteAllButton()->isEnabled());

    // Add refuses three ranges: a start after the end, and each of the two addresses left blank.
    struct Refused {
        const char* from;
        const char* to;
    } const refused[] = {{"10.0.0.9", "10.0.0.1"}, {"", "10.0.0.1"}, {"10.0.0.1", ""}};
    for (const Refused& r : refused) {
        AddRange(&form, QString::fromLatin1(r.from), QString::fromLatin1(r.to));
        // Each refusal leaves exactly one "Invalid IP range" message.
        QCOMPARE(TakeMessages(), QStringList{QStringLiteral("Invalid IP range")});
    }
    // A line already there is not added again, and no message.
    AddRange(&form, QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.5"));
    QCOMPARE(form.rangeList()->count(), 2);
    QVERIFY(TakeMessages().isEmpty());

    // Selecting shows the line's addresses; Edit replaces it in place, without the range check.
    form.rangeList()->setCurrentRow(0);
    // Selecting row 0 fills the fields with its two addresses.
    QCOMPARE(form.fromEdit()->text(), QStringLiteral("10.0.0.1"));
    QCOMPARE(form.toEdit()->text(), QStringLiteral("10.0.0.5"));
    QVERIFY(form.editButton()->isEnabled() && form.deleteButton()->isEnabled());
    form.fromEdit()->setText(QStringLiteral("10.0.0.99"));
    form.editButton()->click();
    QCOMPARE(Lines(form.rangeList()),
             (QStringList{QStringLiteral("10.0.0.99 - 10.0.0.5"), QStringLiteral("10.0.0.9 - 10.0.0.20")}));
    // After Edit nothing is selected, the fields are empty and Edit is disabled again.
    QVERIFY(form.rangeList()->selectedItems().isEmpty());
    QVERIFY(form.fromEdit()->text().isEmpty() && form.toEdit()->text().isEmpty());
    QVERIFY(!form.editButton()->isEnabled());

    // collectForm stores each line through RangeToStored in list order, so the reversed range is
    // stored as shown.
    form.collectForm();
    QCOMPARE(desk.formOptions.IpRanges,
             (QStringList{RangeToStored(QStringLiteral("10.0.0.99 - 10.0.0.5")),
                          RangeToStored(QStringLiteral("10.0.0.9 - 10.0.0.20"))}));
    // Delete All empties the list and then disables itself.
    form.deleteAllButton()->click();
    QCOMPARE(form.rangeList()->count(), 0);
    QVERIFY(!form.deleteAllButton()->isEnabled());
}

void FormTest::deleteSelectsTheNextLine_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("selected");
    QTest::newRow("last of three") << 2 << QStringLiteral("10.0.0.1 - 10.0.0.1");
    QTest::newRow("middle") << 1 << QStringLiteral("10.0.0.3 - 10.0.0.3");
    QTest::newRow("first") << 0 << QStringLiteral("10.0.0.2 - 10.0.0.2");
}

void FormTest::deleteSelectsTheNextLine()
{
    QFETCH(int, row);
    QFETCH(QString, selected);
    Desk desk;
    CSearchPaneDlg form(desk.formOptions, desk.catalogue);
    // Three single-address ranges, added in ascending order.
    for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) AddRange(&form, QString::fromLatin1(a), QString::fromLatin1(a));
    form.rangeList()->setCurrentRow(row);
    form.deleteButton()->click();
    QCOMPARE(form.rangeList()->count(), 2);
    QCOMPARE(form.rangeList()->selectedItems().size(), 1);
    QCOMPARE(form.rangeList()->selectedItems().first()->text(), selected);
    // A line stays selected, so Delete can be pressed again straight away.
    QVERIFY(form.deleteButton()->isEnabled());
}

void FormTest::targetChoiceShowsAndHides()
{
    Desk desk;
    CSearchPaneDlg form(desk.formOptions, desk.catalogue);
    form.show();
    // A new form targets computers and shows the network tree, not the range block.
    QVERIFY(form.computersRadio()->isChecked());
    QVERIFY(form.networkTree()->isVisible());
    QVERIFY(!form.ipRangeBlock()->isVisible());
    // With no tree plugged in, the form uses a QTreeWidget holding only "Entire Network".
    auto* tree = qobject_cast<QTreeWidget*>(form.networkTree());
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Entire Network"));

    form.ipRangeRadio()->click();
    QVERIFY(!form.networkTree()->isVisible());
    // All seven range widgets show once IP range is chosen.
    for (QWidget* w : std::initializer_list<QWidget*>{form.rangeList(), form.fromEdit(), form.toEdit(), form.addButton(),
                                                      form.editButton(), form.deleteButton(), form.deleteAllButton()})
        QVERIFY(w->isVisible());
    // The radio button alone does not write the options; collectForm does.
    form.collectForm();
    QCOMPARE(desk.formOptions.ComputersSearch, false);
    form.computersRadio()->click();
    QVERIFY(form.networkTree()->isVisible());
    QVERIFY(!form.ipRangeBlock()->isVisible());
}

void FormTest::folderPromptsCancelledWithoutFolder()
{
    Desk desk;
    // PromptAnswers holds no folders here, so every folder prompt comes back cancelled.
    PromptAnswers answers;
    CSearchPaneDlg form(desk.formOptions, desk.catalogue);
    // Copy and Move with the box cancelled and no folder stored: back to None.
    for (int action : {1, 2}) {
        form.actionRadio(action)->click();
        QCOMPARE(TakeMessages(), QStringList{QStringLiteral("Please choose valid destination")});
        QVERIFY(form.actionRadio(0)->isChecked());
        QCOMPARE(desk.formOptions.AfterSearchAction, 0);
        QVERIFY(!form.destinationButton()->isEnabled());
    }
    // Saving results needs a report folder too, and the box is unticked the same way.
    form.saveResultsBox()->click();
    QCOMPARE(TakeMessages(), QStringList{QStringLiteral("Please choose valid destination")});
    QVERIFY(!form.saveResultsBox()->isChecked());
    QVERIFY(!form.formatBox()->isEnabled() && !form.reportFolderButton()->isEnabled());
    QCOMPARE(desk.formOptions.AfterSearchResults, false);
    // There are three prompts, one for each of the two actions and one for the report box, all
    // with the same title.
    QCOMPARE(answers.folderTitles, QStringList(3, QStringLiteral("Please, choose the folder")));
}

void FormTest::folderPromptsStoreTheChoice()
{
    Desk desk;
    PromptAnswers answers;
    CSearchPaneDlg form(desk.formOptions, desk.catalogue);
    // Folders are handed out in prompt order: the copy destination first, then the report folder.
    answers.folders = {QStringLiteral("/srv/copies"), QStringLiteral("/srv/reports")};
    form.actionRadio(1)->click();
    QCOMPARE(desk.formOptions.AfterSearchAction, 1);
    QCOMPARE(desk.formOptions.AfterSearchFilesDir, QStringLiteral("/srv/copies"));
    QVERIFY(form.destinationButton()->isEnabled());
    form.saveResultsBox()->click();
    QCOMPARE(desk.formOptions.AfterSearchResultsDir, QStringLiteral("/srv/reports"));
    QVERIFY(form.saveResultsBox()->isChecked() && form.formatBox()->isEnabled());
    // setCurrentIndex does not emit activated, which only a user's choice sends, so the test emits
    // it to reach the form's handler.
    form.formatBox()->setCurrentIndex(2);
    emit form.formatBox()->activated(2);
    QCOMPARE(desk.formOptions.AfterSearchFormat, 2);
    // With a folder stored, cancelling the box keeps the choice.
    form.actionRadio(2)->click();
    QVERIFY(TakeMessages().isEmpty());
    QCOMPARE(desk.formOptions.AfterSearchAction, 2);
    QCOMPARE(desk.formOptions.AfterSearchFilesDir, QStringLiteral("/srv/copies"));
    // Action 3 needs no folder, so the destination button is disabled.
    form.actionRadio(3)->click();
    QCOMPARE(desk.formOptions.AfterSearchAction, 3);
    QVERIFY(!form.destinationButton()->isEnabled());
}

void FormTest::criteriaTickAndLinksOpenPopups()
{
    Desk desk;
    CSearchPaneDlg form(desk.formOptions, desk.catalogue);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // For each criterion, ticking opens its popup, unticking does not, and the link opens it
    // whatever the box shows.
    for (int c = 0; c < CSearchPaneDlg::kCriterionCount; ++c) {
        const auto criterion = CSearchPaneDlg::Criterion(c);
        form.criterionBox(criterion)->click();
        QVERIFY(form.popup(criterion)->isVisible());
        // The popup stands 40 pixels right of its label, at the label's top.
        QCOMPARE(form.popup(criterion)->pos(), form.criterionLink(criterion)->mapToGlobal(QPoint(40, 0)));
        form.popup(criterion)->closePopup();
        form.criterionBox(criterion)->click();
        QVERIFY(!form.popup(criterion)->isVisible());
        emit form.criterionLink(criterion)->linkActivated(QStringLiteral("#"));
        QVERIFY(form.popup(criterion)->isVisible());
        form.popup(criterion)->closePopup();
    }
    // Each box was clicked twice, so every criterion ends unticked.
    QCOMPARE(desk.formOptions.SearchDate || desk.formOptions.Type || desk.formOptions.SearchSize
                 || desk.formOptions.Attributes || desk.formOptions.AdvancedOptions,
             false);
    // Ticking alone, with the popup still open, already sets the flag in the options.
    form.criterionBox(CSearchPaneDlg::kSize)->click();
    QVERIFY(desk.formOptions.SearchSize);
    form.popup(CSearchPaneDlg::kSize)->closePopup();
}

void FormTest::everythingComesBackAfterRestart()
{
    // Both desks share this folder, so the second desk reads the settings and default.so that the
    // first one wrote.
    QTemporaryDir folder;
    PromptAnswers answers;
    SearchOptions before;
    {
        Desk desk(folder.path());
        CSearchPane pane(desk.context);
        CSearchPaneDlg* form = pane.form();
        form->ipRangeRadio()->click();
        AddRange(form, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.9"));
        form->fileNameBox()->setEditText(QStringLiteral("*.odt"));
        form->containingTextBox()->click();
        form->textEdit()->setText(QStringLiteral("budget"));
        form->criterionBox(CSearchPaneDlg::kAttributes)->click();
        form->popup(CSearchPaneDlg::kAttributes)->closePopup();
        // Set straight in the options, bypassing the attributes popup's boxes.
        desk.formOptions.AttributeFlags.Hidden = true;
        // The report box prompts first and action 2 second, taking these folders in that order.
        answers.folders = {QStringLiteral("/tmp/reports"), QStringLiteral("/tmp/moved")};
        form->saveResultsBox()->click();
        form->actionRadio(2)->click();
        pane.saveDefaultOptions();
        // A snapshot taken after saving, to compare with what the next pane loads.
        before = desk.formOptions;
    }  // the pane writes default.so again as it goes
    Desk desk(folder.path());
    CSearchPane pane(desk.context);
    // Loading restores every option, and the widgets checked below show them.
    QCOMPARE(desk.formOptions, before);
    CSearchPaneDlg* form = pane.form();
    QVERIFY(form->ipRangeRadio()->isChecked());
    QCOMPARE(Lines(form->rangeList()), QStringList{QStringLiteral("127.0.0.1 - 127.0.0.9")});
    QCOMPARE(form->fileNameBox()->currentText(), QStringLiteral("*.odt"));
    QVERIFY(form->containingTextBox()->isChecked() && form->textEdit()->isEnabled());
    QCOMPARE(form->textEdit()->text(), QStringLiteral("budget"));
    QVERIFY(form->criterionBox(CSearchPaneDlg::kAttributes)->isChecked());
    QVERIFY(form->saveResultsBox()->isChecked() && form->formatBox()->isEnabled());
    QVERIFY(form->actionRadio(2)->isChecked() && form->destinationButton()->isEnabled());
}

void FormTest::resetKeepsHistoryAndFolders()
{
    Desk desk;
    PromptAnswers answers;
    CSearchPane pane(desk.context);
    CSearchPaneDlg* form = pane.form();
    form->fileNameBox()->setEditText(QStringLiteral("a*"));
    // The search puts a* into the history.
    pane.startSearch();
    QVERIFY(desk.interactive->WaitUntilIdle(10000));
    answers.folders = {QStringLiteral("/tmp/r"), QStringLiteral("/tmp/f")};
    form->saveResultsBox()->click();
    form->actionRadio(1)->click();
    form->ipRangeRadio()->click();
    // Reset clears the typed name, the target, the after-search boxes and the action, but keeps
    // the history and the folders already chosen.
    pane.resetForm();
    QCOMPARE(form->fileNameBox()->currentText(), QString());
    QCOMPARE(Items(form->fileNameBox()), QStringList{QStringLiteral("a*")});
    QVERIFY(form->computersRadio()->isChecked());
    QVERIFY(!form->saveResultsBox()->isChecked());
    QVERIFY(form->actionRadio(0)->isChecked());
    // The folders survive, so the next tick of those boxes finds them stored.
    QCOMPARE(desk.formOptions.AfterSearchResultsDir, QStringLiteral("/tmp/r"));
    QCOMPARE(desk.formOptions.AfterSearchFilesDir, QStringLiteral("/tmp/f"));
}

void FormTest::loadAndSaveWithTheBoxes()
{
    Desk desk;
    PromptAnswers answers;
    CSearchPane pane(desk.context);
    const QString path = QDir(desk.folder).filePath(QStringLiteral("mine.so"));
    pane.form()->fileNameBox()->setEditText(QStringLiteral("*.pdf"));
    // answers.files supplies the answer to the file dialog that the next save or load opens.
    answers.files = {path};
    pane.saveSearchOptions();
    // Reset empties the name, so only the load below can bring *.pdf back.
    pane.resetForm();
    QCOMPARE(pane.form()->fileNameBox()->currentText(), QString());
    answers.files = {path};
    pane.loadSearchOptions();
    QCOMPARE(pane.form()->fileNameBox()->currentText(), QStringLiteral("*.pdf"));
    // A file that cannot be written or read is named in a message; the form stays.
    answers.files = {QStringLiteral("/nonexistent-folder/x.so")};
    pane.saveSearchOptions();
    QCOMPARE(TakeMessages().size(), 1);
    // A folder is not a readable options file; the failure leaves *.pdf in place.
    answers.files = {desk.folder};
    pane.loadSearchOptions();
    QCOMPARE(TakeMessages().size(), 1);
    QCOMPARE(pane.form()->fileNameBox()->currentText(), QStringLiteral("*.pdf"));
}

void FormTest::tallFormScrolls()
{
    Desk desk;
    CSearchPane pane(desk.context);
    // 300 pixels is shorter than the form, so the scroll area needs a vertical bar.
    pane.resize(260, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QScrollBar* bar = pane.scrollArea()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->singleStep(), 10);
    QCOMPARE(bar->pageStep(), 50);
    // Without tracking, the form moves only when the bar's slider is released.
    QVERIFY(!bar->hasTracking());
    pane.resize(260, 3000);
    // Polled, because the scroll range is updated only after the resize has been laid out.
    QTRY_COMPARE(bar->maximum(), 0);
}

void FormTest::scheduledRunStartsOnceUnderTheLock()
{
    Desk desk;
    CSearchPane pane(desk.context);
    QSignalSpy changed(&pane, &CSearchPane::scheduledSearchChanged);
    // A fixed start second, so each tick below is given an exact offset instead of reading the
    // clock.
    const qint64 start = 2000000000;
    SearchOptions scheduled;
    scheduled.ComputersSearch = false;  // no targets: the run ends at once
    const QString soFile = QDir(desk.folder).filePath(QStringLiteral("night.so"));
    SchedulingSettings& s = desk.settings->scheduling;
    // Scheduling is enabled and due from start, but points at a file that does not exist.
    s = {true, QDir(desk.folder).filePath(QStringLiteral("missing.so")), start, 0};

    pane.scheduleTick(start + 3);  // due, but the file is missing: nothing starts
    QVERIFY(!pane.isScheduledSearching());
    QCOMPARE(changed.count(), 0);

    QVERIFY(SearchOptionsFile::Save(scheduled, soFile).ok());
    s.SoFile = soFile;
    // Another scheduler of the same settings holds the lock: the due run is its own.
    {
        // The lock path is derived from the settings file in the desk folder, and the pane's
        // scheduler honours a lock on that same path.
        ScheduledRunLock other(ScheduledRunLock::PathFor(QDir(desk.folder).filePath(QStringLiteral("Fendrake.ini"))));
        // While this second lock holds it, the due run belongs to the other scheduler, and the
        // pane's tick starts nothing.
        QVERIFY(other.acquire(start));
        pane.scheduleTick(start + 4);
        QCOMPARE(changed.count(), 0);
        other.release();
    }
    // With the lock free and the file present, this tick starts the run and signals once.
    pane.scheduleTick(start + 5);
    QCOMPARE(changed.count(), 1);
    QVERIFY(desk.scheduled->WaitUntilIdle(10000));
    // The scheduled engine runs over the desk's scheduled options, not the form's.
    QCOMPARE(desk.scheduled->options(), &desk.scheduledOptions);
    pane.scheduleTick(start + 6);  // the tick that sees the run ended starts nothing
    QCOMPARE(changed.count(), 2);
    QVERIFY(!pane.isScheduledSearching());
    // By start + 12 the run is no longer due, so nothing starts again.
    pane.scheduleTick(start + 12);  // the window has passed
    QCOMPARE(changed.count(), 2);
    // Ticks come every five seconds here, and the timer keeps running.
    QCOMPARE(pane.scheduleTimer()->interval(), 5000);
    QVERIFY(pane.scheduleTimer()->isActive());
}

void FormTest::saveResultsRefusedWhenEmpty()
{
    Desk desk;
    CSearchPane pane(desk.context);
    // With no results yet, the pane refuses to save.
    QVERIFY(!pane.canSaveResults());
    // The dialog itself writes a complete report of no records.
    CSaveResultsDlg dialog(desk.interactive.get());
    // View stays disabled until a report has been written.
    QVERIFY(!dialog.viewButton()->isEnabled());
    QCOMPARE(dialog.formatBox()->currentText(), QStringLiteral("Text file"));
    const QString path = QDir(desk.folder).filePath(QStringLiteral("r.csv"));
    // Index 1 is chosen along with a .csv path, moving away from the Text file default.
    dialog.formatBox()->setCurrentIndex(1);
    dialog.fileNameEdit()->setText(path);
    QVERIFY(dialog.save());
    QVERIFY(dialog.viewButton()->isEnabled());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The report is read as 16-bit characters in host byte order, two bytes per QChar.
    const QString text(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    QVERIFY(text.contains(QStringLiteral("Sondrel Search Results")));
    // Saving into a folder that does not exist fails with one message.
    dialog.fileNameEdit()->setText(QStringLiteral("/nonexistent-folder/r.csv"));
    QVERIFY(!dialog.save());
    QCOMPARE(TakeMessages().size(), 1);
    // The failed save does not replace the last saved path.
    QCOMPARE(dialog.lastSavedPath(), path);
}

void FormTest::pluggedNetworkTreeServesTheForm()
{
    // The first desk only writes default.so with two computers; the second desk loads it.
    QTemporaryDir folder;
    {
        Desk desk(folder.path());
        desk.formOptions.ComputersList = {QStringLiteral("ALPHA"), QStringLiteral("BETA")};
        QVERIFY(SearchOptionsFile::Save(desk.formOptions, QDir(folder.path()).filePath(QStringLiteral("default.so"))).ok());
    }
    Desk desk(folder.path());
    CSearchPane pane(desk.context);
    QCOMPARE(desk.formOptions.ComputersList, (QStringList{QStringLiteral("ALPHA"), QStringLiteral("BETA")}));
    // Stand-in for the network tree: what it was asked to tick, and how often it was expanded.
    QStringList ticked;
    int expanded = 0;
    auto* tree = new QListWidget;
    // The callbacks, in order, report the ticked names (always GAMMA here), receive names to tick,
    // and count an expansion.
    pane.form()->setNetworkTree({tree, [&] { return QStringList{QStringLiteral("GAMMA")}; },
                                 [&](const QStringList& names) { ticked = names; }, [&] { ++expanded; }});
    QCOMPARE(pane.form()->networkTree(), tree);
    // Plugging the tree in hands it the computers already in the options straight away.
    QCOMPARE(ticked, (QStringList{QStringLiteral("ALPHA"), QStringLiteral("BETA")}));
    pane.form()->collectForm();
    // collectForm takes the list from the tree, replacing ALPHA and BETA.
    QCOMPARE(desk.formOptions.ComputersList, QStringList{QStringLiteral("GAMMA")});
    // Reading a file ticks its computers and expands the tree once; a missing file does neither.
    QVERIFY(pane.saveOptionsFile(QDir(folder.path()).filePath(QStringLiteral("g.so"))).ok());
    PromptAnswers answers;
    answers.files = {QDir(folder.path()).filePath(QStringLiteral("g.so"))};
    pane.loadSearchOptions();
    QCOMPARE(ticked, QStringList{QStringLiteral("GAMMA")});
    // One expansion for the one file read.
    QCOMPARE(expanded, 1);
    // A missing file makes loadOptionsFile return false and causes no expansion.
    QVERIFY(!pane.loadOptionsFile(QDir(folder.path()).filePath(QStringLiteral("none.so"))));
    QCOMPARE(expanded, 1);
}

// QTEST_MAIN supplies main(), and the moc include builds the meta-object for the Q_OBJECT class
// declared in this file.
QTEST_MAIN(FormTest)
#include "FormTest.moc"
