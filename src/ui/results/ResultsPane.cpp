// SPDX-License-Identifier: MIT
#include "ui/results/ResultsPane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressDialog>
#include <QTextEdit>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>

#include "engine/TempFolder.h"
#include "engine/run/SearchEngine.h"
#include "results/ResultColumns.h"
#include "ui/results/CSReportCtrl.h"
#include "ui/results/ColumnSettingsDlg.h"
#include "ui/results/DesktopCalls.h"
#include "ui/results/FindDialog.h"
#include "ui/results/ResultsModel.h"

namespace fendrake {

using ResultsPane::Command;

namespace {

// Logical size of the pane picture; resizeEvent reuses both values to place the message area to
// its right and the list below it.
constexpr int kPictureWidth = 122;
constexpr int kPictureHeight = 125;
// Fill for alternating rows of the list, handed to the list control in the constructor.
const QColor kEvenRows(0xF0, 0xF0, 0xF0);

// The picture of the pane: a magnifying glass over a stack of files on a share.
QPixmap panePicture(qreal scale)
{
    // The pixmap has scale times as many device pixels, and the device pixel ratio set next lets
    // all drawing below use the logical 122 by 125 coordinates, so the picture stays sharp on
    // high-density screens.
    QPixmap pixmap(QSize(kPictureWidth, kPictureHeight) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kPictureHeight);
    sky.setColorAt(0, QColor(0x2b, 0x5f, 0x9e));
    sky.setColorAt(1, QColor(0x8d, 0xb8, 0xe6));
    p.fillRect(QRect(0, 0, kPictureWidth, kPictureHeight), sky);
    // Three sheets, each shifted 9 pixels right and down from the one before, so later sheets
    // overlap earlier ones and form a stack.
    for (int i = 0; i < 3; ++i) {
        const QRectF sheet(18 + i * 9, 22 + i * 9, 46, 58);
        p.setPen(QPen(QColor(0x50, 0x60, 0x70), 1.2));
        p.setBrush(QColor(0xff, 0xff, 0xff));
        p.drawRoundedRect(sheet, 3, 3);
        p.setPen(QPen(QColor(0xa0, 0xaa, 0xb8), 2));
        for (int line = 0; line < 4; ++line)
            p.drawLine(QPointF(sheet.left() + 7, sheet.top() + 12 + line * 10),
                       QPointF(sheet.right() - 7, sheet.top() + 12 + line * 10));
    }
    // The handle of the magnifying glass is drawn before the lens, so the lens ring covers its
    // upper end.
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(84, 86), QPointF(106, 110));
    p.setPen(QPen(QColor(0xe8, 0xa0, 0x20), 5));
    p.setBrush(QColor(0xff, 0xff, 0xff, 90));
    p.drawEllipse(QPointF(72, 72), 20, 20);
    return pixmap;
}

// Asks the desktop's MIME database synchronously, so a call can block for up to six seconds;
// openFile calls it through smbHandler_ on a worker thread, not on the user-interface thread.
bool xdgOpensSmbUrls()
{
    // The desktop opens smb:// itself only when some application claims the scheme.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/smb")});
    // A query that has not ended after five seconds is killed and given one more second to exit,
    // and counts as no handler.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // True only for a clean exit that printed a non-blank handler name; a missing xdg-mime program
    // or an unclaimed scheme gives false.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

// State of one background file command: the worker thread, the cancel flag shared by the dialog's
// Cancel button and the work function, and the progress dialog, which QPointer reports as null
// once it has been deleted.
struct CResultsPane::Job {
    std::unique_ptr<QThread> thread;
    std::atomic<bool> cancel{false};
    QPointer<QProgressDialog> progress;
};

// context_ is kept by reference, so the context must outlive the pane.
CResultsPane::CResultsPane(DesktopContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    setObjectName(QStringLiteral("resultsPane"));
    setAccessibleName(QStringLiteral("Results"));
    // Without an interactive engine network_ stays as set elsewhere, for instance by
    // setFileSystems.
    if (context_.interactiveEngine)
        network_ = &context_.interactiveEngine->network().fileSystem();
    if (context_.settings)
        columns_ = &context_.settings->columns;
    tempFolder_ = TempFolderPath();
    QDir().mkpath(tempFolder_);
    // The temporary folder receives local copies of archive members and share files; only the
    // owner may read, write or enter it.
    QFile::setPermissions(tempFolder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    smbHandler_ = xdgOpensSmbUrls;

    picture_ = new QLabel(this);
    // The pixmap is drawn for the device pixel ratio the pane has at construction time.
    picture_->setPixmap(panePicture(devicePixelRatioF()));
    picture_->setAccessibleName(QStringLiteral("Fendrake"));

    message_ = new QTextEdit(this);
    message_->setReadOnly(true);
    message_->setFrameShape(QFrame::NoFrame);
    message_->setAccessibleName(QStringLiteral("Selection summary"));
    message_->setFocusPolicy(Qt::ClickFocus);
    // Seven short lines fit the 87 pixels only without the document's default margin.
    message_->document()->setDocumentMargin(1);
    message_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // An explicit small font, so the seven summary lines fit the fixed 87-pixel height set in
    // resizeEvent.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.5);
    message_->document()->setDefaultFont(font);
    QPalette p = message_->palette();
    // The message area takes the window colour as its background, so it blends into the pane
    // instead of looking like an edit box.
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    p.setColor(QPalette::Text, Qt::black);
    message_->setPalette(p);

    model_ = new ResultsModel(this);
    list_ = new CSReportCtrl(this);
    list_->setObjectName(QStringLiteral("resultsList"));
    list_->setAccessibleName(QStringLiteral("Found files"));
    list_->setModel(model_);
    list_->setEvenRowColour(kEvenRows);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Columns come from the settings object; chooseColumns applies them again after the column
    // dialog is accepted.
    list_->applyColumnSettings(*columns_, columns_);
    // A drag carries the current selection, archive members included.
    list_->setDragDataProvider([this] { return dragData(); });
    connect(list_, &CSReportCtrl::columnClicked, this, &CResultsPane::sortByColumn);
    connect(list_, &QAbstractItemView::activated, this, [this] { openSelected(); });
    connect(list_, &QWidget::customContextMenuRequested, this, &CResultsPane::showContextMenu);
    // The model only appends rows, so first == 0 means rows were added to an empty list, which is
    // when Find Item can become enabled; the count signal fires for every inserted part.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
        if (first == 0)
            updateActions();
        emit resultCountChanged();
    });
    // One handler for all selection changes: the message area, the enabled states and listeners
    // are kept in step.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        showSelectionSummary();
        updateActions();
        emit selectionChanged();
    });

    // Actions must exist before updateActions runs, because it indexes actions_ directly.
    createActions();
    clearMessage();
    writeMessage(QStringLiteral("\nEnter your search criteria to begin"), false);
    updateActions();
}

