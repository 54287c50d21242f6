// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QMimeData>
#include <QTableView>
#include <functional>

#include "settings/ProgramSettings.h"

namespace fendrake {

// The report list of the program's tables: rows striped in two colours, a sort arrow in the
// header of the sorted column only, column widths, order and visibility from the column
// settings (a hidden column is present with width 0, so dragging its divider shows it again).
// Thread safety: user-interface thread only.
class CSReportCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CSReportCtrl(QWidget* parent = nullptr);

    // Background of the control and of both kinds of rows.
    void SetBkColor(const QColor& colour);
    // Background of rows 0, 2, 4, ...
    void setEvenRowColour(const QColor& colour);
    QColor evenRowColour() const { return evenRowColour_; }
    QColor oddRowColour() const { return oddRowColour_; }

    // The arrow of column (a column id) pointing down for descending; every other column shows
    // none. A column of -1 clears every arrow.
    void setSortArrow(int column, bool descending);
    // The column showing an arrow, -1 when none.
    int sortArrowColumn() const;

    // Item counting: flag 1 counts every row, 2 the selected rows, 4 those not selected.
    enum CountFlag { kAnyItem = 1, kSelected = 2, kNotSelected = 4 };
    int countItems(int flags) const;

    // Shows the columns as settings says: display order, then width 0 for a hidden column and
    // the stored width for the others. When track is given, the end of a header-divider drag
    // writes the dragged column's width into it and clears its hidden flag (in memory only).
    void applyColumnSettings(const ColumnSettings& settings, ColumnSettings* track = nullptr);

    // Supplies the data of a drag of the selected rows; without one, rows cannot be dragged.
    void setDragDataProvider(std::function<QMimeData*()> provider) { dragData_ = std::move(provider); }

signals:
    // A header click on a column id.
    void columnClicked(int columnId);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void onSectionResized(int logical, int oldSize, int newSize);

    QColor evenRowColour_;
    QColor oddRowColour_;
    ColumnSettings* tracked_ = nullptr;
    bool applying_ = false;
    std::function<QMimeData*()> dragData_;
};

}  // namespace fendrake
