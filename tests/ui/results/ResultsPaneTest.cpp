// SPDX-License-Identifier: MIT
// The results pane: message area texts, find, selection commands, the clipboard and drag data
// as other programs read them, Copy To / Move To / Delete on local files, the column settings.
#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include "PaneTestTools.h"
#include "results/ResultColumns.h"
#include "settings/IniSettingsStore.h"
#include "ui/results/CSReportCtrl.h"
#include "ui/results/ColumnSettingsDlg.h"
#include "ui/results/ResultsModel.h"

using namespace fendrake;
using namespace fendrake::panetest;
using ResultsPane::Command;

// QtTest calls init() before and cleanup() after every slot, so each test starts with a new pane,
// a new settings store and an empty temporary folder of its own.
class ResultsPaneTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startAndEndTexts();
    void selectionSummary();
    void sortArrowOnlyOnSortedColumn();
    void emptyListHeaderClickChangesNothing();
    // The _data slot gives find() its rows; each newRow entry runs find() once with the five
    // values fetched there.
    void find_data();
    void find();
    void selectAllAndInvert();
    void commandEnabling();
    void deleteWithOnlyMembersDoesNothing();
    void rightClickWithNothingSelectedShowsNoMenu();
    void clipboardAsOtherProgramsReadIt();
    void dragOfThreeRowsOffersThreeUrls();
    void copyToSameNameLeavesTheLaterOne();
    void moveToWhereTheCopyFailsLeavesTheSources();
    void moveToSameNamesKeepsBoth();
    void deleteSendsLocalFilesToTheTrash();
    void openLocalFileAndArchiveMember();
    void columnDialog_hiddenColumnKeepsItsWidth();
    void columnDialog_moveFirstDownTwice();
    void columnDialog_typedWidthIsStoredAsTyped();
    void columnDialog_buttonsFollowTheSelection();
    void columnDialog_cancelChangesNothing();
    void dividerDragShowsAHiddenColumn();

private:
    // Tests compare the whole plain text of the message area, line breaks included, so any extra
    // line in the pane's texts fails them.
    QString messageText() const { return pane_->messageArea()->toPlainText(); }
    // Replaces the selection with the given rows and makes the last of them current; find() starts
    // from that current row.
    void select(std::initializer_list<int> rows);
    QString path(const QString& name) const { return dir_->path() + u'/' + name; }

    // Owns every file the tests write; resetting it removes the folder and all it holds.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<IniSettingsStore> store_;
    // Built on *store_, so it must be destroyed before store_; cleanup() keeps that order.
    std::unique_ptr<ProgramSettings> settings_;
    DesktopContext context_;
    std::unique_ptr<CResultsPane> pane_;
    Records records_;
    // URLs the pane asked to open, collected by the opener set in init() in place of starting any
    // program.
    QList<QUrl> opened_;
};

void ResultsPaneTest::init()
{
    // The environment is set before the pane is created, and all of it points into the test's own
    // folder.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    qputenv("TEMP", path(QStringLiteral("temp")).toUtf8());
    // The trash of files beside the test's own: home on the same file system.
    qputenv("HOME", dir_->path().toUtf8());
    // The trash lands under XDG_DATA_HOME, so a deleted file is expected at
    // data/Trash/files/<name> inside the test folder.
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
    QDir().mkpath(path(QStringLiteral("data")));
    store_ = std::make_unique<IniSettingsStore>(path(QStringLiteral("settings.ini")));
    settings_ = std::make_unique<ProgramSettings>(*store_);
    // Cleared first so nothing from an earlier test survives; the pane is then built on this
    // context with the new settings.
    context_ = {};
    context_.settings = settings_.get();
    pane_ = std::make_unique<CResultsPane>(context_);
    opened_.clear();
    // Records the URL and reports success, so Open never starts a real program and tests can check
    // what would have been opened.
    pane_->setUrlOpener([this](const QUrl& url) {
        opened_.append(url);
        return true;
    });
    pane_->setSmbHandlerCheck([] { return false; });
    // A fixed size gives the header real section positions for the mouse clicks in
    // emptyListHeaderClickChangesNothing.
    pane_->resize(800, 500);
    pane_->show();
}