// All flags are set before any wait, so the threads wind down together rather than one after
// another.
CResultsPane::~CResultsPane()
{
    // A running copy ends after its current file; no thread outlives the pane.
    for (auto& job : jobs_)
        job->cancel = true;
    for (auto& job : jobs_)
        job->thread->wait();
}

void CResultsPane::createActions()
{
    // One table row per command; a null slot marks a command that needs an argument and is
    // connected after the loop.
    struct CommandEntry {
        Command command;
        const char* text;
        QList<QKeySequence> keys;
        const char* icon;
        void (CResultsPane::*slot)();
    };
    const CommandEntry entries[] = {
        {Command::Open, "&Open", {}, "document-open", &CResultsPane::openSelected},
        {Command::OpenWith, "Open &With...", {}, "system-run", &CResultsPane::openWithSelected},
        {Command::OpenContainingFolder, "Open Containing &Folder", {}, "folder-open", &CResultsPane::openContainingFolder},
        {Command::Copy, "&Copy", {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}, "edit-copy",
         &CResultsPane::copySelected},
        {Command::CopyPath, "Copy &Path", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, "edit-copy",
         &CResultsPane::copyPathSelected},
        {Command::CopyTo, "Copy &To...", {QKeySequence(Qt::ALT | Qt::Key_C)}, "edit-copy", nullptr},
        {Command::MoveTo, "&Move To...", {QKeySequence(Qt::ALT | Qt::Key_M)}, "go-jump", nullptr},
        {Command::Delete, "&Delete", {QKeySequence(Qt::Key_Delete)}, "edit-delete", &CResultsPane::deleteSelected},
        {Command::SelectAll, "Select &All", {QKeySequence(Qt::CTRL | Qt::Key_A)}, "edit-select-all", &CResultsPane::selectAll},
        {Command::InvertSelection, "Invert selection", {}, "edit-select-invert", &CResultsPane::invertSelection},
        {Command::FindItem, "Find Item", {QKeySequence(Qt::CTRL | Qt::Key_F)}, "edit-find", &CResultsPane::openFindDialog},
        {Command::ChooseColumns, "Choose Columns...", {}, "view-list-details", &CResultsPane::chooseColumns},
    };
    for (const CommandEntry& entry : entries) {
        // Every action is parented to the pane, so it lives as long as the pane does.
        auto* action = new QAction(QIcon::fromTheme(QString::fromLatin1(entry.icon)), QString::fromLatin1(entry.text), this);
        action->setShortcuts(entry.keys);
        // Only Delete is attached to the list; every other action is attached to the pane and
        // fires anywhere in the window.
        if (entry.command == Command::Delete) {
            // The key belongs to the list; elsewhere (a text box of the form) it edits text.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            list_->addAction(action);
        } else {
            action->setShortcutContext(Qt::WindowShortcut);
            addAction(action);
        }
        if (entry.slot)
            connect(action, &QAction::triggered, this, entry.slot);
        // actions_ is filled for every Command in the table, which updateActions and the lines
        // below rely on when they index it directly.
        actions_[entry.command] = action;
    }
    // Copy To and Move To share chooseFolder; the flag picks moving.
    connect(actions_[Command::CopyTo], &QAction::triggered, this, [this] { chooseFolder(false); });
    connect(actions_[Command::MoveTo], &QAction::triggered, this, [this] { chooseFolder(true); });
}

