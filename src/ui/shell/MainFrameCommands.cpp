// SPDX-License-Identifier: MIT
// The main window's commands: one QAction each, shared by the menus, the toolbar and the tray.
#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>
#include <QUrl>

#include "engine/run/SearchEngine.h"
#include "ui/options/OptionsSheet.h"
#include "ui/options/SearchPane.h"
#include "ui/shell/LogsForm.h"
#include "ui/shell/MainFrame.h"
#include "ui/shell/NetworkDrive.h"
#include "ui/results/ResultsPane.h"
#include "ui/shell/QuickStart.h"
#include "ui/shell/ShellIcons.h"
#include "ui/update/UpdateCheckUi.h"

namespace fendrake {

namespace {

// The same address is used twice: in the mailto link built by SupportMailUrl and in the fallback
// message onEmailSupport shows when no mail program starts.
const char* const kSupportAddress = "support@fendrake.example";
// This version string appears in the mail subject and in the About box.
const char* const kProgramVersion = "2.0.1";

}  // namespace

// The list is a function-local static, so it is built on the first call and shared after that. It
// holds 15 commands and 5 zeros, and createToolBar turns each zero into a separator. No command id
// is 0, so a zero can never be mistaken for a command.
const QList<int>& CMainFrame::ToolbarLayout() {
    static const QList<int> layout = {NewSearch, StartSearch, StopSearch, StopScheduledSearch, 0,
                                      SaveSearchOptions, LoadSearchOptions, 0,
                                      SaveSearchResults, FindItemButton, 0,
                                      CopyTo, MoveTo, 0,
                                      MapNetworkDrive, DisconnectNetworkDrive, Options, Scheduling, 0,
                                      QuickStart};
    return layout;
}

// With the two constants above, this yields "mailto:" followed by the address, then
// "?subject=Fendrake " and the version. QUrl turns this into the link that onEmailSupport hands to
// the desktop.
QString CMainFrame::SupportMailUrl() {
    return QStringLiteral("mailto:%1?subject=%2 %3")
        .arg(QLatin1StringView(kSupportAddress), QStringLiteral("Fendrake"), QLatin1StringView(kProgramVersion));
}

// The window is the parent of each action, so the actions live as long as the window does. The id
// is stored in the action's data, which lets onResultsCommand tell which of its five commands
// fired. The object name, for example "command32774", gives every action its own findable name. If
// an id is added twice, QHash::insert replaces the lookup entry, but the first action remains a
// child of the window.
QAction* CMainFrame::addCommand(int id, const QString& text, const QString& tip, const QString& themeIcon,
                                const QString& bundledIcon, void (CMainFrame::*handler)()) {
    auto* action = new QAction(text, this);
    action->setData(id);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setToolTip(tip);
    action->setStatusTip(tip);
    // An icon is set only when a bundled name is given. Commands with an empty bundled name, such
    // as E-Mail Support, get no icon even though they name a theme icon.
    if (!bundledIcon.isEmpty()) action->setIcon(ThemedIcon(themeIcon, bundledIcon));
    connect(action, &QAction::triggered, this, handler);
    actions_.insert(id, action);
    return action;
}

// This must run before createMenus and createToolBar, because both look up actions by id. action()
// returns null for an id that has not been added yet.
void CMainFrame::createActions() {
    // Text, tooltip (also the status bar's help line), theme icon, bundled icon, handler.
    addCommand(NewSearch, QStringLiteral("&New Search"), tr("New Search"), QStringLiteral("document-new"),
               QStringLiteral("new-search"), &CMainFrame::onNewSearch);
    addCommand(StartSearch, QStringLiteral("Start Search"), tr("Start Search"), QStringLiteral("system-search"),
               QStringLiteral("start-search"), &CMainFrame::onStartSearch);
    addCommand(StopSearch, QStringLiteral("Stop Search"), tr("Stop Search"), QStringLiteral("process-stop"),
               QStringLiteral("stop-search"), &CMainFrame::onStopSearch);
    addCommand(StopScheduledSearch, QStringLiteral("Stop scheduled search"), tr("Stop scheduled search"),
               QStringLiteral("media-playback-stop"), QStringLiteral("stop-scheduled"),
               &CMainFrame::onStopScheduledSearch);
    addCommand(SaveSearchOptions, QStringLiteral("Save search options"), tr("Save search options"),
               QStringLiteral("document-save"), QStringLiteral("save-options"), &CMainFrame::onSaveSearchOptions);
    addCommand(LoadSearchOptions, QStringLiteral("Load search options"), tr("Load search options"),
               QStringLiteral("document-open"), QStringLiteral("load-options"), &CMainFrame::onLoadSearchOptions);
    addCommand(SaveSearchResults, QStringLiteral("Save Search Results"), tr("Save Search Results"),
               QStringLiteral("document-save-as"), QStringLiteral("save-results"), &CMainFrame::onSaveSearchResults)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    addCommand(FindItem, QStringLiteral("Find Item"), tr("Find Item"), QStringLiteral("edit-find"),
               QStringLiteral("find"), &CMainFrame::onFindItem)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // This shares FindItem's icons but has its own id, so the toolbar gets a separate entry with
    // the short text "Find". Its handler simply forwards to onFindItem.
    addCommand(FindItemButton, tr("Find"), tr("Find Item"), QStringLiteral("edit-find"), QStringLiteral("find"),
               &CMainFrame::onFindItemButton);
    addCommand(Close, QStringLiteral("&Close"), tr("Close the window"), QString(), QString(), &CMainFrame::onClose);
    // Copy, CopyTo, MoveTo, SelectAll and InvertSelection all share onResultsCommand, which tells
    // them apart by the id in the action's data.
    addCommand(Copy, QStringLiteral("&Copy"), tr("Copy the selected files to the clipboard"), QString(), QString(),
               &CMainFrame::onResultsCommand)
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    addCommand(CopyTo, QStringLiteral("Copy &To..."), tr("Copy To"), QStringLiteral("edit-copy"),
               QStringLiteral("copy-to"), &CMainFrame::onResultsCommand)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    addCommand(MoveTo, QStringLiteral("&Move To..."), tr("Move To"), QStringLiteral("edit-cut"),
               QStringLiteral("move-to"), &CMainFrame::onResultsCommand)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_M));
    addCommand(SelectAll, QStringLiteral("Select &All"), tr("Select all results"), QString(), QString(),
               &CMainFrame::onResultsCommand)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    addCommand(InvertSelection, QStringLiteral("Invert selection"), tr("Invert the selection"), QString(), QString(),
               &CMainFrame::onResultsCommand);
    addCommand(ChooseColumns, QStringLiteral("Choose Columns..."), tr("Choose the columns of the results"),
               QString(), QString(), &CMainFrame::onChooseColumns);
    // This starts disabled. updateCoverageIndicator enables it from the ledger of a finished run.
    addCommand(NotSearched, QStringLiteral("Not &Searched..."), tr("What the last search could not search, and why"),
               QString(), QString(), &CMainFrame::onNotSearched)
        ->setEnabled(false);
    addCommand(MapNetworkDrive, QStringLiteral("&Map Network Drive..."), tr("Map Network Drive"),
               QStringLiteral("folder-remote"), QStringLiteral("map-drive"), &CMainFrame::onMapNetworkDrive);
    addCommand(DisconnectNetworkDrive, QStringLiteral("&Disconnect Network Drive..."),
               tr("Disconnect Network Drive"), QStringLiteral("network-offline"),
               QStringLiteral("disconnect-drive"), &CMainFrame::onDisconnectNetworkDrive);
    addCommand(Options, QStringLiteral("&Options"), tr("Options"), QStringLiteral("preferences-system"),
               QStringLiteral("options"), &CMainFrame::onOptions)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addCommand(Scheduling, tr("Scheduling"), tr("Scheduling"), QStringLiteral("x-office-calendar"),
               QStringLiteral("scheduling"), &CMainFrame::onScheduling);
    addCommand(CheckForUpdates, QStringLiteral("Check for Updates..."), tr("Check for a newer version"), QString(),
               QString(), &CMainFrame::onCheckForUpdates);
    addCommand(EmailSupport, QStringLiteral("E-Mail Support"), tr("Write to the support"),
               QStringLiteral("mail-message-new"), QString(), &CMainFrame::onEmailSupport);
    addCommand(QuickStart, QStringLiteral("Quick Start..."), tr("Quick Start"), QStringLiteral("help-contents"),
               QStringLiteral("quick-start"), &CMainFrame::onQuickStart);
    addCommand(About, QStringLiteral("&About Fendrake..."), tr("Program name and version"), QString(), QString(),
               &CMainFrame::onAbout);
    // The action is checkable so the tray menu can show a check mark beside Show.
    addCommand(TrayShow, QStringLiteral("Show"), tr("Show or hide the window"), QString(), QString(),
               &CMainFrame::onTrayShow)
        ->setCheckable(true);
    addCommand(TrayExit, QStringLiteral("E&xit"), tr("Exit"), QString(), QString(), &CMainFrame::onTrayExit);
    // The shortcuts work wherever the focus is in the window.
    for (QAction* action : std::as_const(actions_)) action->setShortcutContext(Qt::WindowShortcut);
}

