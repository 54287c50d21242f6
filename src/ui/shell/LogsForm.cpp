// SPDX-License-Identifier: MIT
#include "ui/shell/LogsForm.h"

#include <QDateTime>
#include <QHeaderView>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "settings/ProgramSettings.h"
#include "shell/LogLine.h"
#include "ui/common/DesktopContext.h"
#include "ui/shell/ShellIcons.h"

namespace fendrake {

namespace {

const QColor kLogBackground(255, 253, 250);

}  // namespace

std::vector<QIcon> CLogsForm::LineIcons() {
    // Listed in image-number order, so a name's position in the array is the number a log entry's
    // image refers to.
    static const char* const kNames[kLogImageCount] = {
        "log-search-started", "log-search-ended", "log-checking-host", "log-host-online",
        "log-host-offline",   "log-share-count",  "log-working",       "log-connected",
        "log-results-saved",  "log-actions-ended", "log-failure"};
    std::vector<QIcon> icons;
    icons.reserve(kLogImageCount);
    for (const char* name : kNames) icons.push_back(BundledIcon(QString::fromLatin1(name)));
    return icons;
}

CLogsForm::CLogsForm(DesktopContext& context, QWidget* parent)
    : QWidget(parent), context_(context), model_(new LogModel(this)), view_(new QTableView(this)) {
    setObjectName(QStringLiteral("logPane"));
    model_->setIcons(LineIcons());
    view_->setObjectName(QStringLiteral("logList"));
    view_->setAccessibleName(tr("Log"));
    view_->setModel(model_);
    // One column with an empty heading; rows of one fixed height, so that a million of them
    // cost the view no layout work (a table keeps row positions in its header).
    QHeaderView* rows = view_->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font's height plus 4 pixels, but never below 18.
    rows->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setStretchLastSection(false);
    view_->horizontalHeader()->setSectionsClickable(false);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->setWordWrap(false);
    view_->setShowGrid(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setIconSize(QSize(16, 16));
    view_->setTextElideMode(Qt::ElideRight);
    // Both stripes are the log's own background colour.
    view_->setAlternatingRowColors(true);
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, kLogBackground);
    palette.setColor(QPalette::AlternateBase, kLogBackground);
    view_->setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

int CLogsForm::columnWidth() const { return view_->columnWidth(0); }

qint32 CLogsForm::logLevel() const {
    // Without settings the level is taken as 0.
    return context_.settings ? context_.settings->performance.LogLevel : 0;
}

const QString& CLogsForm::stampPrefix() {
    // The stamp is formatted once per second of the clock: later calls in the same second return
    // the cached string, and the lines that copy it share its text.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != stampTime_) {
        stampTime_ = now;
        stamp_ = StampedLogLine(now, QString());
        // squeeze drops spare capacity, so the one buffer that every line of that second shares
        // holds no more than the stamp.
        stamp_.squeeze();
    }
    return stamp_;
}

void CLogsForm::insert(std::vector<LogModel::Line> lines) {
    // Every addition to the model, whether a single line or a batch, goes through this lock, as
    // does Clear.
    std::lock_guard lock(addLock_);
    model_->addLines(std::move(lines));
}

void CLogsForm::AddLine(const QString& message, qint32 image, quint32 colour) {
    std::vector<LogModel::Line> lines;
    lines.push_back({message, image, colour, stampPrefix()});
    insert(std::move(lines));
}

void CLogsForm::AddEntry(qint16 worker, const LogEntry& entry) {
    // Entries below the configured level are dropped before any text is built.
    if (!entry.isShownAt(logLevel())) return;
    AddLine(LogEntryLineText(worker, entry.text), entry.image, entry.colour);
}

void CLogsForm::AddSearchingIn(qint16 worker, const QString& folder) {
    if (!ShowsSearchingIn(logLevel())) return;
    AddLine(SearchingInLineText(worker, folder), kLogImageWorking, kLogColourDefault);
}

void CLogsForm::addMessages(std::vector<LogMessage> messages) {
    const qint32 level = logLevel();
    // One stamp serves the whole batch: every line shown in this call gets the same second, even
    // if the loop runs into the next one.
    const QString& stamp = stampPrefix();
    std::vector<LogModel::Line> lines;
    lines.reserve(messages.size());
    for (LogMessage& message : messages) {
        // The messages are this pane's now: their texts move into the lines.
        if (message.entry) {
            // Entries below the current level are skipped, but their payloads are still freed with
            // the batch below.
            if (!message.entry->isShownAt(level)) continue;
            // A negative worker means no prefix, so the entry's text is moved in as it is;
            // otherwise the worker number is put before it.
            QString text = message.worker < 0 ? std::move(message.entry->text)
                                              : LogEntryLineText(message.worker, message.entry->text);
            lines.push_back({std::move(text), message.entry->image, message.entry->colour, stamp});
        } else if (message.folder && ShowsSearchingIn(level)) {
            // Text the poster already made is moved in, and an empty line means the text is
            // formatted here from the folder.
            QString text = message.line.isEmpty() ? SearchingInLineText(message.worker, *message.folder)
                                                  : std::move(message.line);
            lines.push_back({std::move(text), kLogImageWorking, kLogColourDefault, stamp});
        }
    }
    messages.clear();  // the posted payloads end here, shown or not
    insert(std::move(lines));
}

void CLogsForm::Clear() {
    std::lock_guard lock(addLock_);
    model_->clear();
}

void CLogsForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The column is the pane's width less kColumnMargin, floored at 0: a 600-pixel pane gets a
    // 575-pixel column, and a 20-pixel pane gets a column of 0.
    const int width = std::max(0, event->size().width() - kColumnMargin);
    view_->setColumnWidth(0, width);
}

}  // namespace fendrake