// Returns nullptr for a command that has no action, unlike the direct indexing used inside this
// file.
QAction* CResultsPane::action(ResultsPane::Command command) const
{
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

// Lets other parts of the window keep these shortcut keys: an action attached to the pane then
// fires only when the pane itself has the focus.
void CResultsPane::yieldShortcuts(const QList<ResultsPane::Command>& commands)
{
    for (Command c : commands) {
        if (QAction* a = action(c))
            a->setShortcutContext(Qt::WidgetShortcut);  // the pane itself never takes the focus
    }
}

// File commands need at least one selected row; Find Item needs at least one row of any kind.
void CResultsPane::updateActions()
{
    const bool selected = selectedCount() > 0;
    for (Command c : {Command::Open, Command::OpenWith, Command::OpenContainingFolder, Command::Copy, Command::CopyPath,
                      Command::CopyTo, Command::MoveTo, Command::Delete})
        actions_[c]->setEnabled(selected);
    actions_[Command::FindItem]->setEnabled(resultCount() > 0);
}

// Fixed layout: the picture at the top left, the message area to its right 12 pixels down, and the
// list filling everything below the picture. For an 800 by 600 pane the message area is 668 by 87
// (800 minus 132) and the list is 800 by 475.
void CResultsPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    picture_->setGeometry(0, 0, kPictureWidth, kPictureHeight);
    // Ten pixels are kept free at the right of the message area; std::max keeps widths and heights
    // from going negative in a very small pane.
    message_->setGeometry(kPictureWidth, 12, std::max(0, cx - 132), 87);
    list_->setGeometry(0, kPictureHeight, cx, std::max(0, cy - kPictureHeight));
}

// ---- rows -------------------------------------------------------------------------------

void CResultsPane::addResults(const std::vector<const ResultRecord*>& batch)
{
    // Rows of a large batch go in over several turns; rowsInserted tells of each part.
    model_->append(batch);
}

// No splitting over turns: the whole batch goes in with one insertion, so the caller must keep its
// batches small.
void CResultsPane::addWholeResults(const std::vector<const ResultRecord*>& batch)
{
    model_->appendWhole(batch);
}

// searchEnded_ is reset, so an empty selection shows the opening prompt again rather than the
// summary of the previous search.
void CResultsPane::clearResults()
{
    model_->clear();
    searchEnded_ = false;
    clearMessage();
    writeMessage(QStringLiteral("\nEnter your search criteria to begin"), false);
    updateActions();
    emit resultCountChanged();
    emit selectionChanged();
}

