// SPDX-License-Identifier: MIT
// The Settings sheet: page order, what OK and Cancel store, and the rules of each page.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include "UiTestKit.h"
#include "ui/options/IntSpinEdit.h"
#include "ui/options/OptionsSheet.h"
#include "ui/options/PageAccounts.h"
#include "ui/options/PagePerformance.h"
#include "ui/options/PageSchedule.h"

using namespace fendrake;
using namespace fendrake::test;

namespace {

// Collects the text of the given column from each top-level row in row order; child rows are not
// visited.
QStringList Column(const QTreeWidget* list, int column)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
    return texts;
}

// Returns the first visible QMessageBox found among the top-level widgets, or nullptr when none is
// shown.
QMessageBox* OpenBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

}  // namespace

class SheetTest : public QObject {
    Q_OBJECT
private slots:
    void pagesInOrderWithoutApply();
    void onlyShownPagesAreStored_data();
    void onlyShownPagesAreStored();
    void cancelStoresNothing();
    void nonIntegerKeepsTheSheetOpen_data();
    void nonIntegerKeepsTheSheetOpen();
    void generalPageRules();
    void accountsAddRules();
    void accountsDeleteAndDefaults();
    void schedulingPageRules();
};

// The sheet has three tabs and only OK and Cancel buttons, and the page passed to the constructor
// is the tab shown first.
void SheetTest::pagesInOrderWithoutApply()
{
    RecordingStore store;
    ProgramSettings settings(store);
    COptionsSheet sheet(settings, COptionsSheet::kGeneral);
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(sheet.tabs()->count(), 3);
    QCOMPARE(sheet.tabs()->tabText(0), QStringLiteral("General"));
    QCOMPARE(sheet.tabs()->tabText(1), QStringLiteral("Accounts"));
    QCOMPARE(sheet.tabs()->tabText(2), QStringLiteral("Scheduling"));
    auto* box = sheet.findChild<QDialogButtonBox*>();
    QVERIFY(box);
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(sheet.tabs()->currentIndex(), 0);
    // A second sheet on the same settings is built only to check that kScheduling opens at tab 2.
    COptionsSheet scheduling(settings, COptionsSheet::kScheduling);
    QCOMPARE(scheduling.tabs()->currentIndex(), 2);
}

// Each row opens the sheet at one page and then visits others; OK writes a section only for each
// page that was shown at some point, so unseen pages leave their sections untouched, and the
// General page writes the Performance section.
void SheetTest::onlyShownPagesAreStored_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<int>>("visited");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("scheduling options") << int(COptionsSheet::kScheduling) << QList<int>{}
                                        << QStringList{QStringLiteral("Scheduling")};
    QTest::newRow("options") << int(COptionsSheet::kGeneral) << QList<int>{}
                             << QStringList{QStringLiteral("Performance")};
    QTest::newRow("options, then accounts") << int(COptionsSheet::kGeneral) << QList<int>{1}
                                            << QStringList{QStringLiteral("Performance"), QStringLiteral("Accounts")};
    // Starting at Scheduling and then visiting 0 and 1 still writes in page order, not in visit
    // order.
    QTest::newRow("all three") << int(COptionsSheet::kScheduling) << QList<int>{0, 1}
                               << QStringList{QStringLiteral("Performance"), QStringLiteral("Accounts"),
                                              QStringLiteral("Scheduling")};
}

void SheetTest::onlyShownPagesAreStored()
{
    QFETCH(int, first);
    QFETCH(QList<int>, visited);
    QFETCH(QStringList, written);
    RecordingStore store;
    ProgramSettings settings(store);
    COptionsSheet sheet(settings, COptionsSheet::Page(first));
    for (int page : visited) sheet.tabs()->setCurrentIndex(page);
    // accept is called directly on a sheet that was never shown.
    sheet.accept();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(store.writtenSections, written);
}

// Cancel after visiting every page and typing 50 threads writes no section, and MaxThreads keeps
// the 25 that fresh settings hold here.
void SheetTest::cancelStoresNothing()
{
    RecordingStore store;
    ProgramSettings settings(store);
    COptionsSheet sheet(settings, COptionsSheet::kGeneral);
    sheet.tabs()->setCurrentIndex(1);
    sheet.tabs()->setCurrentIndex(2);
    sheet.generalPage()->threadsEdit()->setText(QStringLiteral("50"));
    sheet.reject();
    QVERIFY(store.writtenSections.isEmpty());
    QCOMPARE(settings.performance.MaxThreads, 25);
}

// A bad text in either General edit blocks OK; 1e3 counts as not an integer although it reads as a
// number.
void SheetTest::nonIntegerKeepsTheSheetOpen_data()
{
    QTest::addColumn<QString>("stopCount");
    QTest::addColumn<QString>("threads");
    QTest::newRow("threads") << "1000" << "many";
    QTest::newRow("stop count") << "1e3" << "25";
}

