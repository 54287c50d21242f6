// SPDX-License-Identifier: MIT
#include "network/NetTreeModel.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <mutex>

namespace fendrake {

// Mirrors one shown CNetNode for the view. A model index points to it through its internal
// pointer, and items_ finds it by id. Its children vector is separate from the node's: insertNode
// keeps it in label order, while the node keeps the provider's order.
struct NetTreeModel::Item {
    CNetNode* node = nullptr;  // owned by the parent's node (the root's by the model)
    Item* parent = nullptr;
    std::vector<std::unique_ptr<Item>> children;  // in label order
    quint64 id = 0;
    QString label;
    int image = ImageOther;
    bool hasChildren = false;
    bool ticked = false;
    bool expandedOnce = false;
    // readDone compares this number with the one a finished read carries. After a timeout, refresh
    // or removal, the late answer no longer matches and does nothing.
    quint64 request = 0;     // the read under way, 0 when none
    bool passDown = false;   // ticked while its children were still being read
    bool expandAll = false;  // an expand-all goes on below it when its children arrive
};

// Worker threads post their results through this while the model lives; the model's
// destructor clears it under the lock, so no result is posted to a dead object.
struct NetTreeModel::Link {
    // Held by a worker from its check of model until its result is posted, and by the destructor
    // while it clears model, so the two never interleave.
    std::mutex mutex;
    NetTreeModel* model = nullptr;
};

namespace {

// Carries the item's id rather than a pointer. If the item is removed before the event arrives,
// event() finds nothing in items_ and drops it.
class CheckChangedEvent : public QEvent {
public:
    explicit CheckChangedEvent(quint64 item) : QEvent(NetTreeModel::kCheckChangedEvent), item(item) {}
    quint64 item;
};

// Computer names compare without regard to case throughout the model: the computers list, ticks
// and collected names.
bool containsName(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

}  // namespace

// The root item takes the first id and exists before any read, so index(0, 0) always finds it.
// Setting rootNode_.treeItem links node and item the same way insertNode does for children.
NetTreeModel::NetTreeModel(std::shared_ptr<NetBrowser> browser, QObject* parent)
    : QAbstractItemModel(parent), browser_(std::move(browser)), link_(std::make_shared<Link>())
{
    link_->model = this;
    // Each provider waits on its own network; a few reads at once keep an expand-all short.
    pool_.setMaxThreadCount(6);
    root_ = std::make_unique<Item>();
    root_->node = &rootNode_;
    root_->id = nextId_++;
    root_->label = rootNode_.label();
    root_->image = rootNode_.image();
    root_->hasChildren = rootNode_.hasChildrenFlag();
    rootNode_.treeItem = root_->id;
    items_.insert(root_->id, root_.get());
}

// The order matters. Clearing the link first stops a finishing worker from posting to this object.
// clear() drops queued reads that have not started, cancel() makes running enumerate calls end
// soon, and waitForDone() then waits for them to return.
NetTreeModel::~NetTreeModel()
{
    {
        std::lock_guard lock(link_->mutex);
        link_->model = nullptr;
    }
    pool_.clear();
    browser_->cancel();
    pool_.waitForDone();
}

// ---------------------------------------------------------------------------------------------
// Item model

NetTreeModel::Item* NetTreeModel::itemOf(const QModelIndex& index) const
{
    // An invalid index stands for the invisible top level above the root.
    return index.isValid() ? static_cast<Item*>(index.internalPointer()) : nullptr;
}

// Items store no row, so the row is found by a linear search of the parent's children. A null item
// gives an invalid index, which parent() relies on for the root.
QModelIndex NetTreeModel::indexOf(const Item* item) const
{
    if (!item)
        return {};
    if (!item->parent)
        return createIndex(0, 0, const_cast<Item*>(item));
    const auto& siblings = item->parent->children;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == item; });
    return createIndex(static_cast<int>(it - siblings.begin()), 0, const_cast<Item*>(item));
}

QModelIndex NetTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The top level holds exactly one row, the root.
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, root_.get()) : QModelIndex();
    const Item* p = itemOf(parent);
    if (static_cast<std::size_t>(row) >= p->children.size())
        return {};
    return createIndex(row, 0, p->children[static_cast<std::size_t>(row)].get());
}

QModelIndex NetTreeModel::parent(const QModelIndex& child) const
{
    const Item* item = itemOf(child);
    return item ? indexOf(item->parent) : QModelIndex();
}

int NetTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const Item* item = itemOf(parent);
    // The invisible top level has one row, the root item.
    return item ? static_cast<int>(item->children.size()) : 1;
}

int NetTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool NetTreeModel::hasChildren(const QModelIndex& parent) const
{
    const Item* item = itemOf(parent);
    // True for the top level, for an item with child items, and for an item whose flag says
    // children may exist but have not been read. This lets the view show an expand button before
    // any read.
    return !item || !item->children.empty() || item->hasChildren;
}

QVariant NetTreeModel::data(const QModelIndex& index, int role) const
{
    const Item* item = itemOf(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return item->label;
    case Qt::CheckStateRole: return item->ticked ? Qt::Checked : Qt::Unchecked;
    case ImageRole: return item->image;
    case ComputerRole: return item->node->isComputer();
    default: return {};
    }
}

bool NetTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only check-state changes are accepted. They go through setTicked, so a click on the check
    // box takes the same path as a call from code.
    if (role != Qt::CheckStateRole || !itemOf(index))
        return false;
    setTicked(index, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags NetTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QModelIndex NetTreeModel::rootIndex() const
{
    return indexOf(root_.get());
}

const CNetNode* NetTreeModel::node(const QModelIndex& index) const
{
    const Item* item = itemOf(index);
    return item ? item->node : nullptr;
}

bool NetTreeModel::isTicked(const QModelIndex& index) const
{
    const Item* item = itemOf(index);
    return item && item->ticked;
}

void NetTreeModel::changed(Item* item)
{
    const QModelIndex i = indexOf(item);
    emit dataChanged(i, i);
}

// ---------------------------------------------------------------------------------------------
// Ticks

void NetTreeModel::setTicked(const QModelIndex& index, bool ticked)
{
    // Stores the state and repaints at once, but the spreading of the tick is deferred to a posted
    // event that event() handles later.
    Item* item = itemOf(index);
    if (!item)
        return;
    item->ticked = ticked;
    changed(item);
    QCoreApplication::postEvent(this, new CheckChangedEvent(item->id));
}

// Walks every shown item depth first. It only adds ticks and posts no event, so nothing expands
// and no tick passes down. Storing the names also makes computers read later come up ticked in
// finishRead.
void NetTreeModel::tickComputers(const QStringList& names)
{
    computers_ = names;
    std::vector<Item*> stack{root_.get()};
    while (!stack.empty()) {
        Item* item = stack.back();
        stack.pop_back();
        if (item->image == ImageComputer && !item->ticked && containsName(names, item->label)) {
            item->ticked = true;
            changed(item);
        }
        for (const auto& c : item->children)
            stack.push_back(c.get());
    }
}

bool NetTreeModel::event(QEvent* e)
{
    if (e->type() != kCheckChangedEvent)
        return QAbstractItemModel::event(e);
    // The event counts as handled even when its item is gone.
    if (Item* item = items_.value(static_cast<CheckChangedEvent*>(e)->item))
        checkChanged(item);
    return true;
}

void NetTreeModel::checkChanged(Item* item)
{
    const QModelIndex index = indexOf(item);
    // A ticked item is expanded and its read started. If the children are already enumerated,
    // expandItem inserts them synchronously and request stays 0, so the passTickDown below reaches
    // them directly.
    if (item->ticked) {
        emit expandRequested(index);
        expandItem(index);
    }
    // Children still being read take the tick when they arrive.
    item->passDown = item->ticked && item->request != 0;
    passTickDown(item);
    // Only the direct parent is unticked. This posts no event, so the untick goes no higher than
    // one level.
    if (!item->ticked && item->parent && item->parent->ticked) {
        item->parent->ticked = false;
        changed(item->parent);
    }
    emit tickChanged(index);
}

// Every child gets its own event even when its state already matches. Each ticked child then
// expands and passes the tick on, one level per event.
void NetTreeModel::passTickDown(Item* item)
{
    for (const auto& c : item->children) {
        if (c->ticked != item->ticked) {
            c->ticked = item->ticked;
            changed(c.get());
        }
        QCoreApplication::postEvent(this, new CheckChangedEvent(c->id));
    }
}

// Runs two passes. The first gathers the labels of ticked leaf computers. The second walks leaves
// in display order (children are pushed in reverse so they pop in order), appends ticked computers
// and removes unticked labels. For example, if the list holds "PC1" and PC1 is unticked under one
// provider but ticked under another, it stays.
void NetTreeModel::collectTickedComputers(QStringList& list) const
{
    // A computer shown by several providers counts as ticked when it is ticked anywhere; an
    // unticked copy under another provider must not remove it again.
    QStringList tickedAnywhere;
    std::vector<const Item*> stack{root_.get()};
    while (!stack.empty()) {
        const Item* item = stack.back();
        stack.pop_back();
        if (item->children.empty() && item->ticked && item->image == ImageComputer)
            tickedAnywhere << item->label;
        for (const auto& c : item->children)
            stack.push_back(c.get());
    }
    stack = {root_.get()};
    while (!stack.empty()) {
        const Item* item = stack.back();
        stack.pop_back();
        if (!item->children.empty()) {
            for (auto it = item->children.rbegin(); it != item->children.rend(); ++it)
                stack.push_back(it->get());
            continue;
        }
        if (item->ticked) {
            if (item->image == ImageComputer && !containsName(list, item->label))
                list.append(item->label);
        } else if (!containsName(tickedAnywhere, item->label)) {
            const auto at = std::find_if(list.begin(), list.end(), [&](const QString& n) {
                return n.compare(item->label, Qt::CaseInsensitive) == 0;
            });
            if (at != list.end())
                list.erase(at);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reading children

void NetTreeModel::setPending(int delta)
{
    // The signal fires only when the count crosses zero. Going from 0 to 1 emits
    // busyChanged(true); going from 1 to 2 emits nothing.
    const bool was = pending_ > 0;
    pending_ += delta;
    if (was != (pending_ > 0))
        emit busyChanged(pending_ > 0);
}

void NetTreeModel::expandItem(const QModelIndex& index)
{
    Item* item = itemOf(index);
    if (!item || item->expandedOnce || !item->hasChildren)
        return;
    // Set before the read starts, so later expansions of the same item do nothing until refresh
    // resets it.
    item->expandedOnce = true;
    if (item->node->enumerated) {
        finishRead(item, 0, {});
        return;
    }
    const quint64 request = nextRequest_++;
    item->request = request;
    setPending(+1);
    const quint64 id = item->id;
    auto link = link_;
    auto browser = browser_;
    const NetResource resource = item->node->resource;
    // The worker captures copies of the link, the browser's shared pointer and the resource, never
    // this or the item. It can therefore finish after the item or the model is gone.
    pool_.start([link, browser, resource, id, request] {
        QList<NetResource> entries;
        const quint32 error = browser->enumerate(resource, &entries);
        // The lock is taken only after the blocking enumerate returns, so the destructor never
        // waits on the network while holding it.
        std::lock_guard lock(link->mutex);
        if (!link->model)
            return;
        // The queued call runs readDone on the model's thread with its own copy of the entries.
        QMetaObject::invokeMethod(link->model, [model = link->model, id, request, error, entries] {
            model->readDone(id, request, error, entries);
        }, Qt::QueuedConnection);
    });
    // Races the worker's answer. Whichever arrives first clears request, and readDone ignores the
    // other. The timer's context is this, so it is dropped if the model is destroyed first.
    QTimer::singleShot(timeoutMs_, this, [this, id, request] { readDone(id, request, NetErrorTimeout, {}); });
}

void NetTreeModel::readDone(quint64 itemId, quint64 request, quint32 error, const QList<NetResource>& entries)
{
    Item* item = items_.value(itemId);
    // A refreshed or removed item, or an answer after the timeout already failed the read.
    if (!item || item->request != request)
        return;
    // Clearing request here means pending is decremented once per read, whichever answer comes
    // first.
    item->request = 0;
    setPending(-1);
    finishRead(item, ApplyRead(*item->node, error, entries), entries);
}

// Creates an item for each of the node's children and ticks those whose label is in computers_. If
// at least one child was ticked and every child was ticked, the parent is ticked too: with 3 of 3
// children listed it is ticked, with 2 of 3 it is not.
void NetTreeModel::finishRead(Item* item, quint32 error, const QList<NetResource>&)
{
    if (error == 0) {
        std::size_t ticked = 0;
        for (const auto& child : item->node->children) {
            insertNode(child.get(), item);
            if (containsName(computers_, child->label())) {
                Item* shown = items_.value(child->treeItem);
                shown->ticked = true;
                changed(shown);
                ++ticked;
            }
        }
        if (ticked > 0 && ticked == item->node->children.size() && !item->ticked) {
            item->ticked = true;
            changed(item);
        }
    }
    // An empty or failed read removes the item's expand button.
    if (item->node->children.empty() || error != 0) {
        item->hasChildren = false;
        changed(item);
    }
    // A tick that arrived while the read was under way is handed down now, but only if the item is
    // still ticked.
    if (item->passDown) {
        item->passDown = false;
        if (item->ticked)
            passTickDown(item);
    }
    emit itemEnumerated(indexOf(item), error);
    // An expand-all waiting on this item continues below it and settles the one count this item
    // held.
    if (item->expandAll) {
        item->expandAll = false;
        for (const auto& c : item->children)
            expandAllFrom(c.get());
        expandAllDone();
    }
}

void NetTreeModel::insertNode(CNetNode* node, Item* parent)
{
    auto item = std::make_unique<Item>();
    item->node = node;
    item->parent = parent;
    item->id = nextId_++;
    item->label = node->label();
    item->image = node->image();
    item->hasChildren = node->hasChildrenFlag();
    node->treeItem = item->id;
    // Sorted by label; an equal label goes after the ones already there.
    auto& siblings = parent->children;
    // upper_bound with a case-insensitive compare places an equal label after its equals. For
    // example, inserting "beta" beside "alpha" and "Beta" puts it after "Beta".
    const auto at = std::upper_bound(siblings.begin(), siblings.end(), item->label,
                                     [](const QString& label, const std::unique_ptr<Item>& c) {
                                         return label.compare(c->label, Qt::CaseInsensitive) < 0;
                                     });
    const int row = static_cast<int>(at - siblings.begin());
    // The item is registered and stored between beginInsertRows and endInsertRows, so views see
    // the new row only in a consistent state.
    beginInsertRows(indexOf(parent), row, row);
    items_.insert(item->id, item.get());
    siblings.insert(at, std::move(item));
    endInsertRows();
}

// ---------------------------------------------------------------------------------------------
// Expand all and Refresh

void NetTreeModel::expandAll(const QModelIndex& index)
{
    Item* item = itemOf(index);
    if (!item)
        return;
    // This call holds one count and releases it at the end. Each item left waiting for its read
    // adds one, which finishRead or forget releases. expandAllFinished therefore fires once no
    // item is waiting.
    ++expandAllOutstanding_;
    expandAllFrom(item);
    expandAllDone();
}

void NetTreeModel::expandAllFrom(Item* item)
{
    // An item with child items is already read, so it only recurses. Otherwise it is expanded. If
    // the read finished synchronously, the loop below visits the new items; if the read is under
    // way, it is marked to continue when the answer arrives.
    if (item->children.empty()) {
        if (!item->hasChildren)
            return;
        const QModelIndex index = indexOf(item);
        emit expandRequested(index);
        expandItem(index);
        if (item->request != 0) {
            item->expandAll = true;
            ++expandAllOutstanding_;
            return;
        }
    }
    for (std::size_t i = 0; i < item->children.size(); ++i)
        expandAllFrom(item->children[i].get());
}

void NetTreeModel::expandAllDone()
{
    if (--expandAllOutstanding_ == 0)
        emit expandAllFinished();
}

// Refresh abandons any read under way by zeroing request, so that read's answer is ignored. It
// removes the items before clearing the nodes, because items point to nodes, and resets the flags
// so expandItem reads again. Collapse, expand and expand-all then reread every level below.
bool NetTreeModel::refresh(const QModelIndexList& selected)
{
    if (selected.size() != 1)
        return false;
    Item* item = itemOf(selected.first());
    if (!item || item->node->isComputer())
        return false;
    if (item->request != 0) {
        item->request = 0;
        setPending(-1);
    }
    removeChildItems(item);
    ClearChildren(*item->node);
    item->node->enumerated = false;
    item->hasChildren = true;
    item->expandedOnce = false;
    item->passDown = false;
    changed(item);
    const QModelIndex index = indexOf(item);
    emit collapseRequested(index);
    emit expandRequested(index);
    ++expandAllOutstanding_;
    expandAllFrom(item);
    expandAllDone();
    return true;
}

void NetTreeModel::removeChildItems(Item* item)
{
    if (item->children.empty())
        return;
    // Each child is forgotten between beginRemoveRows and endRemoveRows, before clear() frees the
    // items.
    beginRemoveRows(indexOf(item), 0, static_cast<int>(item->children.size()) - 1);
    for (const auto& c : item->children)
        forget(c.get());
    item->children.clear();
    endRemoveRows();
}

void NetTreeModel::forget(Item* item)
{
    // Dropping the id makes late events and answers find nothing. The pending and expand-all
    // counts this item held are released, so busyChanged and expandAllFinished still fire.
    items_.remove(item->id);
    if (item->request != 0)
        setPending(-1);
    if (item->expandAll) {
        item->expandAll = false;
        expandAllDone();
    }
    for (const auto& c : item->children)
        forget(c.get());
}

}  // namespace fendrake
