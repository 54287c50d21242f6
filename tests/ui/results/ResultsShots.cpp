// SPDX-License-Identifier: MIT
// Pictures of the results pane for checking it by eye (scripts/results-shots.sh runs this under
// Xvfb): with results, one row selected, several selected, the context menu, the find dialog.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMimeDatabase>
#include <QScreen>
#include <QTimer>

#include "PaneTestTools.h"
#include "ui/results/CSReportCtrl.h"
#include "ui/results/FindDialog.h"
#include "ui/results/ResultsModel.h"
#include <QLineEdit>

using namespace fendrake;
using namespace fendrake::panetest;

namespace {

// Runs the event loop for the given milliseconds so that layout, painting and any timers finish
// before a picture is taken. The default of 300 ms is what every shot uses.
void settle(int ms = 300)
{
    QTest::qWait(ms);
}

// Saves the top-left 1100x700 area of the primary screen, where the pane is placed, under the
// given name in the folder. Window id 0 makes Qt grab the whole screen, so menus and dialogs over
// the pane show too.
void shoot(const QString& folder, const QString& name)
{
    settle();
    QApplication::primaryScreen()->grabWindow(0, 0, 0, 1100, 700).save(folder + u'/' + name);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The first argument names the output folder, otherwise the current one. mkpath creates it and
    // any missing parents.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    DesktopContext context;
    CResultsPane pane(context);
    pane.setWindowTitle(QStringLiteral("Results"));
    // The same rectangle that shoot grabs, so each picture holds exactly the pane.
    pane.setGeometry(0, 0, 1100, 700);
    pane.show();
    Records records;
    std::vector<Found> found;
    const char* names[] = {"Quarterly report 2026.docx", "README.txt", "budget.xlsx", "holiday photo 0231.jpg",
                           "_notes.txt", "meeting minutes.pdf", "setup.log", "archive-2025.zip", "letter.odt",
                           "Übersicht Projekte.pdf", "contract draft v3.docx", "song.mp3"};
    const char* places[] = {"\\\\FILESERVER\\projects\\finance\\2026", "\\\\FILESERVER\\public\\docs",
                            "\\\\NAS-01\\home\\alice\\Pictures\\Holiday 2026"};
    // Types as the desktop names them, so that the rows show the icons of their types.
    const QMimeDatabase types;
    // Builds 36 rows: names repeat every 12 and places every 3, so i = 13 gives "README.txt" in
    // the second place. The size is 1000 + i * 37731, so i = 2 gives 76462.
    for (int i = 0; i < 36; ++i) {
        const QString name = QString::fromUtf8(names[i % 12]);
        found.push_back({QString::fromLatin1(places[i % 3]), name, quint64(1000 + i * 37731), false,
                         types.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment()});
    }
    // A 37th row whose folder is the zip file itself and whose fourth field is true, unlike the 36
    // above. That brings the total to the "Found 37 items" given below.
    found.push_back({QStringLiteral("\\\\FILESERVER\\public\\docs\\archive-2025.zip"), QStringLiteral("inside.txt"), 4000, true});
    pane.addResults(records.add(found));
    pane.resultsComplete(QStringLiteral("Found 37 items"), QStringLiteral("Search time: 00:00:04"));
    shoot(folder, QStringLiteral("results-1-list.png"));

    // The same column is sorted twice, so the pictures show the order after a second request on
    // column 0.
    pane.sortByColumn(0);
    pane.sortByColumn(0);
    pane.list()->selectRow(2);
    shoot(folder, QStringLiteral("results-2-one-selected.png"));

    // selectRow replaces the earlier selection of row 2. The Select | Rows calls add rows 7 and 9
    // without clearing, which leaves three rows selected.
    pane.list()->selectRow(4);
    pane.list()->selectionModel()->select(pane.model()->index(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pane.list()->selectionModel()->select(pane.model()->index(9, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    shoot(folder, QStringLiteral("results-3-several-selected.png"));

    const QRect row = pane.list()->visualRect(pane.model()->index(9, 0));
    // Emitting the signal at the centre of selected row 9 opens the menu as a right-click there
    // would.
    emit pane.list()->customContextMenuRequested(row.center());
    shoot(folder, QStringLiteral("results-4-context-menu.png"));
    // Closed so that the menu does not cover the find-dialog picture.
    if (pane.contextMenu())
        pane.contextMenu()->close();

    pane.action(ResultsPane::Command::FindItem)->trigger();
    if (pane.findDialog()) {
        pane.findDialog()->move(500, 250);
        // The dialog is moved clear of the top-left and given typed text, so the picture shows it
        // filled in.
        QTest::keyClicks(pane.findDialog()->textBox(), QStringLiteral("README"));
    }
    shoot(folder, QStringLiteral("results-5-find.png"));
    // Returns without app.exec(); the qWait calls in settle already ran the event loop for each
    // shot.
    return 0;
}