// With a bad integer, accept keeps the sheet open, switches back to the General tab that holds the
// edit, shows one message and writes nothing.
void SheetTest::nonIntegerKeepsTheSheetOpen()
{
    QFETCH(QString, stopCount);
    QFETCH(QString, threads);
    RecordingStore store;
    ProgramSettings settings(store);
    COptionsSheet sheet(settings, COptionsSheet::kGeneral);
    // The sheet is shown first so that isVisible can prove accept did not close it.
    sheet.show();
    sheet.generalPage()->stopCountEdit()->setText(stopCount);
    sheet.generalPage()->threadsEdit()->setText(threads);
    sheet.tabs()->setCurrentIndex(1);
    sheet.accept();
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.tabs()->currentIndex(), 0);
    QCOMPARE(TakeMessages(), QStringList{QStringLiteral("Please enter an integer.")});
    QVERIFY(store.writtenSections.isEmpty());
}

// Values written to the store before ProgramSettings is built are what the page shows;
// writtenSections is cleared so these seeding writes are not counted as the sheet's.
void SheetTest::generalPageRules()
{
    RecordingStore store;
    store.writeInt(QStringLiteral("Performance"), QStringLiteral("SearchHidden"), 1);
    store.writeInt(QStringLiteral("Performance"), QStringLiteral("SearchAdmin"), 1);
    store.writeInt(QStringLiteral("Performance"), QStringLiteral("MaxThreads"), 40);
    store.writtenSections.clear();
    ProgramSettings settings(store);
    COptionsSheet sheet(settings, COptionsSheet::kGeneral);
    CPagePerformance* page = sheet.generalPage();
    QCOMPARE(page->threadsEdit()->text(), QStringLiteral("40"));
    // The admin box is enabled only while the hidden box is ticked, and unticking hidden also
    // unticks admin, which OK then stores as 0.
    QVERIFY(page->adminBox()->isChecked() && page->adminBox()->isEnabled());
    QVERIFY(!page->stopCountEdit()->isEnabled());
    // The stop count edit is enabled only while the stop-if box is ticked.
    page->stopIfBox()->click();
    QVERIFY(page->stopCountEdit()->isEnabled());
    page->hiddenBox()->click();
    QVERIFY(!page->adminBox()->isChecked() && !page->adminBox()->isEnabled());
    page->threadsEdit()->setText(QStringLiteral("500"));  // stored through the 5..100 clamp
    page->prioritySlider()->setValue(6);
    page->logLevelBox()->setCurrentIndex(3);
    page->updatesBox()->click();
    sheet.accept();
    QCOMPARE(store.values[QStringLiteral("Performance/MaxThreads")].toInt(), 100);
    QCOMPARE(store.values[QStringLiteral("Performance/SearchAdmin")].toInt(), 0);
    QCOMPARE(store.values[QStringLiteral("Performance/StopIf")].toInt(), 1);
    QCOMPARE(store.values[QStringLiteral("Performance/Priority")].toInt(), 6);
    QCOMPARE(store.values[QStringLiteral("Performance/LogLevel")].toInt(), 3);
    QCOMPARE(store.values[QStringLiteral("Performance/CheckForUpdates")].toInt(), 1);
}

