// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <deque>
#include <vector>

#include "ui/results/ResultRow.h"
#include "ui/results/RowBlocks.h"

namespace fendrake {

// Texts compare with the letters A to Z folded to lower case, then by UTF-16 code unit; no
// other character is folded (so "_" sorts before every letter). <0, 0 or >0.
int CompareFolded(QStringView a, QStringView b);

// The results list as a virtual table over its own vector of rows: the view asks for each
// cell by index, rows are appended in batches with one insertion each, and a sort reorders
// the vector itself. Column ids are the ResultColumn ids. Building rows takes a few
// microseconds each, so a batch is built a turn's share at a time (see append).
// Thread safety: user-interface thread only.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultsModel(QObject* parent = nullptr);

    // Appends one row per record, unsorted. A batch of up to 1,024 records goes in at once, in
    // one insertion, when nothing waits; the records of a larger one are copied and their rows
    // built in the next turns of the event loop, a share of time each (one insertion per
    // turn), before any later batch. The records are only read, during the call.
    void append(const std::vector<const ResultRecord*>& batch);
    // The same in one insertion whatever its size: for a caller that bounds its batches itself.
    void appendWhole(const std::vector<const ResultRecord*>& batch);
    // Records handed over whose rows are not in the list yet.
    size_t pendingCount() const { return pending_.size(); }
    // Builds every pending row now, in one insertion.
    void flushPending();
    // Removes every row, pending ones too; the sort column and direction stay.
    void clear();

    // The header click: the first click on a column sorts descending, each further click on it
    // flips the direction. With no rows nothing changes (not even the remembered column) and
    // false is returned.
    bool sortByColumn(int columnId);
    int sortColumn() const { return sortColumn_; }  // -1 before the first sort
    bool descending() const { return descending_; }

    const ResultRow& row(int index) const { return rows_[size_t(index)]; }
    // The cell text of a row by column id; empty for an id outside 0..6.
    QString cellText(int index, int columnId) const;
    const RowTexts& texts() const { return texts_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    // The rows' indexes in the order of columnId and the current direction.
    std::vector<quint32> sortedOrder(int columnId) const;
    // Builds and inserts the rows of the first records of count (recordAt(i) may be null),
    // within a turn's time when bounded; returns how many records it took.
    template <typename RecordAt>
    size_t insertRows(size_t count, RecordAt recordAt, bool bounded);
    void buildPending();

    RowBlocks rows_;
    std::deque<ResultRecord> pending_;
    QTimer pendingTimer_;  // a zero timer: one share of the pending rows per turn
    RowTexts texts_;
    int sortColumn_ = -1;
    bool descending_ = false;
};

}  // namespace fendrake
