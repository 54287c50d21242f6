// SPDX-License-Identifier: MIT
// The five criteria popups: what they write, when they close, the integer rule.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "UiTestKit.h"
#include "ui/options/IntSpinEdit.h"
#include "ui/options/OptAdvanced.h"
#include "ui/options/OptAttrs.h"
#include "ui/options/OptDate.h"
#include "ui/options/OptSize.h"
#include "ui/options/OptType.h"

using namespace fendrake;
using namespace fendrake::test;

namespace {

// Opens the popup beside a label of a shown owner window.
struct Stage {
    // Places the label before the owner is shown, so every popup opened with popupBeside(label)
    // has a visible window and a fixed label rectangle to sit beside.
    Stage()
    {
        owner.resize(200, 200);
        owner.move(0, 0);
        label = new QWidget(&owner);
        label->setGeometry(10, 10, 50, 20);
        owner.show();
    }
    // owner is a value member and label is created as its Qt child, so the label is deleted
    // together with owner when the Stage goes out of scope and needs no delete of its own.
    QWidget owner;
    QWidget* label;
};

// Delivers a bare Leave event synchronously, as if the pointer had just left the popup; the popup
// then decides from the real cursor position whether to close, so tests move the cursor with
// QCursor::setPos before calling this.
void SendLeave(QWidget* popup)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(popup, &leave);
}

}  // namespace

// Each private slot runs as a separate Qt Test function, and a slot ending in _data supplies the
// rows for the slot of the same name, which runs once per row.
class PopupsTest : public QObject {
    Q_OBJECT
private slots:
    void advancedZipRules();
    void dateBetweenStoredOnClose();
    void dateIntegerRule_data();
    void dateIntegerRule();
    void sizeIntegerRule_data();
    void sizeIntegerRule();
    void typeShowsGroupsAndExtensions_data();
    void typeShowsGroupsAndExtensions();
    void attributesWriteAtOnce();
    void pointerOnOwnControlsKeepsOpen();
    void losingActivationCloses();
    void spinArrowsStayInRangeTextIsFree();
};

// OnlyArchives depends on SearchInZip: unticking zip disables and clears OnlyArchives and writes
// both flags false straight into the record at once, and ticking zip again re-enables the box but
// leaves it unticked.
void PopupsTest::advancedZipRules()
{
    Stage stage;
    SearchFlags flags;
    flags.SearchInZip = true;
    flags.OnlyArchives = true;
    COptAdvanced popup(flags, &stage.owner);
    QVERIFY(popup.onlyArchivesBox()->isEnabled() && popup.onlyArchivesBox()->isChecked());
    // The flags start with SearchInZip true, so this first click unticks zip.
    popup.zipBox()->click();
    QVERIFY(!popup.onlyArchivesBox()->isEnabled());
    QVERIFY(!popup.onlyArchivesBox()->isChecked());
    QCOMPARE(flags.SearchInZip, false);
    QCOMPARE(flags.OnlyArchives, false);
    popup.zipBox()->click();
    QVERIFY(popup.onlyArchivesBox()->isEnabled() && !popup.onlyArchivesBox()->isChecked());
    popup.onlyArchivesBox()->click();
    QCOMPARE(flags.OnlyArchives, true);
    popup.noSubfoldersBox()->click();
    QCOMPARE(flags.SearchSubFolders, false);
    popup.caseBox()->click();
    QCOMPARE(flags.CaseSensitiveSearch, true);
    // A record that says OnlyArchives without SearchInZip shows it unticked and disabled.
    flags = SearchFlags{true, false, false, true};
    // Assigning to flags does not touch the boxes; loadFromRecord rereads the record, and it keeps
    // the zip rule even when the record itself breaks it.
    popup.loadFromRecord();
    QVERIFY(!popup.onlyArchivesBox()->isChecked() && !popup.onlyArchivesBox()->isEnabled());
}

