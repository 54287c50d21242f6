// SPDX-License-Identifier: MIT
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "ui/common/DesktopContext.h"
#include "ui/shell/GuiMessageSink.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QSystemTrayIcon;
class QToolButton;

namespace fendrake {

class CLogsForm;
class FileTypeCatalogue;
class GuiMessageSink;
class IniSettingsStore;
class CResultsPane;
class CSearchPane;
class ProgramSettings;
class SearchEngine;
class SearchNetwork;
struct SearchAgainList;

// The panes of the main window.
using SearchPaneWidget = CSearchPane;
using ResultsPaneWidget = CResultsPane;

// How a main window is made; the defaults are the program's.
class NetBrowser;

struct MainFrameSetup {
    QString settingsFile;                     // empty: the user's settings file
    std::shared_ptr<SearchNetwork> network;   // null: SMB through the helper programs
    bool runUpdateCheck = true;               // the silent check when CheckForUpdates is on
    bool useTray = true;                      // a tray icon where the desktop has a tray
    // The network tree's providers; null: the tree shows "Entire Network" with nothing below
    // (tests must not browse the real network).
    std::shared_ptr<NetBrowser> neighbourhood;
};

// The program's main window: the search pane on the left, the results over the log on the
// right, menus, toolbar, status bar and tray icon. It owns everything the panes share (the
// settings, the file type catalogue, both engines and both criteria records) and is the end of
// the road from the engines' threads: their messages arrive as events and reach the panes in
// batches, a few tens of milliseconds apart, so a flood of results never freezes the window.
// Thread safety: user-interface thread only.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The commands; the value is the command id.
    enum Command : int {
        NewSearch = 32774,
        StartSearch = 32775,
        StopSearch = 32776,
        StopScheduledSearch = 32805,
        SaveSearchOptions = 32785,
        LoadSearchOptions = 32786,
        SaveSearchResults = 32796,
        FindItem = 32795,
        FindItemButton = 32810,
        Close = 57665,
        Copy = 57634,
        CopyTo = 32777,
        MoveTo = 32778,
        SelectAll = 32779,
        InvertSelection = 32780,
        ChooseColumns = 32792,
        MapNetworkDrive = 32771,
        DisconnectNetworkDrive = 32772,
        Options = 32773,
        Scheduling = 32804,
        CheckForUpdates = 32813,
        EmailSupport = 32818,
        QuickStart = 57670,
        About = 57664,
        TrayShow = 32798,
        TrayExit = 32797,
        NotSearched = 32830,
    };
    // The toolbar's buttons in order; 0 is a separator.
    static const QList<int>& ToolbarLayout();
    // Records and log lines handed to a pane in one batch: the first batch of a flood, and the
    // bounds within which the size follows the time the last full batch took, aiming at
    // kTurnBudgetMs of the window's time per turn of its event loop (painting and input get
    // the rest of a frame).
    static constexpr qsizetype kBatchStart = 4096;
    static constexpr qsizetype kBatchMin = 256;
    static constexpr qsizetype kBatchMax = 131072;
    static constexpr int kBatchIntervalMs = 30;
    static constexpr int kTurnBudgetMs = 10;
    // While a backlog is worked off, the window is painted at most once per this time: each
    // turn adds rows, and painting after every one of them took more of the window's time than
    // adding the rows did.
    static constexpr int kFloodFrameMs = 40;
    // A batch of at least kFloodBatch messages marks a flood; the next is taken kFloodPauseMs
    // after it.
    static constexpr qsizetype kFloodBatch = 1024;
    static constexpr int kFloodPauseMs = 2;

    explicit CMainFrame(MainFrameSetup setup = {}, QWidget* parent = nullptr);
    ~CMainFrame() override;

