// SPDX-License-Identifier: MIT
// Shows the form, its popups, the Settings sheet and the update dialog one after the other
// and saves a picture of the screen for each (run under Xvfb).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "UiTestKit.h"
#include "options/SearchOptionsFile.h"
#include "ui/options/CriteriaPopup.h"
#include "ui/options/IpAddressEdit.h"
#include "ui/options/OptionsSheet.h"
#include "ui/options/PageAccounts.h"
#include "ui/options/SaveResultsDlg.h"
#include "ui/options/SearchPane.h"
#include "ui/options/SearchPaneDlg.h"
#include "ui/update/UpdateVersionDlg.h"

using namespace fendrake;
using namespace fendrake::test;

namespace {

// The folder the pictures go to, set once from the command line in main before any Shot call.
QString gFolder;

// Saves a PNG named after name, cut from the whole screen around the window's frame with four
// pixels spare on each side.
void Shot(const QString& name, QWidget* window)
{
    // Gives the window 400 ms to lay out and paint before the screen is read.
    QTest::qWait(400);
    const QRect area = window ? window->frameGeometry().adjusted(-4, -4, 4, 4) : QRect(0, 0, 1200, 900);
    QApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(QDir(gFolder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The first argument is the output folder; with none, the pictures land in the working folder.
    gFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(gFolder);
    Desk desk;
    // These options are written to default.so before the pane exists, so the pane shows this
    // history, file name, ranges, date period and file type from its first picture on.
    desk.formOptions.Files = {QStringLiteral("*.doc"), QStringLiteral("*.txt"), QStringLiteral("report*")};
    desk.formOptions.FileName = QStringLiteral("*.txt");
    desk.formOptions.IpRanges = {QStringLiteral("3232235777-3232235796"), QStringLiteral("167772161-167772170")};
    desk.formOptions.DateCriterion.DatePeriod = 2;
    desk.formOptions.DateCriterion.DateFrom = 1767225600;
    desk.formOptions.DateCriterion.DateTo = 1796083200;
    desk.formOptions.FileType = QStringLiteral("Plain text document");
    {
        SearchOptionsFile::Save(desk.formOptions, QDir(desk.folder).filePath(QStringLiteral("default.so")));
    }
    CSearchPane pane(desk.context);
    pane.move(10, 10);
    pane.resize(300, 860);
    pane.show();
    Shot(QStringLiteral("form-computers"), &pane);
    pane.form()->ipRangeRadio()->click();
    pane.form()->rangeList()->setCurrentRow(1);
    Shot(QStringLiteral("form-ip-range"), &pane);
    // A shorter pane makes the form scroll; the height goes back to 860 for the popups.
    pane.resize(300, 420);
    Shot(QStringLiteral("form-scrolled-short"), &pane);
    pane.resize(300, 860);

    // Each criterion's popup is opened beside its link and shot together with the pane, in a
    // picture named popup-N after the criterion's number.
    for (int c = 0; c < CSearchPaneDlg::kCriterionCount; ++c) {
        const auto criterion = CSearchPaneDlg::Criterion(c);
        pane.form()->popup(criterion)->popupBeside(pane.form()->criterionLink(criterion));
        QTest::qWait(200);
        // The united rectangle takes in both the pane and the popup standing beside it.
        const QRect both = pane.frameGeometry().united(pane.form()->popup(criterion)->frameGeometry());
        QTest::qWait(300);
        QApplication::primaryScreen()
            ->grabWindow(0, both.x(), both.y(), both.width() + 8, both.height() + 8)
            .save(QDir(gFolder).filePath(QStringLiteral("popup-%1.png").arg(c)));
        pane.form()->popup(criterion)->closePopup();
    }

    for (int page = 0; page < 3; ++page) {
        // Each sheet lives for one pass of the loop only, so one sheet is on screen per picture.
        COptionsSheet sheet(*desk.settings, COptionsSheet::Page(page));
        // The accounts page gets one entry so that its list is not empty in the picture.
        if (page == 1) {
            sheet.accountsPage()->computerEdit()->setText(QStringLiteral("FILESERVER"));
            sheet.accountsPage()->accountEdit()->setText(QStringLiteral("anna"));
            sheet.accountsPage()->addAccount();
        }
        sheet.move(10, 10);
        sheet.show();
        Shot(QStringLiteral("sheet-%1").arg(page), &sheet);
    }

    // The dialog receives its lines separated by CR LF.
    CUpdateVersionDlg update(QStringLiteral("New Version of Fendrake is Available!Fendrake 2.0.1.1\r\nDate: "
                                            "2026-12-01\r\nType: Minor\r\nDescription: Faster listing\r\n"
                                            "Fixed: Crash on empty share\r\nAdded: IPv6\r\n"),
                             QUrl(QStringLiteral("http://127.0.0.1:1/x")));
    update.move(10, 10);
    update.show();
    Shot(QStringLiteral("update-dialog"), &update);
    update.close();

    CSaveResultsDlg save(desk.interactive.get());
    save.move(10, 10);
    save.show();
    Shot(QStringLiteral("save-results"), &save);
    // No event loop is run; the waits in Shot have already let each window paint.
    return 0;
}