// Period 2 is the from and to range: choosing it enables the pickers and disables the day and
// month edits, while picker changes reach the record only when the popup closes.
void PopupsTest::dateBetweenStoredOnClose()
{
    Stage stage;
    DateCriterion date;
    COptDate popup(date, &stage.owner);
    popup.popupBeside(stage.label);
    popup.periodRadio(2)->click();
    QCOMPARE(date.DatePeriod, 2);
    QVERIFY(popup.fromPicker()->isEnabled() && !popup.daysEdit()->isEnabled() && !popup.monthsEdit()->isEnabled());
    const QDateTime from(QDate(2026, 3, 1), QTime(0, 0));
    const QDateTime to(QDate(2026, 11, 30), QTime(0, 0));
    popup.fromPicker()->setDateTime(from);
    popup.toPicker()->setDateTime(to);
    QCOMPARE(date.DateFrom, 0);  // taken only when the popup closes
    popup.closePopup();
    // closePopup converts each picker's local date and time to seconds since the epoch before
    // storing it.
    QCOMPARE(date.DateFrom, from.toSecsSinceEpoch());
    QCOMPARE(date.DateTo, to.toSecsSinceEpoch());
    // The pickers show the short date format.
    QCOMPARE(popup.fromPicker()->displayFormat(), QLocale().dateFormat(QLocale::ShortFormat));
    // setCurrentIndex does not emit activated, which Qt reserves for user choices, so the test
    // emits it itself to reach the code that stores DateType.
    popup.typeBox()->setCurrentIndex(2);
    emit popup.typeBox()->activated(2);
    QCOMPARE(date.DateType, 2);
    // Period 1 swaps the enabled controls the other way: the months edit is on and the pickers are
    // off.
    popup.periodRadio(1)->click();
    QVERIFY(popup.monthsEdit()->isEnabled() && !popup.fromPicker()->isEnabled());
}

// The record starts at 7 days and 2 months; if either text is not a 32-bit integer, both fields
// keep their old values, the picker dates are not taken and one message is shown, while spaces
// around a number are accepted.
void PopupsTest::dateIntegerRule_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("months");
    QTest::addColumn<int>("lastDays");
    QTest::addColumn<int>("lastMonths");
    QTest::addColumn<bool>("message");
    QTest::addColumn<bool>("datesTaken");
    QTest::newRow("both numbers") << " 12 " << "3" << 12 << 3 << false << true;
    // A failure in either edit blocks both fields, so LastMonths stays 2 here although its text 3
    // is valid.
    QTest::newRow("days not a number") << "1x" << "3" << 7 << 2 << true << false;
    QTest::newRow("months not a number") << "12" << "" << 12 << 2 << true << false;
    // 4294967296 is 2 to the power 32, one past the largest 32-bit value, so it fails the integer
    // check although it is all digits.
    QTest::newRow("beyond 32 bits") << "4294967296" << "3" << 7 << 2 << true << false;
    // 500 and -1 are stored as typed: the rule only asks that the text parse as an integer, and
    // range limits bind the arrows alone.
    QTest::newRow("beyond the arrows still taken") << "500" << "-1" << 500 << -1 << false << true;
}

void PopupsTest::dateIntegerRule()
{
    QFETCH(QString, days);
    QFETCH(QString, months);
    QFETCH(int, lastDays);
    QFETCH(int, lastMonths);
    QFETCH(bool, message);
    QFETCH(bool, datesTaken);
    Stage stage;
    DateCriterion date;
    date.LastDays = 7;
    date.LastMonths = 2;
    COptDate popup(date, &stage.owner);
    popup.popupBeside(stage.label);
    popup.daysEdit()->setText(days);
    popup.monthsEdit()->setText(months);
    // A picker value is set in every row, so DateFrom != 0 shows whether closePopup got past the
    // integer check.
    popup.fromPicker()->setDateTime(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    popup.closePopup();
    QVERIFY(!popup.isVisible());  // the popup hides either way
    QCOMPARE(date.LastDays, lastDays);
    QCOMPARE(date.LastMonths, lastMonths);
    QCOMPARE(date.DateFrom != 0, datesTaken);
    QCOMPARE(TakeMessages(), message ? QStringList{QStringLiteral("Please enter an integer.")} : QStringList());
}

// Size starts at 5; a text that is not an integer leaves it at 5 with one message, and any
// integer, even beyond the arrow range or negative, is stored.
void PopupsTest::sizeIntegerRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<bool>("message");
    QTest::newRow("number") << "2048" << quint64(2048) << false;
    QTest::newRow("beyond the arrows") << "9999999" << quint64(9999999) << false;
    // -1 is read as a signed integer and then widened to the 64-bit unsigned Size, so every bit
    // ends up set.
    QTest::newRow("negative widened with its sign") << "-1" << quint64(0xFFFFFFFFFFFFFFFFull) << false;
    QTest::newRow("text") << "big" << quint64(5) << true;
    // A decimal fraction is refused like plain text, because only whole numbers pass.
    QTest::newRow("fraction") << "1.5" << quint64(5) << true;
}

