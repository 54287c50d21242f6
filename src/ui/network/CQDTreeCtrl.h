// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QTreeView>
#include <memory>

#include "network/NetTreeModel.h"

class QAction;
class QLabel;
class QStyle;

namespace fendrake {

class NetBrowser;

// The tree's five images in the order of NetImage. Workgroups, computers and other entries come
// from the icon theme with the style's own pictures as fall-back; the root and the providers
// are pictures of our own, since themes have none for them (a fall-back shared with the
// workgroups made them look alike).
QList<QIcon> NetTreeImages(const QStyle* style);

// The network tree of the search form: "Entire Network", its providers, their workgroups and
// domains and the computers in them, each with a check box. Items are read when first
// expanded, off the window's thread; "Enumerating network... please wait." shows while reads
// are under way and the expansion completes when the children arrive. Ticking an item ticks its
// subtree one level per queued event; unticking one unticks its parent.
//
// Selection: several items (plain click selects one, Ctrl toggles, Shift takes a range,
// dragging on empty space takes a rectangle); a right click selects like a plain click and
// opens the "Refresh" menu while exactly one item is selected.
class CQDTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    // browser: where the neighbourhood is read; none: the desktop's providers.
    explicit CQDTreeCtrl(QWidget* parent = nullptr, std::shared_ptr<NetBrowser> browser = nullptr);
    ~CQDTreeCtrl() override;

    // The ticked computers shown, each name once (ComputersList of a search).
    QStringList collectTickedComputers() const;
    // Computers named here come up ticked (now, and when their parent is first read).
    void tickComputers(const QStringList& names);
    // Expands the whole tree (reading every level not yet read) and collapses it again when
    // the last read is in, as after loading a search options file.
    void expandAllOnce();
    // Refresh of the selected item (the context menu's command).
    void refreshSelected();

    NetTreeModel& netModel() { return *model_; }
    QAction* refreshAction() const { return refresh_; }
    bool progressShown() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void busyChanged(bool busy);
    void placeProgress();
    void fitColumn();
    void itemCollapsed(const QModelIndex& index);

    std::unique_ptr<NetTreeModel> model_;
    QAction* refresh_ = nullptr;
    QLabel* progress_ = nullptr;
    bool collapseAfterExpandAll_ = false;
};

}  // namespace fendrake
