// SPDX-License-Identifier: MIT
#include "ui/network/CQDTreeCtrl.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include "network/NetNeighbourhood.h"

// The resources of a static library are linked in only when something refers to them.
static void LoadNetworkResources() { Q_INIT_RESOURCE(network); }

namespace fendrake {

namespace {

// Draws each item's image from the model's image number (NetTreeImages).
class NetImageDelegate : public QStyledItemDelegate {
public:
    // The icon list is built once, from the view's style, when the delegate is made; the view is
    // the delegate's parent, so it is destroyed with the tree.
    explicit NetImageDelegate(QWidget* view) : QStyledItemDelegate(view), icons_(NetTreeImages(view->style())) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // An image number outside the icon list leaves the item exactly as the base delegate drew
        // it.
        const int image = index.data(NetTreeModel::ImageRole).toInt();
        if (image >= 0 && image < icons_.size()) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = icons_[image];
            option->decorationSize = QSize(16, 16);
        }
    }

private:
    QList<QIcon> icons_;
};

// Tests strict descent: the walk starts at the parent, so an index is never below itself. For
// example, isBelow(W, W) is false, while a computer under workgroup W gives true.
bool isBelow(QModelIndex index, const QModelIndex& ancestor)
{
    for (index = index.parent(); index.isValid(); index = index.parent()) {
        if (index == ancestor)
            return true;
    }
    return false;
}

}  // namespace

QList<QIcon> NetTreeImages(const QStyle* style)
{
    // The ":/" pictures below exist only once the network resources are loaded, so this call must
    // come before they are built.
    LoadNetworkResources();
    return {
        QIcon::fromTheme(QStringLiteral("network-workgroup"), style->standardIcon(QStyle::SP_DirLinkIcon)),
        QIcon::fromTheme(QStringLiteral("computer"), style->standardIcon(QStyle::SP_ComputerIcon)),
        QIcon(QStringLiteral(":/fendrake/network/icons/entire-network.svg")),
        QIcon(QStringLiteral(":/fendrake/network/icons/network-provider.svg")),
        QIcon::fromTheme(QStringLiteral("folder-remote"), style->standardIcon(QStyle::SP_DirIcon)),
    };
}