void PopupsTest::sizeIntegerRule()
{
    QFETCH(QString, text);
    QFETCH(quint64, size);
    QFETCH(bool, message);
    Stage stage;
    SizeCriterion criterion;
    criterion.Size = 5;
    COptSize popup(criterion, &stage.owner);
    // Checked before popupBeside, so the boxes are already filled from the record when the popup
    // is built.
    QCOMPARE(popup.measureBox()->currentText(), QStringLiteral("KB"));
    popup.popupBeside(stage.label);
    popup.sizeEdit()->setText(text);
    popup.closePopup();
    QCOMPARE(criterion.Size, size);
    QCOMPARE(TakeMessages(), message ? QStringList{QStringLiteral("Please enter an integer.")} : QStringList());
    // As in the date popup, activated is emitted by hand, and the measure and type indexes are
    // stored at once with no closePopup.
    popup.measureBox()->setCurrentIndex(2);
    emit popup.measureBox()->activated(2);
    popup.typeBox()->setCurrentIndex(1);
    emit popup.typeBox()->activated(1);
    QCOMPARE(criterion.SizeMeasure, 2u);
    QCOMPARE(criterion.SizeType, 1);
}

// The stored name is matched against the catalogue's group names exactly, letter case included; an
// empty or unknown name falls back to the leading all-files item, which lists no extensions.
void PopupsTest::typeShowsGroupsAndExtensions_data()
{
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("extensions");
    QTest::newRow("no such group") << "(Spreadsheets)" << "(All files and folders)" << "";
    QTest::newRow("empty") << "" << "(All files and folders)" << "";
    QTest::newRow("other letter case is another name") << "plain text document" << "(All files and folders)" << "";
    QTest::newRow("registered group") << "Plain text document" << "Plain text document" << "txt/text";
}

void PopupsTest::typeShowsGroupsAndExtensions()
{
    QFETCH(QString, fileType);
    QFETCH(QString, selected);
    QFETCH(QString, extensions);
    Stage stage;
    Desk desk;
    QString record = fileType;
    // record is held by reference and written only on closePopup, which is why it still equals
    // fileType after the selection changes.
    COptType popup(record, desk.catalogue, &stage.owner);
    QCOMPARE(popup.typeBox()->itemText(0), QStringLiteral("(All files and folders)"));
    // One item for each catalogue group plus the leading all-files item.
    QCOMPARE(popup.typeBox()->count(), desk.catalogue.groups().size() + 1);
    QCOMPARE(popup.typeBox()->currentText(), selected);
    QCOMPARE(popup.extensionsBox()->text(), extensions);
    QVERIFY(popup.extensionsBox()->isReadOnly());
    // Choosing another item shows its extensions; closing stores its name.
    popup.popupBeside(stage.label);
    // findText gives -1 when the text is absent and index 0 is the all-files item, so png > 0
    // means a real group was found.
    const int png = popup.typeBox()->findText(QStringLiteral("PNG image"));
    QVERIFY(png > 0);
    popup.typeBox()->setCurrentIndex(png);
    QCOMPARE(popup.extensionsBox()->text(), QStringLiteral("png"));
    QCOMPARE(record, fileType);
    popup.closePopup();
    QCOMPARE(record, QStringLiteral("PNG image"));
    popup.typeBox()->setCurrentIndex(0);
    QCOMPARE(popup.extensionsBox()->text(), QString());
}