void ResultsPaneTest::cleanup()
{
    // Message boxes are closed while the pane still exists, then objects go in reverse order of
    // creation: the pane, the settings, the store they read, and last the folder.
    closeMessageBoxes();
    pane_.reset();
    settings_.reset();
    store_.reset();
    dir_.reset();
}

// Each row is selected across all kResultColumnCount columns, so selectedRows() counts it as a
// whole row.
void ResultsPaneTest::select(std::initializer_list<int> rows)
{
    QItemSelection selection;
    for (int row : rows)
        selection.select(pane_->model()->index(row, 0), pane_->model()->index(row, kResultColumnCount - 1));
    // ClearAndSelect drops the previous selection; with an empty list this only clears it.
    pane_->list()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index to the last listed row without touching the selection; for
    // {0, 2} row 2 becomes current.
    if (rows.size() > 0)
        pane_->list()->selectionModel()->setCurrentIndex(pane_->model()->index(*std::prev(rows.end()), 0),
                                                          QItemSelectionModel::NoUpdate);
}

// Before any results the start text is shown; after resultsComplete the area shows "Search
// complete." followed by the two texts passed in, each on its own line.
void ResultsPaneTest::startAndEndTexts()
{
    QCOMPARE(messageText(), QStringLiteral("\nEnter your search criteria to begin"));
    pane_->addResults(records_.add({{"\\\\H\\s", "a.txt"}, {"\\\\H\\s", "b.txt"}}));
    pane_->resultsComplete(QStringLiteral("Found 2 items"), QStringLiteral("Search time: 00:00:03"));
    QCOMPARE(messageText(), QStringLiteral("Search complete.\nFound 2 items\nSearch time: 00:00:03\n"));

    // A marked row keeps its summary when the search ends; deselecting then shows the end text.
    pane_->clearResults();
    QCOMPARE(messageText(), QStringLiteral("\nEnter your search criteria to begin"));
    pane_->addResults(records_.add({{"\\\\H\\s", "a.txt"}}));
    // A row selected when the search ends keeps its summary; only clearing the selection brings
    // back the end text.
    select({0});
    pane_->resultsComplete(QStringLiteral("Found 1 items"), QStringLiteral("t"));
    QVERIFY(messageText().startsWith(QStringLiteral("a.txt\n")));
    pane_->list()->clearSelection();
    QCOMPARE(messageText(), QStringLiteral("Search complete.\nFound 1 items\nt\n"));
}

