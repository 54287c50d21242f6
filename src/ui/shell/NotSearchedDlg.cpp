// SPDX-License-Identifier: MIT
#include "ui/shell/NotSearchedDlg.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/CoverageLedger.h"

namespace fendrake {

// list_ is built from the ledger in the initialiser, before any widget, because the button's
// enabled state and tooltip below depend on it.
CNotSearchedDlg::CNotSearchedDlg(const CoverageLedger& ledger, bool canSearchAgain, QWidget* parent)
    : QDialog(parent), list_(SearchAgainFrom(ledger)) {
    setObjectName(QStringLiteral("notSearchedDialog"));
    setWindowTitle(QStringLiteral("Not searched"));
    setAccessibleName(QStringLiteral("Not searched"));

    const CoverageLedger::Totals totals = ledger.totals();
    QString text = CoverageSummaryLine(totals);
    // A nonzero entriesDropped means the ledger kept only kMaxEntries rows, so the summary says
    // that the list is cut.
    if (totals.entriesDropped != 0)
        text += QStringLiteral(" (the first %1 are listed)").arg(GroupedNumber(CoverageLedger::kMaxEntries));
    summary_ = new QLabel(text, this);
    summary_->setObjectName(QStringLiteral("notSearchedSummary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    summary_->setAccessibleName(QStringLiteral("Coverage summary"));

    // The entries are copied once here; the dialog never reads the ledger again.
    const std::vector<CoverageEntry> entries = ledger.entries();
    table_ = new QTableWidget(int(entries.size()), 3, this);
    table_->setObjectName(QStringLiteral("notSearchedTable"));
    table_->setAccessibleName(QStringLiteral("Things not searched"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Where"), QStringLiteral("What"), QStringLiteral("Reason")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Fixed row heights make defaultSectionSize the true row height, which fittingSize multiplies
    // by the row count.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setAlternatingRowColors(true);
    // Tab leaves the table for the buttons, as in any other dialog.
    table_->setTabKeyNavigation(false);
    for (int row = 0; row < int(entries.size()); ++row) {
        const CoverageEntry& e = entries[std::size_t(row)];
        // Most reasons begin with the path again ("\\H\s: access denied"); the row says where.
        const QString prefix = e.where + QLatin1String(": ");
        // The prefix is cut only when something follows it. For where "\\H\s" and reason "\\H\s:
        // access denied", the cell shows "access denied". A reason that is only "\\H\s: " is kept
        // whole, so the cell is not left empty.
        const QString reason =
            e.reason.startsWith(prefix) && e.reason.size() > prefix.size() ? e.reason.mid(prefix.size()) : e.reason;
        const QString cells[3] = {e.where, CoverageKindText(e.kind), reason};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Word wrap is off and cells may be cut short, so the tooltip carries the full text.
            item->setToolTip(cells[column]);
            table_->setItem(row, column, item);
        }
    }
    // Columns are sized to their contents before the last column is set to stretch, so the widths
    // that fittingSize adds up are the content widths.
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    if (!entries.empty()) table_->selectRow(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Given AcceptRole, but the box's accepted signal is never connected; only the clicked handler
    // below accepts the dialog and sets chosen_.
    again_ = buttons->addButton(QStringLiteral("Search these again"), QDialogButtonBox::AcceptRole);
    again_->setObjectName(QStringLiteral("searchAgainButton"));
    again_->setAccessibleName(QStringLiteral("Search these again"));
    // Disabled when the caller says a search is running, or when no listed place can be searched
    // again.
    again_->setEnabled(canSearchAgain && !list_.empty());
    if (list_.empty())
        again_->setToolTip(QStringLiteral("Nothing listed here can be searched again: shares left out by a rule stay out"));
    else
        again_->setToolTip(QStringLiteral("A new search with the same criteria over only the %1 place(s) listed here "
                                          "that can be searched again (after you fixed the cause); its results join the list")
                               .arg(list_.size()));
    // Enter closes the view; a new search starts only from the button itself.
    again_->setAutoDefault(false);
    // Enter triggers Close, which rejects the dialog, so searchAgainChosen stays false.
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    connect(again_, &QPushButton::clicked, this, [this] {
        // Set before accept(), so searchAgainChosen is already true when exec returns.
        chosen_ = true;
        accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    // Called last, because fittingSize reads the resized columns and the layout's margins.
    resize(fittingSize());
}

// Width sums the frames, the vertical scroll bar and every column, plus the margins. For example,
// columns of 200+100+300, frames 2, scroll bar 15 and margins 22 give 639, which is raised to the
// 720 minimum.
QSize CNotSearchedDlg::fittingSize() const {
    // Wide enough for whole reasons and tall enough for the rows, within most of the screen.
    int width = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < table_->columnCount(); ++column) width += table_->columnWidth(column);
    const QMargins margins = layout()->contentsMargins();
    width += margins.left() + margins.right();
    // At most 16 rows count toward the height; any further rows scroll.
    const int rows = std::min(table_->rowCount(), 16);
    int height = table_->horizontalHeader()->sizeHint().height() + 2 * table_->frameWidth() +
                 rows * table_->verticalHeader()->defaultSectionSize() +
                 table_->horizontalScrollBar()->sizeHint().height() + 3 * summary_->fontMetrics().height() + 48 +
                 margins.top() + margins.bottom();
    // Fallback area used when neither the parent nor the application has a screen.
    QRect screen(0, 0, 1280, 800);
    if (const QScreen* on = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        screen = on->availableGeometry();
    // max(720, …) keeps clamp's upper bound at or above its lower one, as std::clamp requires,
    // even on a screen narrower than 800. A 1280-wide screen allows up to 1152.
    width = std::clamp(width, 720, std::max(720, screen.width() * 9 / 10));
    height = std::clamp(height, 360, std::max(360, screen.height() * 8 / 10));
    return {width, height};
}

}  // namespace fendrake