CQDTreeCtrl::CQDTreeCtrl(QWidget* parent, std::shared_ptr<NetBrowser> browser)
    : QTreeView(parent),
      model_(std::make_unique<NetTreeModel>(browser ? std::move(browser) : NetNeighbourhood::standard()))
{
    setObjectName(QStringLiteral("networkTree"));
    setAccessibleName(tr("Network neighbourhood"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(true);
    setIconSize(QSize(16, 16));
    setItemDelegate(new NetImageDelegate(this));
    setModel(model_.get());
    // The column is as wide as the tree or its widest label, so a long name deep in the narrow
    // tree scrolls sideways instead of being cut short, and a selected row spans the tree.
    header()->setStretchLastSection(false);
    // Fixed mode stops the header from sizing the column itself. fitColumn sets its width instead.
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    // The call is queued so the width is measured after the view has laid out the rows that were
    // just expanded, inserted or removed.
    const auto fit = [this] { QMetaObject::invokeMethod(this, &CQDTreeCtrl::fitColumn, Qt::QueuedConnection); };
    connect(this, &QTreeView::expanded, this, fit);
    connect(this, &QTreeView::collapsed, this, fit);
    connect(model_.get(), &QAbstractItemModel::rowsInserted, this, fit);
    connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, fit);
    connect(model_.get(), &QAbstractItemModel::modelReset, this, fit);

    // Expanding an item asks the model to read its children. The model answers later through
    // expandRequested or itemEnumerated.
    connect(this, &QTreeView::expanded, model_.get(), &NetTreeModel::expandItem);
    connect(this, &QTreeView::collapsed, this, &CQDTreeCtrl::itemCollapsed);
    connect(model_.get(), &NetTreeModel::expandRequested, this, [this](const QModelIndex& i) { expand(i); });
    connect(model_.get(), &NetTreeModel::collapseRequested, this, [this](const QModelIndex& i) { collapse(i); });
    connect(model_.get(), &NetTreeModel::itemEnumerated, this, [this](const QModelIndex& i, quint32) {
        // An item that turned out empty loses its expand button.
        if (!model_->hasChildren(i))
            collapse(i);
        viewport()->update();
    });
    connect(model_.get(), &NetTreeModel::busyChanged, this, &CQDTreeCtrl::busyChanged);
    // The collapse happens only for the expansion started by expandAllOnce. The flag is cleared
    // first, so it happens once.
    connect(model_.get(), &NetTreeModel::expandAllFinished, this, [this] {
        if (collapseAfterExpandAll_) {
            collapseAfterExpandAll_ = false;
            collapseAll();
        }
    });

    refresh_ = new QAction(tr("&Refresh"), this);
    refresh_->setShortcut(QKeySequence::Refresh);
    // The widget context keeps the Refresh key working only while the tree has focus.
    refresh_->setShortcutContext(Qt::WidgetShortcut);
    refresh_->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    connect(refresh_, &QAction::triggered, this, &CQDTreeCtrl::refreshSelected);
    // The action is added to the widget so its shortcut works without the menu being open.
    addAction(refresh_);

    progress_ = new QLabel(tr("Enumerating network... please wait."), this);
    progress_->setObjectName(QStringLiteral("networkProgress"));
    progress_->setAccessibleName(progress_->text());
    progress_->setAlignment(Qt::AlignCenter);
    progress_->setFrameShape(QFrame::StyledPanel);
    progress_->setAutoFillBackground(true);
    progress_->setMargin(8);
    // The form's tree is narrow: the text wraps rather than losing its ends.
    progress_->setWordWrap(true);
    // The label stays hidden until the model reports it is busy.
    progress_->hide();
}

CQDTreeCtrl::~CQDTreeCtrl()
{
    // The view lets go of the model before the model (and its reads) end.
    setModel(nullptr);
}

QStringList CQDTreeCtrl::collectTickedComputers() const
{
    QStringList list;
    model_->collectTickedComputers(list);
    return list;
}

void CQDTreeCtrl::tickComputers(const QStringList& names)
{
    model_->tickComputers(names);
}

void CQDTreeCtrl::expandAllOnce()
{
    // The flag is set before the expansion starts, so an expandAllFinished sent during or after it
    // collapses the tree.
    collapseAfterExpandAll_ = true;
    model_->expandAll(model_->rootIndex());
}

void CQDTreeCtrl::refreshSelected()
{
    // The current index moves to the first selected row only when the model reports that it
    // started a refresh.
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (model_->refresh(selected))
        setCurrentIndex(selected.first());
}

bool CQDTreeCtrl::progressShown() const
{
    return progress_->isVisible();
}

void CQDTreeCtrl::busyChanged(bool busy)
{
    if (busy) {
        // The label is placed before it is shown so it appears already sized. raise() keeps it
        // above the viewport's rows.
        placeProgress();
        progress_->show();
        progress_->raise();
        setCursor(Qt::BusyCursor);
    } else {
        progress_->hide();
        unsetCursor();
    }
}

void CQDTreeCtrl::placeProgress()
{
    // One line where the tree is wide enough, else as many as the text needs at the tree's width.
    const QMargins frame = progress_->contentsMargins();
    // Example: a label text 250 px wide with margin 8 gives 250 + 16 + frame margins + 2. In a
    // tree 200 px wide, w is 200 and the height is whatever the wrapped text needs at 200 px,
    // capped at the tree's height. The label is then centred.
    const int oneLine = progress_->fontMetrics().horizontalAdvance(progress_->text()) + 2 * progress_->margin() +
                        frame.left() + frame.right() + 2;
    const int w = std::max(1, std::min(oneLine, width()));
    const int h = std::min(progress_->heightForWidth(w), height());
    progress_->resize(w, h);
    progress_->move((width() - w) / 2, (height() - h) / 2);
}

void CQDTreeCtrl::resizeEvent(QResizeEvent* event)
{
    // A resize can change the label's wrapping and the viewport width, so both are recomputed.
    QTreeView::resizeEvent(event);
    placeProgress();
    fitColumn();
}

void CQDTreeCtrl::fitColumn()
{
    // The column is never narrower than the viewport, so a selected row spans the tree. A wider
    // label makes it scroll sideways.
    header()->resizeSection(0, std::max(viewport()->width(), sizeHintForColumn(0)));
}

void CQDTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    // A right click without Ctrl or Shift selects like a plain click.
    if (event->button() == Qt::RightButton && !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Returning here skips the base handling, so a right click never starts a drag or a
            // rubber band. A right click on empty space falls through to it.
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void CQDTreeCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    if (selectionModel()->selectedRows().size() != 1)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("NETTREE"));
    menu.addAction(refresh_);
    const QModelIndex current = selectionModel()->selectedRows().first();
    // Computers cannot be refreshed. The action is re-enabled after the menu closes so its
    // shortcut works for other items.
    refresh_->setEnabled(!current.data(NetTreeModel::ComputerRole).toBool());
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard)
        at = viewport()->mapToGlobal(visualRect(current).center());
    menu.exec(at);
    refresh_->setEnabled(true);
}

// Collapsing an item whose hidden descendant is selected moves the selection to that item.
void CQDTreeCtrl::itemCollapsed(const QModelIndex& index)
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    // Example: with a computer C under workgroup W selected, collapsing W moves the selection to
    // W. Collapsing C itself leaves the selection alone.
    const bool hidden = std::any_of(selected.begin(), selected.end(), [&](const QModelIndex& s) { return isBelow(s, index); });
    if (hidden)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace fendrake