// Sizes are shown in KB: 12 * 1024 bytes gives "12", and both rows together give 12 + 30 = 42
// Kbytes.
void ResultsPaneTest::selectionSummary()
{
    pane_->addResults(records_.add({{"\\\\HOST\\share\\dir", "one.txt", 12 * 1024}, {"\\\\HOST\\share", "two.txt", 30 * 1024}}));
    select({0});
    const QString created = DateText(1764942000);
    const QString changed = DateText(1764942200);
    QCOMPARE(messageText(), QStringLiteral("one.txt\nLocation: \\\\HOST\\share\\dir\nSize(KB): 12\nType: Text Document\n"
                                           "Created: %1\nChanged: %2\n").arg(created, changed));
    // The first line of the summary, the file name, is bold and the next line normal.
    const QTextBlock first = pane_->messageArea()->document()->firstBlock();
    QCOMPARE(first.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(first.next().begin().fragment().charFormat().fontWeight(), int(QFont::Normal));

    select({0, 1});
    QCOMPARE(messageText(), QStringLiteral("\n2 items selected\n\nTotal file size: 42 Kbytes\n"));
    QCOMPARE(pane_->selectedCount(), 2);
    pane_->list()->clearSelection();
    QCOMPARE(messageText(), QStringLiteral("\nEnter your search criteria to begin"));
}

// Row b has 5000 bytes and row a has 1, so a descending sort by Size puts b first.
void ResultsPaneTest::sortArrowOnlyOnSortedColumn()
{
    pane_->addResults(records_.add({{"\\\\H\\s", "a", 1}, {"\\\\H\\s", "b", 5000}}));
    QHeaderView* header = pane_->list()->horizontalHeader();
    // The first sort on a column is descending, a second sort on it flips to ascending, and moving
    // to another column starts descending again.
    pane_->sortByColumn(kColumnSize);
    QCOMPARE(pane_->list()->sortArrowColumn(), int(kColumnSize));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(pane_->model()->cellText(0, kColumnName), QStringLiteral("b"));
    pane_->sortByColumn(kColumnSize);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    pane_->sortByColumn(kColumnName);
    QCOMPARE(pane_->list()->sortArrowColumn(), int(kColumnName));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The right-aligned headers keep their alignment after sorting.
    for (int id : {int(kColumnSize), int(kColumnAttributes)}) {
        const auto alignment = header->model()->headerData(id, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        QVERIFY(alignment & Qt::AlignRight);
    }
}

// A click on the header of an empty list sets no sort column and no arrow (-1 for both); once rows
// exist, the same click sorts Name descending, so "b" comes first.
void ResultsPaneTest::emptyListHeaderClickChangesNothing()
{
    QHeaderView* header = pane_->list()->horizontalHeader();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
    // A real click: the header would otherwise draw an arrow of its own.
    const QPoint centre(header->sectionViewportPosition(kColumnName) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(pane_->list()->sortArrowColumn(), -1);
    QCOMPARE(pane_->model()->sortColumn(), -1);
    pane_->addResults(records_.add({{"\\\\H\\s", "a"}, {"\\\\H\\s", "b"}}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(pane_->list()->sortArrowColumn(), int(kColumnName));
    QCOMPARE(pane_->model()->cellText(0, kColumnName), QStringLiteral("b"));
}

// find() lists rows a.txt (0), README.txt (1), x (2), READMEs (3); with no mark the search starts
// at the top.
void ResultsPaneTest::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("mark");   // selection mark before, -1 none
    QTest::addColumn<int>("found");  // row found, -1 for "Finished search."
    // Whole word compares the whole name without case, so "readme.TXT" matches row 1, while
    // "readme" alone matches no name.
    QTest::newRow("whole word ignores case") << "readme.TXT" << true << true << -1 << 1;
    QTest::newRow("whole word is the whole name") << "readme" << true << true << -1 << -1;
    // A substring search keeps case: "ead" is in no name, while "EADME" is found in README.txt at
    // row 1.
    QTest::newRow("substring keeps case") << "ead" << false << true << -1 << -1;
    QTest::newRow("substring found") << "EADME" << false << true << -1 << 1;
    // The search starts after the mark: down from row 1 it finds READMEs at 3, and up from row 3
    // it finds README.txt at 1.
    QTest::newRow("starts after the mark") << "EADME" << false << true << 1 << 3;
    QTest::newRow("up from the mark") << "EADME" << false << false << 3 << 1;
    QTest::newRow("down from the last row, at once") << "x" << false << true << 3 << -1;
    QTest::newRow("up with no selection, at once") << "README" << false << false << -1 << -1;
    // No wrap: down from row 2 never returns to a.txt at row 0, so the search ends with "Finished
    // search."
    QTest::newRow("no wrap") << "a.txt" << true << true << 2 << -1;
}

void ResultsPaneTest::find()
{
    QFETCH(QString, text);
    QFETCH(bool, wholeWord);
    QFETCH(bool, down);
    QFETCH(int, mark);
    QFETCH(int, found);
    pane_->addResults(records_.add({{"\\\\H\\s", "a.txt"}, {"\\\\H\\s", "README.txt"}, {"\\\\H\\s", "x"}, {"\\\\H\\s", "READMEs"}}));
    if (mark >= 0)
        select({mark});
    // findInResults returns true exactly when a row is found; the found row becomes the only
    // selected one.
    QCOMPARE(pane_->findInResults(text, wholeWord, down), found >= 0);
    const QList<QMessageBox*> boxes = messageBoxes();
    if (found >= 0) {
        QVERIFY(boxes.isEmpty());
        QCOMPARE(pane_->list()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(pane_->list()->selectionModel()->selectedRows().front().row(), found);
    } else {
        // A miss shows one information box titled "Find" with the text "Finished search."
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.front()->text(), QStringLiteral("Finished search."));
        QCOMPARE(boxes.front()->windowTitle(), QStringLiteral("Find"));
        QCOMPARE(boxes.front()->icon(), QMessageBox::Information);
    }
}

// Inverting with row 0 selected selects rows 1 and 2; after Select All, inverting leaves nothing
// selected.
void ResultsPaneTest::selectAllAndInvert()
{
    pane_->addResults(records_.add({{"\\\\H\\s", "a"}, {"\\\\H\\s", "b"}, {"\\\\H\\s", "c"}}));
    select({0});
    pane_->action(Command::InvertSelection)->trigger();
    QCOMPARE(pane_->selectedCount(), 2);
    QVERIFY(!pane_->list()->selectionModel()->isRowSelected(0, {}));
    pane_->action(Command::SelectAll)->trigger();
    QCOMPARE(pane_->selectedCount(), 3);
    pane_->action(Command::InvertSelection)->trigger();
    QCOMPARE(pane_->selectedCount(), 0);
}

// With an empty list Find and Copy are off but Select All stays on; one addResults call emits
// resultCountChanged once and turns Find on, while Copy To waits for a selection.
void ResultsPaneTest::commandEnabling()
{
    QVERIFY(!pane_->action(Command::FindItem)->isEnabled());
    QVERIFY(!pane_->action(Command::Copy)->isEnabled());
    QVERIFY(pane_->action(Command::SelectAll)->isEnabled());
    QSignalSpy counted(pane_.get(), &CResultsPane::resultCountChanged);
    pane_->addResults(records_.add({{"\\\\H\\s", "a"}}));
    QCOMPARE(counted.size(), 1);
    QVERIFY(pane_->action(Command::FindItem)->isEnabled());
    QVERIFY(!pane_->action(Command::CopyTo)->isEnabled());
    select({0});
    for (Command c : {Command::Copy, Command::CopyTo, Command::MoveTo})
        QVERIFY(pane_->action(c)->isEnabled());
    // Copy answers both Ctrl+C and Ctrl+Insert, in that order.
    QCOMPARE(pane_->action(Command::Copy)->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}));
    QCOMPARE(pane_->action(Command::MoveTo)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_M));
}

// Every selected row is an archive member, so Delete asks nothing and the archive's bytes stay as
// written.
void ResultsPaneTest::deleteWithOnlyMembersDoesNothing()
{
    writeFile(path(QStringLiteral("a.zip")), "not looked at");
    pane_->addResults(records_.add({{path(QStringLiteral("a.zip")), "m1.txt", 1, true},
                                    {path(QStringLiteral("a.zip")), "m2.txt", 1, true}}));
    select({0, 1});
    pane_->list()->setFocus();
    pane_->action(Command::Delete)->trigger();
    // The short wait lets queued events run, so a box shown later would still be counted.
    QTest::qWait(50);
    QVERIFY(messageBoxes().isEmpty());
    QCOMPARE(readFile(path(QStringLiteral("a.zip"))), QByteArray("not looked at"));
}

// Without a selection no context menu is built; with one, the menu holds these eight commands in
// this order, separators left out.
void ResultsPaneTest::rightClickWithNothingSelectedShowsNoMenu()
{
    pane_->addResults(records_.add({{"\\\\H\\s", "a"}}));
    emit pane_->list()->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(!pane_->contextMenu());
    select({0});
    emit pane_->list()->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(pane_->contextMenu());
    QStringList texts;
    for (QAction* a : pane_->contextMenu()->actions()) {
        if (!a->isSeparator())
            texts << a->text();
    }
    QCOMPARE(texts, (QStringList{"&Open", "Open &With...", "Open Containing &Folder", "&Copy", "Copy &To...",
                                 "&Move To...", "&Delete", "Copy &Path"}));
    pane_->contextMenu()->close();
}

// Three rows: a share file whose names need escaping, a local file and an archive member.
void ResultsPaneTest::clipboardAsOtherProgramsReadIt()
{
    pane_->addResults(records_.add({{"\\\\HOST\\my share\\dir", "a #1.txt"},
                                    {"/home/u/docs", "b.txt"},
                                    {"\\\\HOST\\s\\x.zip", "member.txt", 1, true}}));
    select({0, 1, 2});
    pane_->action(Command::Copy)->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // A file manager splits text/uri-list at CRLF and skips comment lines.
    QStringList uris;
    for (const QByteArray& line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
        const QByteArray uri = line.trimmed();
        if (!uri.isEmpty() && !uri.startsWith('#'))
            uris << QString::fromUtf8(uri);
    }
    // Host names are case-blind; URLs carry them in lower case.
    QCOMPARE(uris, (QStringList{"smb://host/my%20share/dir/a%20%231.txt", "file:///home/u/docs/b.txt"}));
    // The GNOME format starts with the verb "copy", then one URL per line, with no newline after
    // the last.
    QCOMPARE(data->data(QStringLiteral("x-special/gnome-copied-files")),
             QByteArray("copy\nsmb://host/my%20share/dir/a%20%231.txt\nfile:///home/u/docs/b.txt"));
    // Plain text carries the paths as written, backslashes for the share and slashes for the local
    // file.
    QCOMPARE(data->text(), QStringLiteral("\\\\HOST\\my share\\dir\\a #1.txt\n/home/u/docs/b.txt"));

    // Only members selected: the clipboard is left as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    select({2});
    pane_->action(Command::Copy)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    pane_->action(Command::CopyPath)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\\\\HOST\\s\\x.zip\\member.txt"));
}

// Two rows with the same name in different folders still give two URLs; the private format holds a
// single zero byte, and the model allows copy, move and link drags.
void ResultsPaneTest::dragOfThreeRowsOffersThreeUrls()
{
    pane_->addResults(records_.add({{"\\\\H\\s\\one", "a.txt"}, {"\\\\H\\s\\two", "a.txt"}, {"/tmp", "c.txt"}}));
    select({0, 1, 2});
    std::unique_ptr<QMimeData> data(pane_->dragData());
    QVERIFY(data);
    QCOMPARE(data->urls().size(), 3);
    QCOMPARE(data->urls().at(1).toString(), QStringLiteral("smb://h/s/two/a.txt"));
    QCOMPARE(data->data(QString::fromLatin1(kPrivateDragFormat)), QByteArray(1, '\0'));
    QVERIFY(data->hasFormat(QStringLiteral("x-special/gnome-copied-files")));
    QCOMPARE(pane_->model()->supportedDragActions(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

// Copying two files of the same name into one folder leaves the file copied later ("second")
// there, leaves the sources alone and shows no box.
void ResultsPaneTest::copyToSameNameLeavesTheLaterOne()
{
    writeFile(path(QStringLiteral("one/a.txt")), "first");
    writeFile(path(QStringLiteral("two/a.txt")), "second");
    QDir().mkpath(path(QStringLiteral("target")));
    pane_->addResults(records_.add({{path(QStringLiteral("one")), "a.txt"}, {path(QStringLiteral("two")), "a.txt"}}));
    select({0, 1});
    QSignalSpy done(pane_.get(), &CResultsPane::filesCommandFinished);
    pane_->copyOrMoveSelected(path(QStringLiteral("target")), false);
    QVERIFY(done.wait(10000));
    QCOMPARE(readFile(path(QStringLiteral("target/a.txt"))), QByteArray("second"));
    QCOMPARE(readFile(path(QStringLiteral("one/a.txt"))), QByteArray("first"));
    QVERIFY(messageBoxes().isEmpty());
}

// The target is a file, so no copy can succeed; a move whose copy fails keeps its source.
void ResultsPaneTest::moveToWhereTheCopyFailsLeavesTheSources()
{
    writeFile(path(QStringLiteral("one/a.txt")), "first");
    writeFile(path(QStringLiteral("one/b.txt")), "second");
    writeFile(path(QStringLiteral("notafolder")), "x");
    pane_->addResults(records_.add({{path(QStringLiteral("one")), "a.txt"}, {path(QStringLiteral("one")), "b.txt"}}));
    select({0, 1});
    QSignalSpy done(pane_.get(), &CResultsPane::filesCommandFinished);
    pane_->copyOrMoveSelected(path(QStringLiteral("notafolder")), true);
    QVERIFY(done.wait(10000));
    QCOMPARE(readFile(path(QStringLiteral("one/a.txt"))), QByteArray("first"));
    QCOMPARE(readFile(path(QStringLiteral("one/b.txt"))), QByteArray("second"));
    // The user is told which files stayed.
    const QList<QMessageBox*> boxes = messageBoxes();
    QCOMPARE(boxes.size(), 1);
    // One box counts the files that stayed, and its details name them.
    QCOMPARE(boxes.front()->text(), QStringLiteral("2 files could not be moved."));
    QVERIFY(boxes.front()->detailedText().contains(QStringLiteral("a.txt")));
}

// A move into a folder that already has a.txt gives the second file the name "a (2).txt", and both
// sources are gone.
void ResultsPaneTest::moveToSameNamesKeepsBoth()
{
    writeFile(path(QStringLiteral("one/a.txt")), "first");
    writeFile(path(QStringLiteral("two/a.txt")), "second");
    QDir().mkpath(path(QStringLiteral("target")));
    pane_->addResults(records_.add({{path(QStringLiteral("one")), "a.txt"}, {path(QStringLiteral("two")), "a.txt"}}));
    select({0, 1});
    QSignalSpy done(pane_.get(), &CResultsPane::filesCommandFinished);
    pane_->copyOrMoveSelected(path(QStringLiteral("target")), true);
    QVERIFY(done.wait(10000));
    QCOMPARE(readFile(path(QStringLiteral("target/a.txt"))), QByteArray("first"));
    QCOMPARE(readFile(path(QStringLiteral("target/a (2).txt"))), QByteArray("second"));
    QVERIFY(!QFile::exists(path(QStringLiteral("one/a.txt"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("two/a.txt"))));
}

// missing.txt is never written, so deleting it fails and is reported afterwards.
void ResultsPaneTest::deleteSendsLocalFilesToTheTrash()
{
    writeFile(path(QStringLiteral("one/gone.txt")), "bytes");
    writeFile(path(QStringLiteral("one/kept.txt")), "bytes");
    pane_->addResults(records_.add({{path(QStringLiteral("one")), "gone.txt"}, {path(QStringLiteral("one")), "kept.txt"},
                                    {path(QStringLiteral("one")), "missing.txt"}}));
    // "No" deletes nothing.
    select({0});
    pane_->action(Command::Delete)->trigger();
    QList<QMessageBox*> boxes = messageBoxes();
    QCOMPARE(boxes.size(), 1);
    // For one file the question names its full path; "No" keeps the file.
    QCOMPARE(boxes.front()->text(), QStringLiteral("Move \"%1\" to the trash?").arg(path(QStringLiteral("one/gone.txt"))));
    boxes.front()->button(QMessageBox::No)->click();
    QTest::qWait(20);
    QVERIFY(QFile::exists(path(QStringLiteral("one/gone.txt"))));

    // "Yes" trashes the file and lists what could not be deleted.
    select({0, 2});
    pane_->action(Command::Delete)->trigger();
    boxes = messageBoxes();
    QCOMPARE(boxes.size(), 1);
    // For several files it gives their count; "Yes" starts the delete and waits for it to finish.
    QCOMPARE(boxes.front()->text(), QStringLiteral("Move these 2 files to the trash?"));
    QSignalSpy done(pane_.get(), &CResultsPane::filesCommandFinished);
    boxes.front()->button(QMessageBox::Yes)->click();
    QVERIFY(done.wait(10000));
    QVERIFY(!QFile::exists(path(QStringLiteral("one/gone.txt"))));
    QVERIFY(QFile::exists(path(QStringLiteral("one/kept.txt"))));
    QCOMPARE(readFile(path(QStringLiteral("data/Trash/files/gone.txt"))), QByteArray("bytes"));
    boxes = messageBoxes();
    QCOMPARE(boxes.size(), 1);
    // One file of two could not be deleted, and the box's details name it.
    QCOMPARE(boxes.front()->text(), QStringLiteral("1 files could not be deleted."));
    QVERIFY(boxes.front()->detailedText().contains(QStringLiteral("missing.txt")));

    // Files on a share are deleted for good, and the question says so.
    closeMessageBoxes();
    // The new row is appended after the three local rows, so it is row 3.
    pane_->addResults(records_.add({{"\\\\HOST\\share", "far.txt"}}));
    select({3});
    pane_->action(Command::Delete)->trigger();
    boxes = messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front()->text().contains(QStringLiteral("for good")));
}

// Opening a local file hands its file URL to the opener at once, with no wait for
// filesCommandFinished.
void ResultsPaneTest::openLocalFileAndArchiveMember()
{
    writeFile(path(QStringLiteral("one/plain.txt")), "plain");
    QVERIFY(makeZip(path(QStringLiteral("one/pack.zip")), {{QStringLiteral("docs/inner.txt"), "inner bytes"}}));
    pane_->addResults(records_.add({{path(QStringLiteral("one")), "plain.txt"},
                                    {path(QStringLiteral("one/pack.zip")), "inner.txt", 1, true},
                                    {path(QStringLiteral("one/pack.zip")), "absent.txt", 1, true}}));
    select({0});
    pane_->action(Command::Open)->trigger();
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("one/plain.txt")))});

    // A member is extracted into the pane's private folder and that copy is opened.
    opened_.clear();
    select({1});
    QSignalSpy done(pane_.get(), &CResultsPane::filesCommandFinished);
    pane_->action(Command::Open)->trigger();
    // Extracting a member is waited for; the copy lies under tempFolder() and the other file in
    // the folder is left as it was.
    QVERIFY(done.wait(10000));
    QCOMPARE(opened_.size(), 1);
    QVERIFY(opened_.front().toLocalFile().startsWith(pane_->tempFolder() + u'/'));
    QCOMPARE(readFile(opened_.front().toLocalFile()), QByteArray("inner bytes"));
    QCOMPARE(readFile(path(QStringLiteral("one/plain.txt"))), QByteArray("plain"));

    // A member that is not there: the user is told, nothing is opened.
    opened_.clear();
    // done keeps counting earlier emissions, so wait() here waits for a new one.
    select({2});
    pane_->action(Command::Open)->trigger();
    QVERIFY(done.wait(10000));
    QVERIFY(opened_.isEmpty());
    QCOMPARE(messageBoxes().size(), 1);

    // Nothing can open the file: the user is told.
    closeMessageBoxes();
    // When the opener reports failure, the pane tells the user with a box starting "No program
    // could open".
    pane_->setUrlOpener([](const QUrl&) { return false; });
    select({0});
    pane_->action(Command::Open)->trigger();
    QCOMPARE(messageBoxes().size(), 1);
    QVERIFY(messageBoxes().front()->text().startsWith(QStringLiteral("No program could open")));
}