// Each click writes its flag straight into the record with no close step; box indexes follow the
// order of the texts below, with System at 5.
void PopupsTest::attributesWriteAtOnce()
{
    Stage stage;
    AttributeFlags flags;
    flags.System = true;
    COptAttrs popup(flags, &stage.owner);
    QVERIFY(popup.box(5)->isChecked());
    const char* const texts[7] = {"Archive (A)", "Compressed (C)", "Directory (D)", "Hidden (H)", "Read only (R)",
                                  "System (S)", "Temporary (T)"};
    for (int i = 0; i < 7; ++i) QCOMPARE(popup.box(i)->text(), QString::fromLatin1(texts[i]));
    popup.box(0)->click();
    popup.box(5)->click();
    QVERIFY(flags.Archive && !flags.System);
}

// A leave closes the popup only when the cursor is outside both the popup and any list its combo
// box has open, and closing this way stores the edits as closePopup does.
void PopupsTest::pointerOnOwnControlsKeepsOpen()
{
    Stage stage;
    DateCriterion date;
    date.LastDays = 1;
    COptDate popup(date, &stage.owner);
    popup.popupBeside(stage.label);
    // Waits until the window is exposed, so mapToGlobal and the cursor position refer to real
    // places on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    popup.daysEdit()->setText(QStringLiteral("30"));

    // Onto its own combo box: still open.
    QCursor::setPos(popup.typeBox()->mapToGlobal(popup.typeBox()->rect().center()));
    SendLeave(&popup);
    QVERIFY(popup.isVisible());
    // Into the combo's open list, even where the list lies outside the popup.
    popup.typeBox()->showPopup();
    QWidget* list = popup.typeBox()->view()->window();
    QTRY_VERIFY(list->isVisible());
    // Puts the cursor 300 pixels beyond the popup's far corner while the list is open, proving the
    // open list alone keeps the popup visible.
    QCursor::setPos(popup.mapToGlobal(QPoint(popup.width() + 300, popup.height() + 300)));
    SendLeave(&popup);
    QVERIFY(popup.isVisible());
    popup.typeBox()->hidePopup();
    QTRY_VERIFY(!list->isVisible());
    // Neither leave closed the popup, so the days text 30 has not yet been taken.
    QCOMPARE(date.LastDays, 1);
    // Outside: hidden, and the edits taken.
    SendLeave(&popup);
    QVERIFY(!popup.isVisible());
    QCOMPARE(date.LastDays, 30);
}

// Losing window activation hides the popup and takes the typed size just like a leave, and Escape
// also stores before closing instead of cancelling.
void PopupsTest::losingActivationCloses()
{
    Stage stage;
    SizeCriterion size;
    COptSize popup(size, &stage.owner);
    popup.popupBeside(stage.label);
    popup.sizeEdit()->setText(QStringLiteral("77"));
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&popup, &deactivate);
    QVERIFY(!popup.isVisible());
    QCOMPARE(size.Size, quint64(77));
    // Escape closes it too.
    popup.popupBeside(stage.label);
    popup.sizeEdit()->setText(QStringLiteral("78"));
    QTest::keyClick(&popup, Qt::Key_Escape);
    QVERIFY(!popup.isVisible());
    QCOMPARE(size.Size, quint64(78));
}

// Arrow steps always clamp to the range, while setText accepts any text at all; from text that is
// not a number, a step up lands on the minimum 0.
void PopupsTest::spinArrowsStayInRangeTextIsFree()
{
    CIntSpinEdit edit;
    edit.setRange(0, 366);
    edit.setValue(365);
    // 365 + 5 = 370 is clamped to the maximum 366.
    edit.stepBy(5);
    QCOMPARE(edit.text(), QStringLiteral("366"));
    edit.setText(QStringLiteral("abc"));
    QCOMPARE(edit.text(), QStringLiteral("abc"));
    edit.stepBy(1);
    QCOMPARE(edit.text(), QStringLiteral("0"));
    edit.setText(QStringLiteral("9000"));
    // 9000 - 1 = 8999 lies above the maximum, so the step lands on 366.
    edit.stepBy(-1);
    QCOMPARE(edit.text(), QStringLiteral("366"));
}

QTEST_MAIN(PopupsTest)
#include "PopupsTest.moc"
