// SPDX-License-Identifier: MIT
#include "ui/shell/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimerEvent>
#include <QToolButton>
#include <algorithm>
#include <ctime>

#include "engine/run/SearchEngine.h"
#include "filetypes/FileTypeCatalogue.h"
#include "network/NetLog.h"
#include "options/SearchOptions.h"
#include "settings/IniSettingsStore.h"
#include "settings/ProgramSettings.h"
#include "ui/options/SearchPane.h"
#include "ui/shell/DesktopAfterSearch.h"
#include "ui/shell/GuiMessageSink.h"
#include "ui/shell/LogsForm.h"
#include "ui/shell/NotSearchedDlg.h"
#include "ui/results/ResultsPane.h"
#include "ui/shell/ShellIcons.h"
#include "ui/update/UpdateCheckUi.h"

namespace fendrake {

namespace {

constexpr int kStatusTimerMs = 1000;
constexpr int kSearchPaneWidth = 220;

QString FoundText(quint64 count) { return QStringLiteral("Found %1 items").arg(count); }
QString SearchTimeText(const SearchEngine& engine) { return QStringLiteral("Search time: ") + engine.ElapsedText(); }

}  // namespace

CMainFrame::CMainFrame(MainFrameSetup setup, QWidget* parent) : QMainWindow(parent), useTray_(setup.useTray) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("Fendrake"));
    setWindowIcon(ProgramIcon());
    createContext(setup);
    createPanes();
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();

    // 1024 x 768, centred on the screen; start-up maximises it afterwards.
    resize(1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), QSize(1024, 768));
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (setup.runUpdateCheck && settings_->performance.CheckForUpdates) fendrake::CheckForUpdates(this, context_, true);
    createTray();
    statusTimer_.start(kStatusTimerMs, this);

    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kBatchIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flushBatch(batchSize_); });
    updateCommandStates();
}

CMainFrame::~CMainFrame() {
    statusTimer_.stop();
    setNetLogHandler(nullptr);
    // The search pane saves its criteria and lets go of its run while the context still exists.
    delete searchPane_;
    searchPane_ = nullptr;
    // The engines end their runs and threads before the sink they post to goes away; what is
    // still queued is freed with the sink.
    interactiveEngine_.reset();
    scheduledEngine_.reset();
    sink_->setReceiver(nullptr);
}

void CMainFrame::createContext(const MainFrameSetup& setup) {
    store_ = setup.settingsFile.isEmpty() ? IniSettingsStore::openUserStore()
                                          : std::make_unique<IniSettingsStore>(setup.settingsFile);
    settings_ = std::make_unique<ProgramSettings>(*store_);
    settings_->loadAll();  // Columns, Performance, Accounts, Scheduling, then the update addresses
    catalogue_ = &FileTypeCatalogue::global();
    if (catalogue_->groups().isEmpty()) catalogue_->build();
    formOptions_ = std::make_unique<SearchOptions>();
    scheduledOptions_ = std::make_unique<SearchOptions>();
    sink_ = std::make_unique<GuiMessageSink>(this);
    interactiveEngine_ = std::make_unique<SearchEngine>(sink_.get(), false, settings_.get(), setup.network);
    // The scheduled search has its own connections: stopping one search must not end the
    // other's calls.
    scheduledEngine_ = std::make_unique<SearchEngine>(sink_.get(), true, settings_.get());
    interactiveEngine_->setAfterSearchWork(MakeDesktopAfterSearchWork(sink_.get()));
    scheduledEngine_->setAfterSearchWork(MakeDesktopAfterSearchWork(sink_.get()));

    context_.settings = settings_.get();
    context_.catalogue = catalogue_;
    context_.interactiveEngine = interactiveEngine_.get();
    context_.scheduledEngine = scheduledEngine_.get();
    context_.formOptions = formOptions_.get();
    context_.scheduledOptions = scheduledOptions_.get();
    context_.configFolder = QFileInfo(store_->filePath()).absolutePath();
    context_.neighbourhood = setup.neighbourhood;
    // Why a provider of the network tree shows nothing goes to the log.
    setNetLogHandler([sink = sink_.get()](const QString& line) {
        sink->postLogEntry(std::make_unique<LogEntry>(kLogLevelInfo, line, kLogImageFailure, kLogColourDefault));
    });
}