// The menus reuse the QAction objects that the toolbar also holds. A change to a command's enabled
// state therefore shows everywhere that command appears. FindItemButton, Scheduling, TrayShow and
// TrayExit are not placed in any menu here.
void CMainFrame::createMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({action(NewSearch), action(StartSearch), action(StopSearch), action(StopScheduledSearch)});
    file->addSeparator();
    file->addActions({action(SaveSearchOptions), action(LoadSearchOptions)});
    file->addSeparator();
    QMenu* results = file->addMenu(QStringLiteral("Search Results"));
    results->addAction(action(SaveSearchResults));
    file->addSeparator();
    file->addAction(action(Close));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addActions({action(Copy), action(CopyTo), action(MoveTo)});
    edit->addSeparator();
    edit->addActions({action(SelectAll), action(InvertSelection)});
    edit->addSeparator();
    edit->addAction(action(FindItem));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(action(ChooseColumns));
    view->addAction(action(NotSearched));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addActions({action(MapNetworkDrive), action(DisconnectNetworkDrive)});
    tools->addSeparator();
    tools->addActions({action(Options), action(CheckForUpdates)});

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addActions({action(QuickStart), action(EmailSupport)});
    help->addSeparator();
    help->addAction(action(About));
}

// The toolbar is fixed and shows icons only, so a button's text is seen only as its tooltip.
// QMainWindow's saveState needs an object name to record the toolbar.
void CMainFrame::createToolBar() {
    QToolBar* bar = addToolBar(tr("Toolbar"));
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int id : ToolbarLayout()) {
        if (id == 0)
            bar->addSeparator();
        else
            bar->addAction(action(id));
    }
}

