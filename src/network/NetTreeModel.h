// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractItemModel>
#include <QEvent>
#include <QHash>
#include <QStringList>
#include <QThreadPool>
#include <memory>
#include <vector>

#include "network/NetNode.h"

namespace fendrake {

class NetNeighbourhood;

// The network tree as an item model: one item per shown node, with its label, image, has-
// children flag and check box. The root item "Entire Network" exists from construction; the
// children of an item are read the first time it is expanded, on a worker thread, and inserted
// in label order when they arrive (the window never waits on the network). A read that fails,
// returns nothing or takes longer than the enumeration timeout leaves the item without an
// expand button.
//
// Ticks travel as posted events (kCheckChangedEvent): a ticked item expands and hands its
// state to its direct children, which do the same one event later; an unticked item unticks
// its parent only. Views show the items and forward their expansions to expandItem(); the
// model asks them to expand or collapse items through expandRequested/collapseRequested.
//
// Thread safety: lives on the user-interface thread; only the browser runs elsewhere.
class NetTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { ImageRole = Qt::UserRole + 1, ComputerRole };
    static constexpr QEvent::Type kCheckChangedEvent = static_cast<QEvent::Type>(1478);

    // The browser must be safe for concurrent use; the model keeps it while reads run.
    explicit NetTreeModel(std::shared_ptr<NetBrowser> browser, QObject* parent = nullptr);
    ~NetTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QModelIndex rootIndex() const;
    const CNetNode* node(const QModelIndex& index) const;
    bool isTicked(const QModelIndex& index) const;

    // The names whose computers come up ticked when their parent is first expanded.
    void setComputersList(const QStringList& names) { computers_ = names; }
    const QStringList& computersList() const { return computers_; }
    // Sets the list and ticks the computers already shown that it names.
    void tickComputers(const QStringList& names);
    // Ticks or unticks an item as a click on its check box does.
    void setTicked(const QModelIndex& index, bool ticked);

    // The first expansion of an item: starts reading its children (once; later calls do nothing).
    void expandItem(const QModelIndex& index);
    // Expands the item unless it has child items already, then does the same for each child
    // item, also those that arrive later; expandAllFinished() when nothing is left to read.
    void expandAll(const QModelIndex& index);
    // Refresh of the one selected item: drops its children and reads them again, with every
    // level below. Does nothing (and returns false) for a computer or another than one item.
    bool refresh(const QModelIndexList& selected);

    // Appends the labels of the ticked computers shown (no name twice, ignoring case) and
    // removes a shown, unticked computer's name unless the same computer is ticked under
    // another provider; only items with no child items count.
    void collectTickedComputers(QStringList& list) const;

    int pendingReads() const { return pending_; }
    bool busy() const { return pending_ > 0; }
    // Longest wait for one read, after which the item counts as failed.
    void setEnumerationTimeout(int ms) { timeoutMs_ = ms; }

signals:
    void expandRequested(const QModelIndex& index);
    void collapseRequested(const QModelIndex& index);
    void busyChanged(bool busy);
    // The children of the item arrived and are shown (error 0), or its read failed.
    void itemEnumerated(const QModelIndex& index, quint32 error);
    void expandAllFinished();
    // A tick change has travelled through an item (the form's check-changed message).
    void tickChanged(const QModelIndex& index);

protected:
    bool event(QEvent* e) override;

private:
    struct Item;
    struct Link;

    Item* itemOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Item* item) const;
    void insertNode(CNetNode* node, Item* parent);
    void readDone(quint64 itemId, quint64 request, quint32 error, const QList<NetResource>& entries);
    void finishRead(Item* item, quint32 error, const QList<NetResource>& entries);
    void checkChanged(Item* item);
    void passTickDown(Item* item);
    void expandAllFrom(Item* item);
    void removeChildItems(Item* item);
    void forget(Item* item);
    void setPending(int delta);
    void expandAllDone();
    void changed(Item* item);

    std::shared_ptr<NetBrowser> browser_;
    std::shared_ptr<Link> link_;  // how worker threads reach this model while it lives
    QThreadPool pool_;
    CNetNode rootNode_;
    std::unique_ptr<Item> root_;
    QHash<quint64, Item*> items_;  // by id; ids outlive items, so late events find nothing
    quint64 nextId_ = 1;
    quint64 nextRequest_ = 1;
    int pending_ = 0;
    int expandAllOutstanding_ = 0;
    int timeoutMs_ = 30000;
    QStringList computers_;
};

}  // namespace fendrake