// Add stays disabled with only a computer name and is enabled once account and password are set
// too; the list shows the name with its leading backslashes removed.
void SheetTest::accountsAddRules()
{
    RecordingStore store;
    ProgramSettings settings(store);
    COptionsSheet sheet(settings, COptionsSheet::kAccounts);
    CPageAccounts* page = sheet.accountsPage();
    QVERIFY(page->accountList()->isColumnHidden(2));
    QVERIFY(!page->addButton()->isEnabled());
    // The literal holds three backslashes before FILES, and the list later shows just FILES.
    page->computerEdit()->setText(QStringLiteral("\\\\\\FILES"));
    QVERIFY(!page->addButton()->isEnabled());
    page->accountEdit()->setText(QStringLiteral("anna"));
    page->passwordEdit()->setText(QStringLiteral("s3cret"));
    QVERIFY(page->addButton()->isEnabled());
    page->addButton()->click();
    QCOMPARE(Column(page->accountList(), 0), QStringList{QStringLiteral("FILES")});
    // The edits keep their text; the same name again is refused.
    QCOMPARE(page->computerEdit()->text(), QStringLiteral("\\\\\\FILES"));
    // The same name again raises a warning box titled Error, and the list keeps one row.
    page->addButton()->click();
    QMessageBox* box = OpenBox();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("This computer already has an account"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    TakeMessages();
    QCOMPARE(page->accountList()->topLevelItemCount(), 1);
    // Another letter case is another computer.
    page->computerEdit()->setText(QStringLiteral("files"));
    page->addButton()->click();
    QCOMPARE(Column(page->accountList(), 0), (QStringList{QStringLiteral("FILES"), QStringLiteral("files")}));
    // An entry the store could not keep is refused.
    page->computerEdit()->setText(QStringLiteral("a,b"));
    page->addButton()->click();
    QCOMPARE(TakeMessages().size(), 1);
    QCOMPARE(page->accountList()->topLevelItemCount(), 2);
    // Entries reach settings only on accept, in the list's row order.
    sheet.accept();
    QCOMPARE(settings.accounts.Entries.size(), 2);
    QCOMPARE(settings.accounts.Entries[0], (AccountEntry{QStringLiteral("FILES"), QStringLiteral("anna"),
                                                         QStringLiteral("s3cret")}));
    QCOMPARE(store.values[QStringLiteral("Accounts/Computers")].toString(), QStringLiteral("FILES,files"));
}

// The store holds three comma lists read by position, so computer B pairs with account v and
// password p, and deleting a row drops its place from each list.
void SheetTest::accountsDeleteAndDefaults()
{
    RecordingStore store;
    store.writeString(QStringLiteral("Accounts"), QStringLiteral("Computers"), QStringLiteral("A,B,C"));
    store.writeString(QStringLiteral("Accounts"), QStringLiteral("Accounts"), QStringLiteral("u,v,w"));
    store.writeString(QStringLiteral("Accounts"), QStringLiteral("Passwords"), QStringLiteral("-,p,q"));
    // UseDefault 1 ticks the custom radio and enables the default account edits; choosing the
    // current-account radio disables them and stores UseDefault as false.
    store.writeInt(QStringLiteral("Accounts"), QStringLiteral("UseDefault"), 1);
    store.writeString(QStringLiteral("Accounts"), QStringLiteral("DefAccount"), QStringLiteral("guest"));
    ProgramSettings settings(store);
    COptionsSheet sheet(settings, COptionsSheet::kAccounts);
    CPageAccounts* page = sheet.accountsPage();
    QCOMPARE(Column(page->accountList(), 0), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    QVERIFY(page->customRadio()->isChecked() && page->defAccountEdit()->isEnabled());
    QCOMPARE(page->defAccountEdit()->text(), QStringLiteral("guest"));
    QVERIFY(!page->deleteButton()->isEnabled());
    // Delete is enabled only while some row is selected, removes every selected row at once, and
    // turns off again once no selection remains.
    page->accountList()->topLevelItem(0)->setSelected(true);
    page->accountList()->topLevelItem(2)->setSelected(true);
    QVERIFY(page->deleteButton()->isEnabled());
    page->deleteButton()->click();
    QCOMPARE(Column(page->accountList(), 0), QStringList{QStringLiteral("B")});
    QVERIFY(!page->deleteButton()->isEnabled());
    page->currentRadio()->click();
    QVERIFY(!page->defAccountEdit()->isEnabled() && !page->defPasswordEdit()->isEnabled());
    sheet.accept();
    QCOMPARE(settings.accounts.UseDefault, false);
    QCOMPARE(settings.accounts.Entries,
             (QList<AccountEntry>{{QStringLiteral("B"), QStringLiteral("v"), QStringLiteral("p")}}));
}

void SheetTest::schedulingPageRules()
{
    Desk desk;  // for the prompts' files
    PromptAnswers answers;
    RecordingStore store;
    ProgramSettings settings(store);
    COptionsSheet sheet(settings, COptionsSheet::kScheduling);
    CPageSchedule* page = sheet.schedulePage();
    // StartDate 0 shows the current time.
    QCOMPARE(page->datePicker()->date(), QDate::currentDate());
    // Fifteen period choices run from only once at index 0 to one week at index 14, and the stored
    // Period is the chosen index.
    QCOMPARE(page->periodBox()->count(), 15);
    QCOMPARE(page->periodBox()->itemText(0), QStringLiteral("only once"));
    QCOMPARE(page->periodBox()->itemText(14), QStringLiteral("1 week"));
    // While Enabled is false, the scheduling controls other than the enable box start disabled.
    QVERIFY(!page->fileButton()->isEnabled() && !page->datePicker()->isEnabled() && !page->periodBox()->isEnabled());
    page->enabledBox()->click();
    QVERIFY(page->fileButton()->isEnabled() && page->timePicker()->isEnabled() && page->periodBox()->isEnabled());
    QVERIFY(page->fileEdit()->isReadOnly());
    // The queued answer is what the file button's prompt yields, so the click fills the read-only
    // edit without a real dialog.
    answers.files = {QStringLiteral("/srv/night.so")};
    page->fileButton()->click();
    QCOMPARE(page->fileEdit()->text(), QStringLiteral("/srv/night.so"));
    page->datePicker()->setDate(QDate(2026, 12, 24));
    page->timePicker()->setTime(QTime(14, 0, 0));
    page->periodBox()->setCurrentIndex(4);
    sheet.accept();
    const SchedulingSettings& s = settings.scheduling;
    QVERIFY(s.Enabled);
    QCOMPARE(s.SoFile, QStringLiteral("/srv/night.so"));
    // The date and time pickers are joined into one local time and stored as seconds since the
    // epoch.
    QCOMPARE(s.StartDate, QDateTime(QDate(2026, 12, 24), QTime(14, 0, 0)).toSecsSinceEpoch());
    QCOMPARE(s.Period, 4);
}

QTEST_MAIN(SheetTest)
#include "SheetTest.moc"