// The texts are kept so that writeEndText can show them again each time the selection becomes
// empty later on.
void CResultsPane::resultsComplete(const QString& pane1Text, const QString& pane3Text, const QString& coverageText)
{
    searchEnded_ = true;
    pane1Text_ = pane1Text;
    pane3Text_ = pane3Text;
    coverageText_ = coverageText;
    // With a current row the message area keeps that row's summary; the end text appears once the
    // selection is empty.
    if (selectionMark() == -1)
        writeEndText();
}

int CResultsPane::resultCount() const { return model_->rowCount(); }

// Overlapping ranges are counted once: for sorted ranges (0,4) and (3,6) the first adds 5 and sets
// next to 5, the second adds 7 minus 5, which is 2, so the total is 7. Ranges covering different
// columns of the same rows collapse the same way.
int CResultsPane::selectedCount() const
{
    // Called on every selection change: count the ranges' rows without listing them.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : list_->selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    int count = 0;
    int next = 0;
    for (const auto& [top, bottom] : ranges) {
        count += std::max(0, bottom + 1 - std::max(top, next));
        next = std::max(next, bottom + 1);
    }
    return count;
}

// Same merge as selectedCount, but it lists the rows: the result is ascending and free of
// duplicates.
std::vector<int> CResultsPane::selectedRows() const
{
    // Ranges, not one index per cell: with a million rows selected this stays one range.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : list_->selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    std::vector<int> rows;
    int next = 0;
    for (const auto& [top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom; ++row)
            rows.push_back(row);
        next = std::max(next, bottom + 1);
    }
    return rows;
}

