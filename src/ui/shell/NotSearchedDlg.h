// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include "engine/SearchAgain.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace fendrake {

class CoverageLedger;

// "Not searched": what the last run could not search, one row per thing left out (where, what,
// reason) under the run's coverage summary, and "Search these again", which closes the dialog
// with searchAgainChosen() for the caller to start a run over againList(). The ledger is read
// once, when the dialog is made, so it must belong to a run that has ended.
// Thread safety: user-interface thread only.
class CNotSearchedDlg : public QDialog {
    Q_OBJECT
public:
    // canSearchAgain false: the button stays disabled (a search is running).
    CNotSearchedDlg(const CoverageLedger& ledger, bool canSearchAgain = true, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    QLabel* summary() const { return summary_; }
    QPushButton* searchAgainButton() const { return again_; }
    bool searchAgainChosen() const { return chosen_; }
    const SearchAgainList& againList() const { return list_; }

private:
    QSize fittingSize() const;

    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* again_ = nullptr;
    SearchAgainList list_;
    bool chosen_ = false;
};

}  // namespace fendrake