// ---------------------------------------------------------------------------------------------
// Handlers

void CMainFrame::onNewSearch() {
    // Starting a new search is refused while a run is going. The queued messages are dropped
    // before the panes are cleared; otherwise records already posted by the last run would be
    // flushed back into the empty list.
    if (isInteractiveSearchRunning()) return;
    statusPanes_[1]->clear();
    statusPanes_[3]->clear();
    searchPane_->resetForm();
    dropQueuedMessages();
    resultsPane_->clearResults();
    logPane_->Clear();
    // This marks that the list was emptied, so the last run's ledger of unsearched items no longer
    // matches what the window shows.
    coverageDropped_ = true;
    updateCommandStates();
}

// Starting a search clears the panes the same way New Search does. The coverage flag is reset
// instead of set, because the new run will leave a ledger of its own. Afterwards
// updateCommandStates switches the enabling over to the running state.
void CMainFrame::onStartSearch() {
    if (isInteractiveSearchRunning()) return;
    dropQueuedMessages();
    resultsPane_->clearResults();
    logPane_->Clear();
    coverageDropped_ = false;
    searchPane_->startSearch();
    updateCommandStates();
}

void CMainFrame::onStopSearch() {
    // Returns at once: the engine ends every network call in flight. The results pane hears of
    // the end once every record posted before it has been handed over.
    interactiveEngine_->Stop(true);
    // The flag lets the results pane's end-of-run notice wait behind records still queued.
    // Scheduling a flush means the backlog is worked off even if no further message arrives.
    resultsCompletePending_ = true;
    scheduleFlush();
    updateCommandStates();
}

// The scheduled engine is stopped only while it is searching. Unlike an interactive stop, no end
// notice is held for the results pane.
void CMainFrame::onStopScheduledSearch() {
    if (scheduledEngine_->IsSearching()) scheduledEngine_->Stop(true);
    updateCommandStates();
}

void CMainFrame::onSaveSearchOptions() { searchPane_->saveSearchOptions(); }

void CMainFrame::onLoadSearchOptions() { searchPane_->loadSearchOptions(); }

