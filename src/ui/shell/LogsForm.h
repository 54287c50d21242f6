// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <mutex>
#include <vector>

#include "ui/shell/GuiMessageSink.h"
#include "ui/shell/LogModel.h"

class QHeaderView;
class QTableView;

namespace fendrake {

struct DesktopContext;

// The log pane under the results list: one time-stamped line per event of a run, newest on
// top, filtered by the LogLevel setting. The main window hands it the lines the search run
// posted, in batches; the pane stamps each line with the time it shows it.
// Thread safety: user-interface thread only.
class CLogsForm : public QWidget {
    Q_OBJECT
public:
    explicit CLogsForm(DesktopContext& context, QWidget* parent = nullptr);

    // WM_LOG_ENTRY: shown when entry.level >= LogLevel; "(%d) " before the text for a worker
    // number of 0 or more.
    void AddEntry(qint16 worker, const LogEntry& entry);
    // WM_LOG_SEARCHING_IN: "(%d) Searching in %s" with image 6, only while LogLevel is 0 or less.
    void AddSearchingIn(qint16 worker, const QString& folder);
    void AddLine(const QString& message, qint32 image, quint32 colour);
    // A batch of posted lines, oldest first, filtered as above and inserted at once. The
    // payloads are freed here whether shown or not.
    void addMessages(std::vector<LogMessage> messages);
    void Clear();

    int lineCount() const { return model_->rowCount(); }
    LogModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    int columnWidth() const;

    // The 11 line images, index = image number of a log entry.
    static std::vector<QIcon> LineIcons();
    static constexpr int kColumnMargin = 25;  // the column is the pane's width minus this

    // The splitter may give the log any height down to nothing.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    qint32 logLevel() const;
    // The stamp of a line shown now; one per second is formatted, the rest reuse it.
    const QString& stampPrefix();
    void insert(std::vector<LogModel::Line> lines);

    DesktopContext& context_;
    LogModel* model_;
    QTableView* view_;
    std::mutex addLock_;  // around adding lines, as the pane's own lock
    qint64 stampTime_ = -1;
    QString stamp_;
};

}  // namespace fendrake
