// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "options/SearchOptions.h"
#include "platform/IoStatus.h"
#include "shell/ScheduleCheck.h"

class QScrollArea;
class QTimer;

namespace fendrake {

struct DesktopContext;
class CSearchPaneDlg;
class ScheduledRunLock;

// The left column of the main window: the search form in a vertically scrolling area, the
// interactive search it starts, the default criteria file, and the schedule timer that starts
// the scheduled search (under the lock shared with "fendrake-cli schedule").
//
// The form edits context.formOptions; a search runs over a copy of it taken at Start, so
// the form may be edited and the record saved while the search runs. The scheduled search
// runs over context.scheduledOptions. The context's objects must outlive the pane.
// User-interface thread only.
class CSearchPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScheduleTickMs = 5000;

    // Loads default.so from the context's config folder and starts the schedule timer.
    explicit CSearchPane(DesktopContext& context, QWidget* parent = nullptr);
    // Stops the timer and saves the criteria in force to default.so. A search still running
    // is stopped and awaited, since it reads the pane's copy of the criteria.
    ~CSearchPane() override;

    CSearchPaneDlg* form() const { return form_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QTimer* scheduleTimer() const { return timer_; }

    bool isSearching() const;
    bool isScheduledSearching() const;

    // Start Search: "*" for an empty name, form -> record, the name into the history once,
    // then the interactive engine over a copy of the record. Ignored while it searches.
    void startSearch();
    void stopSearch();
    void stopScheduledSearch();
    // New Search: the record back to its defaults (history and folders kept), shown in the form.
    void resetForm();
    // The "Search Options (*.so)" boxes; a file that cannot be written or read is reported.
    void saveSearchOptions();
    void loadSearchOptions();
    // The criteria in force to default.so (at exit).
    void saveDefaultOptions();
    // "Save search results as...": refused while the interactive search runs or when it
    // found nothing.
    bool canSaveResults() const;
    void saveResults();

    // Reads path (default.so when empty) into the form's record and shows it; false, changing
    // nothing, when it cannot be read (status, when given, says why).
    bool loadOptionsFile(const QString& path = QString(), IoStatus* status = nullptr);
    // Collects the form and writes the record to path (default.so when empty).
    IoStatus saveOptionsFile(const QString& path = QString());
    QString defaultOptionsPath() const;

    // One tick of the schedule timer at now (seconds since 1970 UTC).
    void scheduleTick(qint64 now);

signals:
    // Start Search was given: the status bar shows the starting count and time.
    void searchStatus();
    // The scheduled search started or ended: "Stop scheduled search" follows isScheduledSearching().
    void scheduledSearchChanged();

private:
    void plugNetworkTree();
    class ScheduleHost;

    DesktopContext& context_;
    QScrollArea* scroll_;
    CSearchPaneDlg* form_;
    QTimer* timer_;
    std::unique_ptr<SearchOptions> ownOptions_;  // only when the context brought no record
    std::unique_ptr<SearchOptions> runOptions_;  // what the interactive engine reads
    ScheduleCheck check_;
    std::unique_ptr<ScheduledRunLock> lock_;
    std::unique_ptr<ScheduleHost> host_;
    bool scheduledRunning_ = false;
};

}  // namespace fendrake