void CMainFrame::createPanes() {
    outer_ = new QSplitter(Qt::Horizontal, this);
    outer_->setObjectName(QStringLiteral("outerSplitter"));
    outer_->setChildrenCollapsible(true);
    searchPane_ = new SearchPaneWidget(context_, outer_);
    searchPane_->setMinimumWidth(0);
    inner_ = new QSplitter(Qt::Vertical, outer_);
    inner_->setObjectName(QStringLiteral("innerSplitter"));
    inner_->setFrameShape(QFrame::StyledPanel);
    resultsPane_ = new ResultsPaneWidget(context_, inner_);
    logPane_ = new CLogsForm(context_, inner_);
    resultsPane_->setMinimumHeight(0);
    // The window's own actions answer these keys and hand the commands to the pane.
    resultsPane_->yieldShortcuts({ResultsPane::Command::Copy, ResultsPane::Command::CopyTo, ResultsPane::Command::MoveTo,
                                  ResultsPane::Command::SelectAll, ResultsPane::Command::FindItem});
    inner_->setSizes({450, 250});
    outer_->setStretchFactor(0, 0);
    outer_->setStretchFactor(1, 1);
    outer_->setSizes({kSearchPaneWidth, 1024 - kSearchPaneWidth});
    inner_->installEventFilter(this);
    setCentralWidget(outer_);

    connect(searchPane_, &CSearchPane::scheduledSearchChanged, this, &CMainFrame::updateCommandStates);
    connect(searchPane_, &CSearchPane::searchStatus, this, [this] { showSearchStatus(*interactiveEngine_); });
    connect(resultsPane_, &ResultsPaneWidget::selectionChanged, this, &CMainFrame::updateCommandStates);
    connect(resultsPane_, &ResultsPaneWidget::resultCountChanged, this, &CMainFrame::updateCommandStates);
}

void CMainFrame::createStatusBar() {
    static const char* const kSizingTexts[4] = {nullptr, "Found 00000000 item(s)", "Enable small icons for items",
                                                "Enable large icons for items"};
    for (int pane = 0; pane < 4; ++pane) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("statusPane%1").arg(pane));
        statusPanes_[pane] = label;
        if (pane == 0) {
            label->setText(QStringLiteral("Ready"));
            label->setAccessibleName(tr("Status"));
            statusBar()->addWidget(label, 1);
        } else {
            label->setAccessibleName(pane == 1 ? tr("Found items") : pane == 3 ? tr("Search time") : tr("Status"));
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QLatin1StringView(kSizingTexts[pane])) + 8);
            label->setFrameShape(QFrame::StyledPanel);
            statusBar()->addPermanentWidget(label);
        }
        if (pane == 0) {
            // Before the found count: the run's gaps sit beside what it found.
            notSearchedButton_ = new QToolButton(this);
            notSearchedButton_->setObjectName(QStringLiteral("notSearchedButton"));
            // A raised button, so that the count reads as something to click.
            notSearchedButton_->setAutoRaise(false);
            notSearchedButton_->setAccessibleName(tr("Not searched"));
            notSearchedButton_->setToolTip(tr("Show what the last search could not search (View > Not Searched...)"));
            notSearchedButton_->setVisible(false);
            connect(notSearchedButton_, &QToolButton::clicked, action(NotSearched), &QAction::trigger);
            statusBar()->addPermanentWidget(notSearchedButton_);
        }
    }
}

void CMainFrame::updateCoverageIndicator() {
    quint64 leftOut = 0;
    if (interactiveEngine_->ended() && !coverageDropped_) {
        for (quint64 n : interactiveEngine_->coverage().totals().notSearched) leftOut += n;
    }
    action(NotSearched)->setEnabled(leftOut != 0);
    notSearchedButton_->setText(QStringLiteral("Not searched: %1").arg(GroupedNumber(leftOut)));
    notSearchedButton_->setVisible(leftOut != 0);
}

