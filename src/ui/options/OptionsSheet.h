// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QTabWidget;

namespace fendrake {

class CPageAccounts;
class CPagePerformance;
class CPageSchedule;
class ProgramSettings;

// "Settings": the General, Accounts and Scheduling pages, OK and Cancel, no Apply. A page
// reads its section from the store when it is first brought to the front; OK stores (and
// writes) the section of every page that has been shown and no other, and stays open on a
// page whose integer box holds no integer. Cancel stores nothing.
class COptionsSheet : public QDialog {
    Q_OBJECT
public:
    enum Page { kGeneral = 0, kAccounts = 1, kScheduling = 2 };

    // settings must outlive the sheet.
    COptionsSheet(ProgramSettings& settings, Page first, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    CPagePerformance* generalPage() const { return general_; }
    CPageAccounts* accountsPage() const { return accounts_; }
    CPageSchedule* schedulePage() const { return schedule_; }
    bool pageShown(Page page) const { return shown_[page]; }

    void accept() override;

private:
    void pageToFront(int index);

    QTabWidget* tabs_;
    CPagePerformance* general_;
    CPageAccounts* accounts_;
    CPageSchedule* schedule_;
    bool shown_[3] = {false, false, false};
};

}  // namespace fendrake