// Saving results is refused while a run is going or when the list is empty. The search pane does
// the saving itself.
void CMainFrame::onSaveSearchResults() {
    if (isInteractiveSearchRunning() || resultsPane_->resultCount() == 0) return;
    searchPane_->saveResults();
}

// With no results this does nothing. Otherwise it fires the results pane's own Find action, so the
// Ctrl+F key and the toolbar button lead to the same search in the list.
void CMainFrame::onFindItem() {
    if (resultsPane_->resultCount() == 0) return;
    resultsPane_->action(ResultsPane::Command::FindItem)->trigger();
}

void CMainFrame::onFindItemButton() { onFindItem(); }

void CMainFrame::onClose() { close(); }

// sender() is null when this is called directly rather than from a signal, and then nothing
// happens. As a worked case, Ctrl+A fires the action whose data is 32779, the map turns that into
// ResultsPane's SelectAll, and the pane's action is triggered. An id that is not in the map is
// ignored.
void CMainFrame::onResultsCommand() {
    // The commands on found files are the results pane's own.
    auto* source = qobject_cast<QAction*>(sender());
    if (!source) return;
    static const QHash<int, ResultsPane::Command> commands = {
        {Copy, ResultsPane::Command::Copy},
        {CopyTo, ResultsPane::Command::CopyTo},
        {MoveTo, ResultsPane::Command::MoveTo},
        {SelectAll, ResultsPane::Command::SelectAll},
        {InvertSelection, ResultsPane::Command::InvertSelection},
    };
    const auto command = commands.constFind(source->data().toInt());
    if (command != commands.cend()) resultsPane_->action(*command)->trigger();
}

void CMainFrame::onChooseColumns() { resultsPane_->action(ResultsPane::Command::ChooseColumns)->trigger(); }

void CMainFrame::onMapNetworkDrive() { MapNetworkDriveDialog(this); }

void CMainFrame::onDisconnectNetworkDrive() { DisconnectNetworkDriveDialog(this); }

// Options and Scheduling open the same options sheet on different pages, both over the window's
// settings. exec() blocks until the sheet is closed.
void CMainFrame::onOptions() {
    COptionsSheet sheet(*settings_, COptionsSheet::kGeneral, this);
    sheet.exec();
}

void CMainFrame::onScheduling() {
    COptionsSheet sheet(*settings_, COptionsSheet::kScheduling, this);
    sheet.exec();
}

// The check runs with the window's desktop context.
void CMainFrame::onCheckForUpdates() { fendrake::CheckForUpdates(this, context_, false); }

// openUrl returns false when no program takes the mailto link. The user is then told the address
// to write to instead.
void CMainFrame::onEmailSupport() {
    if (!QDesktopServices::openUrl(QUrl(SupportMailUrl())))
        QMessageBox::information(this, QStringLiteral("Fendrake"),
                                 tr("No mail program could be started. Please write to %1.")
                                     .arg(QLatin1StringView(kSupportAddress)));
}

void CMainFrame::onQuickStart() { OpenQuickStart(this); }

// The About box is modal and shows the program icon at 64 by 64 pixels.
void CMainFrame::onAbout() {
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("About Fendrake"));
    box.setIconPixmap(ProgramIcon().pixmap(64, 64));
    box.setText(QStringLiteral("<b>Fendrake</b><br>Version %1").arg(QLatin1StringView(kProgramVersion)));
    box.setInformativeText(tr("Finds files on the shared folders of the computers of a local network."));
    box.exec();
}

// Show toggles the window's visibility. updateCommandStates runs afterwards so the command states
// can follow the new visibility.
void CMainFrame::onTrayShow() {
    if (isVisible())
        hide();
    else
        showFromTray();
    updateCommandStates();
}

void CMainFrame::onTrayExit() { trayExit(); }

// Exiting from the tray is refused with a message while the interactive search runs. Otherwise the
// result is close()'s return value, which is false when closeEvent ignores the close.
bool CMainFrame::trayExit() {
    if (isInteractiveSearchRunning()) {
        QMessageBox::information(this, QStringLiteral("Fendrake"), QStringLiteral("Searching... Cannot Terminate"));
        return false;
    }
    return close();
}

void CMainFrame::notYetAvailable(const QString& what) {
    QMessageBox::information(this, QStringLiteral("Fendrake"), tr("%1 is not part of this build yet.").arg(what));
}

}  // namespace fendrake
