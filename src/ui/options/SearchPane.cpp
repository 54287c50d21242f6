// SPDX-License-Identifier: MIT
#include "ui/options/SearchPane.h"

#include <QDateTime>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/run/SearchEngine.h"
#include "filetypes/FileTypeCatalogue.h"
#include "options/SearchOptionsFile.h"
#include "settings/ProgramSettings.h"
#include "shell/ScheduledRunLock.h"
#include "network/NetNeighbourhood.h"
#include "ui/common/DesktopContext.h"
#include "ui/network/CQDTreeCtrl.h"
#include "ui/options/Prompts.h"
#include "ui/options/SaveResultsDlg.h"
#include "ui/options/SearchPaneDlg.h"

namespace fendrake {

namespace {

constexpr int kStopWaitMs = 30000;

// The form's scroll area: line steps of 10 pixels and pages of 50, whatever size the pane
// has (the area sets its own steps whenever it lays out), and the content moves when the
// dragged thumb is released.
class FormScrollArea : public QScrollArea {
public:
    explicit FormScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        verticalScrollBar()->setTracking(false);
        // Below a form shorter than the pane the background stays the form's white.
        QPalette white = viewport()->palette();
        white.setColor(QPalette::Window, Qt::white);
        viewport()->setPalette(white);
        viewport()->setAutoFillBackground(true);
        setSteps();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool done = QScrollArea::eventFilter(watched, event);
        setSteps();
        return done;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        setSteps();
    }

private:
    void setSteps()
    {
        verticalScrollBar()->setSingleStep(10);
        verticalScrollBar()->setPageStep(50);
    }
};

}  // namespace

// The program side of the schedule check: the scheduled engine and record of the context,
// started only under the lock every scheduler of this settings store shares.
class CSearchPane::ScheduleHost : public ScheduledSearchHost {
public:
    ScheduleHost(DesktopContext& context, ScheduledRunLock& lock) : context_(context), lock_(lock) {}

    qint64 now = 0;

    bool IsScheduledSearchBusy() const override {
        return context_.scheduledEngine && context_.scheduledEngine->IsSearching();
    }

    bool StartScheduledSearch(const QString& soFile) override {
        if (!context_.scheduledEngine || !context_.scheduledOptions) return false;
        // Another scheduler (fendrake-cli schedule) has started this run already.
        if (!lock_.acquire(now)) return false;
        if (!SearchOptionsFile::Load(*context_.scheduledOptions, soFile)) {
            lock_.release();
            return false;
        }
        context_.scheduledEngine->Start(context_.scheduledOptions);
        return true;
    }

    void SaveScheduling(const SchedulingSettings& scheduling) override {
        if (!context_.settings) return;
        context_.settings->scheduling = scheduling;
        context_.settings->saveScheduling();
    }

private:
    DesktopContext& context_;
    ScheduledRunLock& lock_;
};

CSearchPane::CSearchPane(DesktopContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    // A context without a record still gets a usable form.
    if (!context_.formOptions) {
        ownOptions_ = std::make_unique<SearchOptions>();
        context_.formOptions = ownOptions_.get();
    }
    static FileTypeCatalogue emptyCatalogue;
    const FileTypeCatalogue& catalogue = context_.catalogue ? *context_.catalogue : emptyCatalogue;

    scroll_ = new FormScrollArea(this);
    scroll_->setAccessibleName(QStringLiteral("Search pane"));
    form_ = new CSearchPaneDlg(*context_.formOptions, catalogue);
    plugNetworkTree();
    scroll_->setWidget(form_);
    QScrollBar* bar = scroll_->verticalScrollBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    setMinimumWidth(form_->minimumSizeHint().width() + bar->sizeHint().width());

    lock_ = std::make_unique<ScheduledRunLock>(
        ScheduledRunLock::PathFor(QDir(context_.configFolder).filePath(QStringLiteral("Fendrake.ini"))));
    host_ = std::make_unique<ScheduleHost>(context_, *lock_);

    if (loadOptionsFile()) form_->expandNetworkTreeOnce();

    timer_ = new QTimer(this);
    timer_->setInterval(kScheduleTickMs);
    connect(timer_, &QTimer::timeout, this, [this] { scheduleTick(QDateTime::currentSecsSinceEpoch()); });
    timer_->start();
}

CSearchPane::~CSearchPane()
{
    timer_->stop();
    saveDefaultOptions();
    SearchEngine* engine = context_.interactiveEngine;
    if (engine && engine->IsSearching()) {
        engine->Stop(true);
        // Never free the criteria a run still reads.
        if (!engine->WaitUntilIdle(kStopWaitMs)) (void)runOptions_.release();
    }
}