    QAction* action(int command) const { return actions_.value(command); }
    DesktopContext& context() { return context_; }
    SearchEngine& interactiveEngine() { return *interactiveEngine_; }
    SearchEngine& scheduledEngine() { return *scheduledEngine_; }
    GuiMessageSink& sink() { return *sink_; }
    CLogsForm* logPane() const { return logPane_; }
    ResultsPaneWidget* resultsPane() const { return resultsPane_; }
    SearchPaneWidget* searchPane() const { return searchPane_; }
    QSplitter* outerSplitter() const { return outer_; }
    QSplitter* innerSplitter() const { return inner_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }
    // The status bar's way to the "Not searched" view; hidden while the last run left nothing out.
    QToolButton* notSearchedButton() const { return notSearchedButton_; }
    // Status bar pane 0..3.
    QString statusPaneText(int pane) const;
    bool isInteractiveSearchRunning() const;
    // "Search these again": a run over what the last interactive run could not search, with the
    // same criteria; its results join the list. False when it cannot start (a run is going,
    // there was no run, or the list is empty).
    bool searchAgain(const SearchAgainList& items);

    // Hands everything the engines have posted so far to the panes (tests, the end of a run).
    void flushAll();
    // Enabling, check marks and title from the engines' state; the idle-time update.
    void updateCommandStates();
    // The tray's Exit: refused with a message while the interactive search runs. True when the
    // window was closed.
    bool trayExit();
    // The texts of the commands that open another part of the desktop (mail, help page).
    static QString SupportMailUrl();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createContext(const MainFrameSetup& setup);
    void createPanes();
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createTray();
    QAction* addCommand(int id, const QString& text, const QString& tip, const QString& themeIcon,
                        const QString& bundledIcon, void (CMainFrame::*handler)());

    // Command handlers.
    void onNewSearch();
    void onStartSearch();
    void onStopSearch();
    void onStopScheduledSearch();
    void onSaveSearchOptions();
    void onLoadSearchOptions();
    void onSaveSearchResults();
    void onFindItem();
    void onFindItemButton();
    void onClose();
    void onResultsCommand();
    void onChooseColumns();
    void onMapNetworkDrive();
    void onDisconnectNetworkDrive();
    void onOptions();
    void onScheduling();
    void onCheckForUpdates();
    void onEmailSupport();
    void onQuickStart();
    void onAbout();
    void onTrayShow();
    void onTrayExit();
    void onNotSearched();
    // The status bar's "Not searched: N" and the command's enabling from the ended run's ledger.
    void updateCoverageIndicator();

    void flushBatch(qsizetype limit);
    bool backlogEmpty() const;
    void scheduleFlush();
    void showSearchStatus(const SearchEngine& engine);
    void dropQueuedMessages();
    void showFromTray();
    void splitResultsAndLog();
    bool canHideToTray() const;
    void notYetAvailable(const QString& what);

    DesktopContext context_;
    std::unique_ptr<IniSettingsStore> store_;
    std::unique_ptr<ProgramSettings> settings_;
    FileTypeCatalogue* catalogue_ = nullptr;
    std::unique_ptr<SearchOptions> formOptions_;
    std::unique_ptr<SearchOptions> scheduledOptions_;
    // The sink is made before the engines and outlives them: they post to it until destroyed.
    std::unique_ptr<GuiMessageSink> sink_;
    std::unique_ptr<SearchEngine> interactiveEngine_;
    std::unique_ptr<SearchEngine> scheduledEngine_;

    QHash<int, QAction*> actions_;
    QSplitter* outer_ = nullptr;
    QSplitter* inner_ = nullptr;
    SearchPaneWidget* searchPane_ = nullptr;
    ResultsPaneWidget* resultsPane_ = nullptr;
    CLogsForm* logPane_ = nullptr;
    QLabel* statusPanes_[4] = {};
    QToolButton* notSearchedButton_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    bool useTray_ = true;

    QBasicTimer statusTimer_;  // timer 2: the found count and search time every second
    QTimer flushTimer_;        // hands queued records and lines to the panes
    qsizetype batchSize_ = kBatchStart;
    bool flooding_ = false;       // the last batch left a backlog
    bool paintDeferred_ = false;  // an update request was held back and is to be posted again
    QElapsedTimer lastPaint_;
    bool resultsCompletePending_ = false;
    // New Search emptied the list: the last run's gaps no longer go with what the window shows.
    bool coverageDropped_ = false;
};

}  // namespace fendrake