void CMainFrame::onNotSearched() {
    if (!interactiveEngine_->ended() || coverageDropped_) return;
    CNotSearchedDlg dialog(interactiveEngine_->coverage(), !isInteractiveSearchRunning(), this);
    if (dialog.exec() == QDialog::Accepted && dialog.searchAgainChosen()) searchAgain(dialog.againList());
}

bool CMainFrame::searchAgain(const SearchAgainList& items) {
    if (isInteractiveSearchRunning()) return false;
    // The list and its end text stay: the new records are added below the ones shown.
    dropQueuedMessages();
    if (!interactiveEngine_->SearchAgain(items)) return false;
    showSearchStatus(*interactiveEngine_);
    updateCommandStates();
    return true;
}

QString CMainFrame::statusPaneText(int pane) const {
    return pane >= 0 && pane < 4 ? statusPanes_[pane]->text() : QString();
}

bool CMainFrame::isInteractiveSearchRunning() const { return interactiveEngine_->IsSearching(); }

void CMainFrame::createTray() {
    trayMenu_ = new QMenu(QStringLiteral("Tray Popup"), this);
    trayMenu_->addAction(action(TrayShow));
    trayMenu_->addAction(action(TrayExit));
    connect(trayMenu_, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
    if (!useTray_) return;
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setToolTip(QStringLiteral("Fendrake"));
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) showFromTray();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

bool CMainFrame::canHideToTray() const { return tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

void CMainFrame::showFromTray() {
    showMaximized();
    raise();
    activateWindow();
    updateCommandStates();
}

void CMainFrame::updateCommandStates() {
    const bool running = isInteractiveSearchRunning();
    const int results = resultsPane_->resultCount();
    const bool selected = resultsPane_->selectedCount() > 0;
    action(NewSearch)->setEnabled(!running);
    action(StopScheduledSearch)->setEnabled(scheduledEngine_->IsSearching());
    action(FindItem)->setEnabled(results > 0);
    for (int id : {int(Copy), int(CopyTo), int(MoveTo)}) action(id)->setEnabled(selected);
    action(TrayShow)->setChecked(isVisible());
    updateCoverageIndicator();
    const QString title = running ? QStringLiteral("Fendrake - Searching...") : QStringLiteral("Fendrake");
    if (windowTitle() != title) setWindowTitle(title);
}

// ---------------------------------------------------------------------------------------------
// The road from the engines

bool CMainFrame::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : kFloodFrameMs;
        if (flooding_ && since < kFloodFrameMs) {
            // Painted again once the frame time is over; what changed meanwhile is painted then.
            if (!paintDeferred_) {
                paintDeferred_ = true;
                QTimer::singleShot(int(kFloodFrameMs - since), this, [this] {
                    paintDeferred_ = false;
                    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
                });
            }
            return true;
        }
        lastPaint_.start();
        return QMainWindow::event(event);
    }
    if (event->type() == TakeNowEventType()) {
        // Posters are waiting for room: the next turn takes, not the next tick.
        flushTimer_.start(0);
        return true;
    }
    switch (int(event->type())) {
    case kResultFoundEvent:
    case kSearchingInEvent:
    case kLogEntryEvent:
        scheduleFlush();
        return true;
    case kSearchStatusEvent:
        for (const SearchEngine* engine : sink_->takeStatus()) showSearchStatus(*engine);
        updateCommandStates();
        return true;
    case kStopSearchEvent:
        if (sink_->takeStopCommands() > 0) onStopSearch();
        return true;
    default:
        return QMainWindow::event(event);
    }
}

void CMainFrame::scheduleFlush() {
    if (!flushTimer_.isActive()) flushTimer_.start(kBatchIntervalMs);
}

void CMainFrame::showSearchStatus(const SearchEngine& engine) {
    statusPanes_[1]->setText(FoundText(engine.Found()));
    statusPanes_[3]->setText(SearchTimeText(engine));
}