// ---- column settings --------------------------------------------------------------------

namespace {

// Returns the first row whose text is exactly text, or -1 when no row has it.
int rowOf(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text)
            return i;
    }
    return -1;
}

}  // namespace

// Hiding Location keeps its stored width of 240; applied, the header shows the section at width 0,
// and showing it again brings back 240.
void ResultsPaneTest::columnDialog_hiddenColumnKeepsItsWidth()
{
    {
        CColumnSettingsDlg dialog(*settings_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Column Settings"));
        dialog.list()->setCurrentRow(rowOf(dialog.list(), QStringLiteral("Location")));
        dialog.hideButton()->click();
        // accept() writes the dialog's choices into settings_, and leaving the block destroys the
        // dialog before the checks.
        dialog.accept();
    }
    QVERIFY(settings_->columns.Hide[kColumnLocation]);
    QCOMPARE(settings_->columns.Width[kColumnLocation], 240);
    pane_->list()->applyColumnSettings(settings_->columns);
    QCOMPARE(pane_->list()->horizontalHeader()->sectionSize(kColumnLocation), 0);
    {
        CColumnSettingsDlg dialog(*settings_);
        const int row = rowOf(dialog.list(), QStringLiteral("Location"));
        QCOMPARE(dialog.list()->item(row)->checkState(), Qt::Unchecked);
        dialog.list()->setCurrentRow(row);
        QVERIFY(dialog.showButton()->isEnabled());
        dialog.showButton()->click();
        dialog.accept();
    }
    pane_->list()->applyColumnSettings(settings_->columns);
    QCOMPARE(pane_->list()->horizontalHeader()->sectionSize(kColumnLocation), 240);
    // Stored: a fresh load reads the same.
    ProgramSettings reread(*store_);
    reread.loadColumns();
    QCOMPARE(reread.columns, settings_->columns);
}

// Row 0 is the Name column; two moves down put it at row 2, so Order becomes {1, 2, 0, 3, 4, 5, 6}
// and the header shows Name at visual position 2.
void ResultsPaneTest::columnDialog_moveFirstDownTwice()
{
    CColumnSettingsDlg dialog(*settings_);
    dialog.list()->setCurrentRow(0);
    dialog.moveDownButton()->click();
    dialog.moveDownButton()->click();
    QCOMPARE(dialog.list()->currentRow(), 2);
    dialog.accept();
    QCOMPARE(settings_->columns.Order, (std::array<quint8, 7>{1, 2, 0, 3, 4, 5, 6}));
    pane_->list()->applyColumnSettings(settings_->columns);
    QCOMPARE(pane_->list()->horizontalHeader()->logicalIndex(2), int(kColumnName));
}

// A typed width of 5 is kept though the arrows work only within 10..900; stepping 10 up from 895
// stops at 900.
void ResultsPaneTest::columnDialog_typedWidthIsStoredAsTyped()
{
    CColumnSettingsDlg dialog(*settings_);
    dialog.list()->setCurrentRow(rowOf(dialog.list(), QStringLiteral("Type")));
    QCOMPARE(dialog.widthBox()->value(), 100);
    dialog.widthBox()->selectAll();
    QTest::keyClicks(dialog.widthBox(), QStringLiteral("5"));
    QCOMPARE(dialog.widthBox()->value(), 5);
    // The arrows step only within 10..900.
    dialog.list()->setCurrentRow(rowOf(dialog.list(), QStringLiteral("Name")));
    dialog.widthBox()->setValue(895);
    dialog.widthBox()->stepBy(10);
    QCOMPARE(dialog.widthBox()->value(), 900);
    dialog.accept();
    QCOMPARE(settings_->columns.Width[kColumnType], 5);
    QCOMPARE(settings_->columns.Width[kColumnName], 900);
}

// With no current row every button and the width box are off; the first of the seven rows cannot
// move up and the last cannot move down.
void ResultsPaneTest::columnDialog_buttonsFollowTheSelection()
{
    CColumnSettingsDlg dialog(*settings_);
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.showButton(), dialog.hideButton(), dialog.moveUpButton(),
                                                      dialog.moveDownButton(), dialog.widthBox()})
        QVERIFY(!w->isEnabled());
    struct Case {
        int row;
        bool up, down;
    };
    for (const Case& c : {Case{0, false, true}, Case{3, true, true}, Case{6, true, false}}) {
        dialog.list()->setCurrentRow(c.row);
        QCOMPARE(dialog.moveUpButton()->isEnabled(), c.up);
        QCOMPARE(dialog.moveDownButton()->isEnabled(), c.down);
        QVERIFY(dialog.hideButton()->isEnabled());
        QVERIFY(!dialog.showButton()->isEnabled());
    }
    // Ticking with the check box does not update the buttons until the selection changes.
    dialog.list()->item(6)->setCheckState(Qt::Unchecked);
    QVERIFY(dialog.hideButton()->isEnabled());
}