QString CSearchPane::defaultOptionsPath() const
{
    return QDir(context_.configFolder).filePath(QStringLiteral("default.so"));
}

// The network tree in the form's place for it. Collecting starts from the record's list, so a
// stored computer that the tree does not show (its provider has not answered yet, or the
// network is down) stays in ComputersList instead of being lost with the next save.
void CSearchPane::plugNetworkTree()
{
    auto* tree = new CQDTreeCtrl(nullptr, context_.neighbourhood ? context_.neighbourhood
                                                                 : std::make_shared<NetNeighbourhood>());
    tree->setMinimumHeight(180);
    CSearchPaneDlg::NetworkTree hooks;
    hooks.widget = tree;
    hooks.collectTicked = [this, tree] {
        QStringList list = context_.formOptions->ComputersList;
        tree->netModel().collectTickedComputers(list);
        return list;
    };
    hooks.tick = [tree](const QStringList& names) { tree->tickComputers(names); };
    hooks.expandAllOnce = [tree] { tree->expandAllOnce(); };
    form_->setNetworkTree(std::move(hooks));
}

bool CSearchPane::isSearching() const
{
    return context_.interactiveEngine && context_.interactiveEngine->IsSearching();
}

bool CSearchPane::isScheduledSearching() const
{
    return context_.scheduledEngine && context_.scheduledEngine->IsSearching();
}

void CSearchPane::startSearch()
{
    if (!context_.interactiveEngine || isSearching()) return;
    emit searchStatus();
    form_->prepareFileName();
    form_->collectForm();
    form_->rememberFileName();
    runOptions_ = std::make_unique<SearchOptions>(*context_.formOptions);
    context_.interactiveEngine->Start(runOptions_.get());
}

void CSearchPane::stopSearch()
{
    if (context_.interactiveEngine) context_.interactiveEngine->Stop(true);
}

void CSearchPane::stopScheduledSearch()
{
    if (context_.scheduledEngine) context_.scheduledEngine->Stop(true);
}

void CSearchPane::resetForm()
{
    // The history as the box holds it now, including a name added by the last Start.
    form_->collectForm();
    context_.formOptions->Reset();
    form_->showRecord();
}

bool CSearchPane::loadOptionsFile(const QString& path, IoStatus* status)
{
    if (!SearchOptionsFile::Load(*context_.formOptions, path.isEmpty() ? defaultOptionsPath() : path, status))
        return false;
    form_->showRecord();
    return true;
}

IoStatus CSearchPane::saveOptionsFile(const QString& path)
{
    form_->collectForm();
    return SearchOptionsFile::Save(*context_.formOptions, path.isEmpty() ? defaultOptionsPath() : path);
}

void CSearchPane::saveSearchOptions()
{
    form_->collectForm();
    const QString path = Prompts::saveFile(this, QString::fromLatin1(kSearchOptionsFilter), QStringLiteral("so"));
    if (path.isEmpty()) return;
    const IoStatus status = saveOptionsFile(path);
    if (!status.ok()) ShowMessage(this, status.message());
}

void CSearchPane::loadSearchOptions()
{
    const QString path = Prompts::openFile(this, QString::fromLatin1(kSearchOptionsFilter), QStringLiteral("so"));
    if (path.isEmpty()) return;
    IoStatus status;
    if (loadOptionsFile(path, &status)) {
        form_->expandNetworkTreeOnce();
        return;
    }
    // The user picked this file, so a file that cannot be read is worth a word.
    ShowMessage(this, status.message().isEmpty() ? path : status.message());
}

void CSearchPane::saveDefaultOptions()
{
    QDir().mkpath(context_.configFolder);
    saveOptionsFile();
}

bool CSearchPane::canSaveResults() const
{
    return context_.interactiveEngine && !isSearching() && context_.interactiveEngine->Found() > 0;
}

void CSearchPane::saveResults()
{
    if (!canSaveResults()) return;
    CSaveResultsDlg dialog(context_.interactiveEngine, window());
    dialog.exec();
}

void CSearchPane::scheduleTick(qint64 now)
{
    if (!context_.settings) return;
    lock_->releaseWhenDone(now, isScheduledSearching());
    host_->now = now;
    const ScheduleCheck::Outcome outcome = check_.Tick(now, context_.settings->scheduling, *host_);
    const bool running = check_.running();
    if (running != scheduledRunning_ || outcome == ScheduleCheck::Outcome::Started) {
        scheduledRunning_ = running;
        emit scheduledSearchChanged();
    }
}

}  // namespace fendrake
