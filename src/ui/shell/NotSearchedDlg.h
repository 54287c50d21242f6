// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QTableWidget;

namespace fendrake {

class CoverageLedger;

// "Not searched": what the last run could not search, one row per thing left out (where, what,
// reason) under the run's coverage summary. The ledger is read once, when the dialog is made,
// so it must belong to a run that has ended.
// Thread safety: user-interface thread only.
class CNotSearchedDlg : public QDialog {
    Q_OBJECT
public:
    CNotSearchedDlg(const CoverageLedger& ledger, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    QLabel* summary() const { return summary_; }

private:
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
};

}  // namespace fendrake