// reject() leaves settings_ equal to the copy taken before the dialog was opened, whatever was
// changed in the dialog.
void ResultsPaneTest::columnDialog_cancelChangesNothing()
{
    const ColumnSettings before = settings_->columns;
    CColumnSettingsDlg dialog(*settings_);
    dialog.list()->setCurrentRow(0);
    dialog.hideButton()->click();
    dialog.moveDownButton()->click();
    dialog.widthBox()->setValue(333);
    dialog.reject();
    QCOMPARE(settings_->columns, before);
}

// With a settings pointer passed, header resizes are written back into those settings: resizing
// the hidden Type section to 77 unhides it and stores 77.
void ResultsPaneTest::dividerDragShowsAHiddenColumn()
{
    settings_->columns.Hide[kColumnType] = true;
    pane_->list()->applyColumnSettings(settings_->columns, &settings_->columns);
    QCOMPARE(pane_->list()->horizontalHeader()->sectionSize(kColumnType), 0);
    // What a drag of the divider does to the header.
    pane_->list()->horizontalHeader()->resizeSection(kColumnType, 77);
    QVERIFY(!settings_->columns.Hide[kColumnType]);
    QCOMPARE(settings_->columns.Width[kColumnType], 77);
    CColumnSettingsDlg dialog(*settings_);
    QCOMPARE(dialog.list()->item(rowOf(dialog.list(), QStringLiteral("Type")))->checkState(), Qt::Checked);
}

// QTEST_MAIN builds the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(ResultsPaneTest)
#include "ResultsPaneTest.moc"
