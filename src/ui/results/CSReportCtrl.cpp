// SPDX-License-Identifier: MIT
#include "ui/results/CSReportCtrl.h"

#include <QDrag>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace fendrake {

namespace {

// Paints each cell on its row's stripe; selection and text are painted over it as usual.
class StripeDelegate : public QStyledItemDelegate {
public:
    StripeDelegate(CSReportCtrl* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Row parity picks the colour (rows 0, 2, 4 take evenRowColour, rows 1, 3, 5
        // oddRowColour), read at paint time so a colour change shows at the next repaint.
        painter->fillRect(option.rect, (index.row() % 2 == 0) ? list_->evenRowColour() : list_->oddRowColour());
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    CSReportCtrl* list_;
};

}  // namespace

CSReportCtrl::CSReportCtrl(QWidget* parent) : QTableView(parent)
{
    // Both stripes start as the palette's base colour, so rows look unstriped until
    // setEvenRowColour is called.
    evenRowColour_ = palette().color(QPalette::Base);
    oddRowColour_ = evenRowColour_;
    setItemDelegate(new StripeDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Every row has the same height, so the view never measures a million rows.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height is the font height plus 6 pixels of padding.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(0);
    header->setSortIndicatorShown(true);
    // Section -1 shows no arrow, so the header starts without one until setSortArrow names a
    // column.
    header->setSortIndicator(-1, Qt::DescendingOrder);
    connect(header, &QHeaderView::sectionResized, this, &CSReportCtrl::onSectionResized);
    // The click is only reported as a logical column id; nothing here reorders the model.
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) { emit columnClicked(logical); });
}

void CSReportCtrl::SetBkColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
    // Both stripes are reset to the new background, so striping must be set again with
    // setEvenRowColour afterwards.
    evenRowColour_ = colour;
    oddRowColour_ = colour;
    viewport()->update();
}

void CSReportCtrl::setEvenRowColour(const QColor& colour)
{
    evenRowColour_ = colour;
    viewport()->update();
}

void CSReportCtrl::setSortArrow(int column, bool descending)
{
    horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int CSReportCtrl::sortArrowColumn() const
{
    return horizontalHeader()->sortIndicatorSection();
}

int CSReportCtrl::countItems(int flags) const
{
    // Without a model every count is 0.
    const int all = model() ? model()->rowCount() : 0;
    // kAnyItem wins over the other flags.
    if (flags & kAnyItem)
        return all;
    const int selected = selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
    // Asking for both selected and not-selected rows gives 0, not the total.
    if ((flags & kSelected) && (flags & kNotSelected))
        return 0;
    if (flags & kSelected)
        return selected;
    if (flags & kNotSelected)
        return all - selected;
    // Flags 0, or only unknown bits, count every row.
    return all;
}

void CSReportCtrl::applyColumnSettings(const ColumnSettings& settings, ColumnSettings* track)
{
    // The tracked record is held by pointer: it must outlive the tracking, and nullptr stops it.
    tracked_ = track;
    // Suppresses onSectionResized while widths are set here; otherwise setting a hidden column to
    // 0 would write 0 into the record and clear its Hide flag.
    applying_ = true;
    QHeaderView* header = horizontalHeader();
    const int count = header->count();
    // A stored order may repeat an id; each id takes the first position that names it.
    std::array<bool, ColumnSettings::kColumnCount> placed{};
    int position = 0;
    // Order {2, 0, 2, 1} puts 2 at position 0, 0 at 1, skips the second 2 and puts 1 at 2; ids
    // past the header's count are skipped.
    for (quint8 id : settings.Order) {
        if (id >= ColumnSettings::kColumnCount || id >= count || placed[id])
            continue;
        placed[id] = true;
        // The visual index is looked up on each pass because earlier moves shift it.
        header->moveSection(header->visualIndex(id), position++);
    }
    for (int id = 0; id < std::min(count, ColumnSettings::kColumnCount); ++id) {
        // Widths are clamped, so -5 becomes 0 and 20000 becomes 10000.
        const int width = settings.Hide[size_t(id)] ? 0 : std::clamp(settings.Width[size_t(id)], 0, 10000);
        header->resizeSection(id, width);
    }
    applying_ = false;
    viewport()->update();
}

void CSReportCtrl::onSectionResized(int logical, int, int newSize)
{
    if (applying_ || !tracked_ || logical < 0 || logical >= ColumnSettings::kColumnCount)
        return;
    tracked_->Width[size_t(logical)] = newSize;
    // sectionResized fires at every step of a drag, so the last step's width stays. Even a drag
    // that ends at 0 clears Hide.
    tracked_->Hide[size_t(logical)] = false;
}

void CSReportCtrl::startDrag(Qt::DropActions)
{
    if (!dragData_)
        return;
    QMimeData* data = dragData_();
    if (!data)
        return;
    // exec runs the drag to its end and offers copy as the default action.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

}  // namespace fendrake
