// SPDX-License-Identifier: MIT
#include "ui/results/ColumnSettingsDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "results/ResultColumns.h"

namespace fendrake {

namespace {

// Item data role holding each row's column id.
constexpr int kIdRole = Qt::UserRole;
// Bounds for the stepper arrows only; typing may still enter any value from 0 to 99999.
constexpr int kStepMinimum = 10;
constexpr int kStepMaximum = 900;

}  // namespace

ColumnWidthBox::ColumnWidthBox(QWidget* parent) : QSpinBox(parent)
{
    setRange(0, 99999);
}

void ColumnWidthBox::stepBy(int steps)
{
    // Value 5 with step 1 goes up to 10. A typed 2000 drops to 900 on either arrow.
    setValue(std::clamp(value() + steps * singleStep(), kStepMinimum, kStepMaximum));
}

QAbstractSpinBox::StepEnabled ColumnWidthBox::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    // At 2000 only the down arrow is enabled.
    if (value() < kStepMaximum)
        enabled |= StepUpEnabled;
    if (value() > kStepMinimum)
        enabled |= StepDownEnabled;
    return enabled;
}

CColumnSettingsDlg::CColumnSettingsDlg(ProgramSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings)
{
    setWindowTitle(QStringLiteral("Column Settings"));
    const ColumnSettings& columns = settings_.columns;
    // Widths are edited in this copy and reach the settings only in accept, so Cancel discards
    // them.
    widths_ = columns.Width;

    auto* intro = new QLabel(QStringLiteral("Check the columns you would like to make visible. Use Move Up and Move "
                                            "Down buttons to rearder the columns"));
    intro->setWordWrap(true);
    list_ = new QListWidget;
    list_->setAccessibleName(QStringLiteral("Columns"));
    intro->setBuddy(list_);
    // The list follows the stored display order. kEmptyPosition and out-of-range ids are skipped,
    // so the list may hold fewer rows than kColumnCount.
    for (quint8 id : columns.Order) {
        if (id == ColumnSettings::kEmptyPosition || id >= ColumnSettings::kColumnCount)
            continue;
        auto* item = new QListWidgetItem(ResultColumnHeader(id), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(columns.Hide[id] ? Qt::Unchecked : Qt::Checked);
        item->setData(kIdRole, int(id));
    }
    up_ = new QPushButton(QStringLiteral("Move &Up"));
    down_ = new QPushButton(QStringLiteral("Move &Down"));
    show_ = new QPushButton(QStringLiteral("&Show"));
    hide_ = new QPushButton(QStringLiteral("&Hide"));
    for (QPushButton* b : {up_, down_, show_, hide_}) {
        b->setAutoDefault(false);
        // Every button stays disabled until a row becomes current.
        b->setEnabled(false);
    }
    width_ = new ColumnWidthBox;
    width_->setAccessibleName(QStringLiteral("Column width in pixels"));
    width_->setEnabled(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(up_);
    buttons->addWidget(down_);
    buttons->addWidget(show_);
    buttons->addWidget(hide_);
    buttons->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addLayout(buttons);

    auto* before = new QLabel(QStringLiteral("The selected column should be"));
    before->setBuddy(width_);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(before);
    widthRow->addWidget(width_);
    widthRow->addWidget(new QLabel(QStringLiteral("pixels wide")));
    widthRow->addStretch();

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(middle, 1);
    layout->addLayout(widthRow);
    layout->addWidget(box);

    connect(list_, &QListWidget::currentRowChanged, this, &CColumnSettingsDlg::onSelectionChanged);
    connect(show_, &QPushButton::clicked, this, [this] { setTicked(true); });
    connect(hide_, &QPushButton::clicked, this, [this] { setTicked(false); });
    connect(up_, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { moveSelected(+1); });
    // Also fires when onSelectionChanged loads a row's width; a stored width outside 0..99999 is
    // then clamped by the box and written back clamped.
    connect(width_, &QSpinBox::valueChanged, this, [this](int value) {
        const int row = selectedRow();
        if (row >= 0)
            widths_[size_t(list_->item(row)->data(kIdRole).toInt())] = value;
    });
    // Starts with no current row, so the buttons and width box stay disabled.
    list_->setCurrentRow(-1);
}

int CColumnSettingsDlg::selectedRow() const
{
    const int row = list_->currentRow();
    return (row >= 0 && row < list_->count()) ? row : -1;
}

void CColumnSettingsDlg::onSelectionChanged()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    QListWidgetItem* item = list_->item(row);
    const bool ticked = item->checkState() == Qt::Checked;
    show_->setEnabled(!ticked);
    hide_->setEnabled(ticked);
    // Move Up is off on the first row and Move Down on the last.
    up_->setEnabled(row > 0);
    down_->setEnabled(row < list_->count() - 1);
    width_->setEnabled(true);
    width_->setValue(widths_[size_t(item->data(kIdRole).toInt())]);
}

void CColumnSettingsDlg::setTicked(bool ticked)
{
    const int row = selectedRow();
    if (row < 0)
        return;
    list_->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    // Refreshes the buttons so Show and Hide swap their enabled states.
    onSelectionChanged();
}

void CColumnSettingsDlg::moveSelected(int delta)
{
    const int row = selectedRow();
    const int other = row + delta;
    if (row < 0 || other < 0 || other >= list_->count())
        return;
    // Taking and reinserting keeps the item's tick and id. setCurrentRow keeps the moved row
    // selected.
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(other, item);
    list_->setCurrentRow(other);
    onSelectionChanged();
}

void CColumnSettingsDlg::accept()
{
    ColumnSettings& columns = settings_.columns;
    for (int p = 0; p < list_->count(); ++p) {
        QListWidgetItem* item = list_->item(p);
        const int id = item->data(kIdRole).toInt();
        columns.Hide[size_t(id)] = item->checkState() != Qt::Checked;
        // Swap id into position p, so that the order stays a permutation.
        const auto at = std::find(columns.Order.begin(), columns.Order.end(), quint8(id));
        if (at != columns.Order.end())
            std::swap(*at, columns.Order[size_t(p)]);
        else
            columns.Order[size_t(p)] = quint8(id);
        columns.Width[size_t(id)] = widths_[size_t(id)];
    }
    // The record is persisted only after every row has been written into it.
    settings_.saveColumns();
    QDialog::accept();
}

}  // namespace fendrake