// Uses the current index, which can exist while nothing is selected; -1 when there is none.
int CResultsPane::selectionMark() const
{
    const QModelIndex current = list_->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// A click on an empty list changes nothing in the model, and the summary and actions are then left
// as they are.
void CResultsPane::sortByColumn(int columnId)
{
    // No painting while the rows move; the list shows its first row afterwards.
    list_->setUpdatesEnabled(false);
    const bool sorted = model_->sortByColumn(columnId);
    if (sorted)
        list_->scrollToTop();
    list_->setUpdatesEnabled(true);
    if (sorted) {
        showSelectionSummary();
        updateActions();
        emit selectionChanged();
    }
    // Also after a click on an empty list: the header must not keep an arrow of its own.
    list_->setSortArrow(model_->sortColumn(), model_->descending());
}

// ---- message area -----------------------------------------------------------------------

void CResultsPane::clearMessage() { message_->clear(); }

// Appends at the end of the document without clearing it; callers clear first when they want a
// fresh message. The colour is set explicitly so the text stays black.
void CResultsPane::writeMessage(const QString& text, bool bold)
{
    QTextCursor cursor(message_->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setForeground(Qt::black);
    cursor.insertText(text, format);
}

// Always clears first, so calling it repeatedly never piles up copies of the end text.
void CResultsPane::writeEndText()
{
    clearMessage();
    writeMessage(QStringLiteral("Search complete.\n") + pane1Text_ + u'\n' + pane3Text_ + u'\n', false);
    if (!coverageText_.isEmpty())
        writeMessage(coverageText_ + u'\n', false);
}

// Three cases: nothing selected shows the end text or the prompt, one row shows its name in bold
// followed by the Location through Changed columns, and several rows show a count and a total
// size.
void CResultsPane::showSelectionSummary()
{
    const std::vector<int> rows = selectedRows();
    if (rows.empty()) {
        if (searchEnded_) {
            writeEndText();
        } else {
            clearMessage();
            writeMessage(QStringLiteral("\nEnter your search criteria to begin"), false);
        }
        return;
    }
    clearMessage();
    if (rows.size() == 1) {
        const int row = rows.front();
        writeMessage(model_->cellText(row, kColumnName) + u'\n', true);
        QString lines;
        // Walks the column ids from kColumnLocation to kColumnChanged, so it relies on those ids
        // being consecutive.
        for (int id = kColumnLocation; id <= kColumnChanged; ++id)
            lines += ResultColumnHeader(id) + QStringLiteral(": ") + model_->cellText(row, id) + u'\n';
        writeMessage(lines, false);
        return;
    }
    // The total of the sizes as the list shows them (in whole KB), in full 64-bit width.
    quint64 total = 0;
    // Sums the whole-KB sizes the list shows: rows of 1, 2 and 4 KB give "3 items selected" and
    // "Total file size: 7 Kbytes".
    for (int row : rows)
        total += model_->row(row).sizeKB;
    writeMessage(QStringLiteral("\n%1 items selected\n\n").arg(qint64(rows.size()))
                     + QStringLiteral("Total file size: %1 Kbytes\n").arg(total),
                 false);
}

// ---- selection and find -----------------------------------------------------------------

void CResultsPane::selectAll()
{
    list_->setFocus();
    list_->selectAll();
}

// The list takes the focus even when it is empty, so the keyboard goes on acting on it.
void CResultsPane::invertSelection()
{
    list_->setFocus();
    if (resultCount() == 0)
        return;
    // One range over every row and column, toggled in a single call, so selected cells become
    // unselected and the others become selected.
    const QItemSelection all(model_->index(0, 0), model_->index(resultCount() - 1, kResultColumnCount - 1));
    list_->selectionModel()->select(all, QItemSelectionModel::Toggle);
}

// At most one find dialog at a time, and none while the list is empty.
void CResultsPane::openFindDialog()
{
    if (find_ || resultCount() == 0)
        return;
    find_ = new CFindDialog(this);
    find_->setAttribute(Qt::WA_DeleteOnClose);
    connect(find_, &CFindDialog::findNext, this, [this](const QString& text, bool wholeWord, bool down) {
        findInResults(text, wholeWord, down);
    });
    find_->show();
}

// Searches from the row after the current one (or before it when going up) and does not wrap
// around. With no current row a downward search starts at row 0, while an upward search tests
// nothing and reports that the search is finished.
bool CResultsPane::findInResults(const QString& text, bool wholeWord, bool down)
{
    const int count = resultCount();
    const int step = down ? 1 : -1;
    for (int row = selectionMark() + step; row >= 0 && row < count; row += step) {
        const QString& name = model_->row(row).nameText;
        // A whole-word match means the entire name equals the text, with only A to Z folded;
        // otherwise any case-sensitive substring of the name matches.
        const bool match = wholeWord ? CompareFolded(name, text) == 0 : name.contains(text, Qt::CaseSensitive);
        if (!match)
            continue;
        list_->setFocus();
        const QModelIndex index = model_->index(row, 0);
        // The match becomes the only selected row and the current one, so the next search starts
        // from it.
        list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list_->scrollTo(index);
        return true;
    }
    inform(QStringLiteral("Find"), QStringLiteral("Finished search."));
    return false;
}

// ---- commands on files ------------------------------------------------------------------

std::vector<FoundFile> CResultsPane::selectedFiles() const
{
    // Archive members also get their member path, index, CRC and size; for plain files size is
    // left at its default.
    std::vector<FoundFile> files;
    for (int row : selectedRows()) {
        const ResultRow& r = model_->row(row);
        FoundFile file;
        file.name = r.nameText;
        file.location = r.locationText;
        file.inArchive = r.inArchive != 0;
        if (const RowTexts::Member* member = model_->texts().member(r)) {
            file.memberPath = member->path;
            file.memberIndex = member->index;
            file.memberCrc = member->crc;
            file.size = member->size;
        }
        files.push_back(std::move(file));
    }
    return files;
}

// Copy to the clipboard and Delete use only plain files; archive members are dropped.
std::vector<FoundFile> CResultsPane::selectedPlainFiles() const
{
    std::vector<FoundFile> files = selectedFiles();
    std::erase_if(files, [](const FoundFile& f) { return f.inArchive; });
    return files;
}

QMimeData* CResultsPane::dragData() const
{
    return MakeFilesMimeData(selectedFiles(), true);
}

// local_ must be set before any file command runs, because fileSystems dereferences it.
void CResultsPane::setFileSystems(FileSystem& local, FileSystem* network)
{
    local_ = &local;
    network_ = network;
}

PathFileSystems CResultsPane::fileSystems() const { return PathFileSystems(*local_, network_); }

// Non-modal: the box is opened, not executed, and deletes itself when closed, so the caller
// continues at once.
void CResultsPane::inform(const QString& title, const QString& text, const QStringList& details, bool warning)
{
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!details.isEmpty())
        box->setDetailedText(details.join(u'\n'));
    box->open();
}

// Runs work on a new thread with a progress dialog. work reads the cancel flag and reports
// progress, and finish then runs on the user-interface thread with the report, after the job has
// been removed.
void CResultsPane::runFilesJob(const QString& title,
                               std::function<FilesReport(const std::atomic<bool>&, const FilesProgress&)> work,
                               std::function<void(const FilesReport&)> finish)
{
    auto job = std::make_unique<Job>();
    Job* j = job.get();
    // A range of 0 to 0 shows a busy indicator until the first progress report sets a maximum; the
    // dialog appears only if the work lasts longer than half a second.
    j->progress = new QProgressDialog(title, QStringLiteral("Cancel"), 0, 0, this);
    j->progress->setWindowTitle(title);
    // Without auto close and auto reset the dialog stays until the finishing step deletes it, even
    // when the value reaches the maximum.
    j->progress->setAutoClose(false);
    j->progress->setAutoReset(false);
    j->progress->setMinimumDuration(500);
    connect(j->progress, &QProgressDialog::canceled, this, [j] { j->cancel = true; });
    j->thread.reset(QThread::create([this, j, work = std::move(work), finish = std::move(finish)] {
        // Progress is posted to the user-interface thread; the check on j->progress skips reports
        // that arrive after the dialog is gone.
        const FilesProgress progress = [this, j](int handled, int total) {
            QMetaObject::invokeMethod(this, [j, handled, total] {
                if (j->progress) {
                    j->progress->setMaximum(total);
                    j->progress->setValue(handled);
                }
            }, Qt::QueuedConnection);
        };
        FilesReport report = work(j->cancel, progress);
        // The report is copied into the queued call. The wait is short, since the thread ends
        // right after posting, and it must come before the erase, which destroys the QThread.
        // finish was captured by copy, so it survives the erase of the job it came from.
        QMetaObject::invokeMethod(this, [this, j, report, finish] {
            j->thread->wait();
            delete j->progress;
            std::erase_if(jobs_, [j](const std::unique_ptr<Job>& p) { return p.get() == j; });
            finish(report);
            emit filesCommandFinished();
        }, Qt::QueuedConnection);
    }));
    // The job is stored before the thread starts, so the destructor can always find and cancel it.
    jobs_.push_back(std::move(job));
    j->thread->start();
}

void CResultsPane::openSelected()
{
    for (const FoundFile& file : selectedFiles())
        openFile(file, false);
}

void CResultsPane::openWithSelected()
{
    for (const FoundFile& file : selectedFiles())
        openFile(file, true);
}

// shownPath is the name used in the error message, which can differ from path when path is a
// temporary copy.
void CResultsPane::openLocal(const QString& path, bool chooser, const QString& shownPath)
{
    const QUrl url = QUrl::fromLocalFile(path);
    auto plain = [this, url, shownPath] {
        if (!openUrl_(url))
            inform(QStringLiteral("Open"), QStringLiteral("No program could open \"%1\".").arg(shownPath), {}, true);
    };
    // When the chooser reports failure, the file is opened with its default program instead.
    if (chooser)
        OpenWithChooser(this, url, [plain](bool ok) { if (!ok) plain(); });
    else
        plain();
}

// Three routes: a plain local file opens directly, a share file with the chooser goes to the
// chooser by its desktop URL, and anything else (an archive member, or a share file without the
// chooser) is prepared on a background thread.
void CResultsPane::openFile(const FoundFile& file, bool chooser)
{
    const QString path = file.path();
    if (!file.inArchive && !PathFileSystems::IsUncPath(path)) {
        openLocal(path, chooser, path);
        return;
    }
    if (!file.inArchive && chooser) {
        const QUrl url = DesktopUrlOf(path);
        OpenWithChooser(this, url, [this, file](bool ok) { if (!ok) openFile(file, false); });
        return;
    }
    // A share file the desktop opens by its smb:// URL; otherwise (and for an archive member)
    // a local copy made off this thread.
    auto url = std::make_shared<QUrl>();
    auto local = std::make_shared<QString>();
    const PathFileSystems fs = fileSystems();
    const QString temp = tempFolder_;
    // Copies are captured, so the worker never reads members that the user-interface thread may
    // change, smbHandler_ in particular.
    const std::function<bool()> smbHandler = smbHandler_;
    runFilesJob(QStringLiteral("Opening %1").arg(file.name),
                [file, url, local, fs, temp, smbHandler](const std::atomic<bool>&, const FilesProgress&) {
                    FilesReport report;
                    // Archive members are never opened by URL; they always become a local copy in
                    // the temporary folder.
                    if (!file.inArchive && smbHandler && smbHandler()) {
                        *url = DesktopUrlOf(file.path());
                        if (url->isValid())
                            return report;
                    }
                    QString error;
                    *local = LocalCopyForOpen(file, fs, temp, &error);
                    if (local->isEmpty())
                        report.failures.append(error);
                    return report;
                },
                [this, file, url, local, chooser](const FilesReport& report) {
                    // The name shown in messages uses a backslash separator, whatever the
                    // platform.
                    const QString shown = file.location + u'\\' + file.name;
                    if (!report.failures.isEmpty()) {
                        inform(QStringLiteral("Open"), QStringLiteral("\"%1\" could not be opened.").arg(shown),
                               report.failures, true);
                    } else if (url->isValid()) {
                        if (!openUrl_(*url)) {
                            // The desktop claimed smb:// but did not start: try a local copy.
                            FoundFile again = file;
                            smbHandler_ = [] { return false; };
                            openFile(again, chooser);
                        }
                    } else if (!local->isEmpty()) {
                        openLocal(*local, chooser, shown);
                    }
                });
}

// Each item is passed once, and each parent folder is remembered once, for the fallback.
void CResultsPane::openContainingFolder()
{
    // One call per selection; a file manager shows each item in its own folder, so files of
    // several folders are never mixed up by name.
    QList<QUrl> items;
    QList<QUrl> folders;
    for (const FoundFile& file : selectedFiles()) {
        // An archive member is shown by its archive file, which is its location.
        const QString shown = file.inArchive ? file.location : file.path();
        const QUrl item = DesktopUrlOf(shown);
        if (!item.isValid() || items.contains(item))
            continue;
        items.append(item);
        const QUrl folder = DesktopUrlOf(PathFileSystems::ParentOf(shown));
        if (folder.isValid() && !folders.contains(folder))
            folders.append(folder);
    }
    if (items.isEmpty())
        return;
    // If the file manager cannot show the items, each folder is opened on its own, and the folders
    // that could not be opened are listed in one warning.
    ShowItemsInFileManager(this, items, [this, folders](bool ok) {
        if (ok)
            return;
        QStringList failed;
        for (const QUrl& folder : folders) {
            if (!openUrl_(folder))
                failed.append(folder.toDisplayString());
        }
        if (!failed.isEmpty())
            inform(QStringLiteral("Open Containing Folder"), QStringLiteral("No program could show the folder."),
                   failed, true);
    });
}

// Only plain files are copied, and the clipboard is changed only when data comes back.
void CResultsPane::copySelected()
{
    if (QMimeData* data = MakeFilesMimeData(selectedPlainFiles(), false))
        QGuiApplication::clipboard()->setMimeData(data);
}

void CResultsPane::copyPathSelected()
{
    QStringList paths;
    for (const FoundFile& file : selectedFiles())
        paths.append(file.inArchive ? file.location + u'\\' + file.name : file.path());
    if (!paths.isEmpty())
        QGuiApplication::clipboard()->setText(paths.join(u'\n'));
}

// Archive members are never deleted; with only members selected nothing happens.
void CResultsPane::deleteSelected()
{
    const std::vector<FoundFile> files = selectedPlainFiles();
    if (files.empty())
        return;
    // A file counts as on a share when its location is a UNC path.
    const auto onShare = std::count_if(files.begin(), files.end(),
                                       [](const FoundFile& f) { return PathFileSystems::IsUncPath(f.location); });
    QString text;
    if (files.size() == 1) {
        text = onShare ? QStringLiteral("Delete \"%1\" for good?\n\nIt lies on a network share, which has no trash: "
                                        "it cannot be restored.")
                       : QStringLiteral("Move \"%1\" to the trash?");
        text = text.arg(files.front().path());
    } else if (onShare == 0) {
        text = QStringLiteral("Move these %1 files to the trash?").arg(files.size());
    } else {
        text = QStringLiteral("Delete these %1 files?\n\n%2 of them lie on network shares, which have no trash: they "
                              "are deleted for good and cannot be restored.")
                   .arg(files.size())
                   .arg(onShare);
        if (size_t(onShare) < files.size())
            text += QStringLiteral(" The others go to the trash.");
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete"), text, QMessageBox::Yes | QMessageBox::No, this);
    // No is the default, so pressing Enter does not delete.
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    // The list of files was captured when the box opened, so changing the selection while it is
    // shown does not change what gets deleted.
    connect(box, &QMessageBox::finished, this, [this, box, files](int) {
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        const PathFileSystems fs = fileSystems();
        runFilesJob(QStringLiteral("Deleting files..."),
                    [files, fs](const std::atomic<bool>& cancel, const FilesProgress& progress) {
                        return DeleteFiles(files, fs, cancel, progress);
                    },
                    [this](const FilesReport& report) {
                        if (!report.failures.isEmpty())
                            inform(QStringLiteral("Delete"),
                                   QStringLiteral("%1 files could not be deleted.").arg(report.failures.size()),
                                   report.failures, true);
                    });
    });
    box->open();
}

// The dialog is non-modal; copying starts only when a folder is chosen.
void CResultsPane::chooseFolder(bool move)
{
    if (selectedCount() == 0)
        return;
    auto* dialog = new QFileDialog(this, QStringLiteral("Please, choose the folder"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this, move](const QString& folder) {
        if (!folder.isEmpty())
            copyOrMoveSelected(folder, move);
    });
    dialog->open();
}

// The selection is read when the folder is chosen, not when the dialog opened. Archive members are
// included, and the temporary folder is passed along for them.
void CResultsPane::copyOrMoveSelected(const QString& folder, bool move)
{
    const std::vector<FoundFile> files = selectedFiles();
    if (files.empty())
        return;
    const PathFileSystems fs = fileSystems();
    const QString temp = tempFolder_;
    runFilesJob(move ? QStringLiteral("Moving files...") : QStringLiteral("Copying files..."),
                [files, folder, move, fs, temp](const std::atomic<bool>& cancel, const FilesProgress& progress) {
                    return CopyOrMoveFiles(files, folder, move, fs, temp, cancel, progress);
                },
                [this, move](const FilesReport& report) {
                    if (!report.failures.isEmpty())
                        inform(move ? QStringLiteral("Move To") : QStringLiteral("Copy To"),
                               QStringLiteral("%1 files could not be %2.")
                                   .arg(report.failures.size())
                                   .arg(move ? QStringLiteral("moved") : QStringLiteral("copied")),
                               report.failures, true);
                });
}

// A right click with nothing selected shows no menu; an earlier menu that is still open is closed
// first.
void CResultsPane::showContextMenu(const QPoint& position)
{
    if (selectedCount() == 0)
        return;
    if (menu_)
        menu_->close();
    menu_ = new QMenu(this);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    menu_->setAccessibleName(QStringLiteral("Found file commands"));
    menu_->addAction(action(Command::Open));
    menu_->setDefaultAction(action(Command::Open));
    menu_->addAction(action(Command::OpenWith));
    menu_->addAction(action(Command::OpenContainingFolder));
    menu_->addSeparator();
    menu_->addAction(action(Command::Copy));
    menu_->addAction(action(Command::CopyTo));
    menu_->addAction(action(Command::MoveTo));
    menu_->addSeparator();
    menu_->addAction(action(Command::Delete));
    menu_->addSeparator();
    menu_->addAction(action(Command::CopyPath));
    // Copy and Delete act on plain files only; with only archive members selected they would
    // do nothing.
    const bool plain = !selectedPlainFiles().empty();
    // These two states are set for this menu only; updateActions puts back the selection-based
    // states once the menu hides.
    action(Command::Copy)->setEnabled(plain);
    action(Command::Delete)->setEnabled(plain);
    // Queued, so the states are put back on a later turn of the event loop, after the menu has
    // closed.
    connect(menu_, &QMenu::aboutToHide, this, [this] { QMetaObject::invokeMethod(this, [this] { updateActions(); }, Qt::QueuedConnection); });
    menu_->popup(list_->viewport()->mapToGlobal(position));
}

void CResultsPane::chooseColumns()
{
    // Without a settings object there are no column settings to edit.
    if (!context_.settings)
        return;
    auto* dialog = new CColumnSettingsDlg(*context_.settings, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Both the visible columns and their settings come from columns_, which the dialog edits
    // through the shared settings object.
    connect(dialog, &QDialog::accepted, this, [this] { list_->applyColumnSettings(*columns_, columns_); });
    dialog->open();
}

}  // namespace fendrake