namespace {

// The processor time of the calling thread: a batch is sized by the work it took, which a
// busy machine does not inflate the way it does the time on the clock.
qint64 ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

bool CMainFrame::backlogEmpty() const { return !sink_->hasFound() && !sink_->hasLog(); }

void CMainFrame::flushBatch(qsizetype limit) {
    const qint64 startNs = ThreadCpuNs();
    for (const SearchEngine* engine : sink_->takeStatus()) showSearchStatus(*engine);
    // The window's own turns never wait for a poster; flushAll takes everything.
    const bool wait = limit < 0;
    std::vector<FoundMessage> found = sink_->takeFound(limit, wait);
    const qsizetype foundCount = qsizetype(found.size());
    if (!found.empty()) {
        std::vector<const ResultRecord*> records;
        records.reserve(found.size());
        for (const FoundMessage& message : found) records.push_back(message.record);
        found.clear();
        resultsPane_->addWholeResults(records);
    }
    std::vector<LogMessage> lines = sink_->takeLog(limit, wait);
    const qsizetype lineCount = qsizetype(lines.size());
    if (!lines.empty()) logPane_->addMessages(std::move(lines));

    const bool moreFound = sink_->hasFound();
    if (resultsCompletePending_ && !moreFound) {
        resultsCompletePending_ = false;
        // The ledger is complete once the run has ended (its after-search work may go on).
        const bool ended = interactiveEngine_->ended();
        resultsPane_->resultsComplete(
            statusPanes_[1]->text(), statusPanes_[3]->text(),
            ended ? CoverageSummaryLine(interactiveEngine_->coverage().totals(), interactiveEngine_->searchingAgain())
                  : QString());
    }
    // A batch should take a small part of the frame time: the next size is this one scaled by
    // the budget over the time it took (at most doubled), learnt from full batches and from
    // batches over the budget, so a slow pane gets smaller batches and a fast one fewer of them.
    const qint64 ns = ThreadCpuNs() - startNs;
    constexpr qint64 kBudgetNs = qint64(kTurnBudgetMs) * 1000000;
    if (limit > 0 && ns > 0 && (foundCount == limit || lineCount == limit || ns > kBudgetNs)) {
        const double scale = std::min(2.0, double(kBudgetNs) / double(ns));
        batchSize_ = std::clamp(qsizetype(double(limit) * scale), kBatchMin, kBatchMax);
    }
    // A backlog is worked off at once, one bounded batch per turn of the event loop, so that
    // input and painting get their turns in between.
    // While messages come faster than a tick gathers, the next batch is taken after a short
    // pause rather than a tick: the posters keep filling the queues meanwhile, and waiting a
    // whole tick would leave the window idle while they wait for room.
    const bool backlog = !backlogEmpty();
    flooding_ = backlog || foundCount + lineCount >= kFloodBatch;
    if (backlog)
        flushTimer_.start(0);
    else if (flooding_)
        flushTimer_.start(kFloodPauseMs);
    updateCommandStates();
}

void CMainFrame::flushAll() {
    flushTimer_.stop();
    flushBatch(-1);
    flushTimer_.stop();
}

void CMainFrame::dropQueuedMessages() {
    // The queued records belong to the run that Start is about to clear; nothing may read them.
    sink_->dropQueued();
    resultsCompletePending_ = false;
}

// ---------------------------------------------------------------------------------------------
// Window events

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inner_ && event->type() == QEvent::Resize && !isMinimized()) splitResultsAndLog();
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::splitResultsAndLog() {
    // The results take three quarters of the height and the log the rest, at every resize.
    const int height = inner_->contentsRect().height();
    const int results = height * 75 / 100;
    inner_->setSizes({results, std::max(0, height - results - inner_->handleWidth())});
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // Hidden to the tray only where a tray shows the way back; elsewhere it minimises normally.
    if (isMinimized() && canHideToTray()) QTimer::singleShot(0, this, [this] {
            hide();
            updateCommandStates();
        });
}

void CMainFrame::timerEvent(QTimerEvent* event) {
    if (event->timerId() != statusTimer_.timerId()) {
        QMainWindow::timerEvent(event);
        return;
    }
    if (isInteractiveSearchRunning()) showSearchStatus(*interactiveEngine_);
    updateCommandStates();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Closing is not refused during a search (only the tray's Exit is): the run is stopped
    // when the engines go with the window.
    searchPane_->saveDefaultOptions();
    if (tray_) tray_->hide();
    statusTimer_.stop();
    event->accept();
}

}  // namespace fendrake
