// SPDX-License-Identifier: MIT
#include "ui/results/ResultsModel.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <numeric>

#include "results/ResultColumns.h"

namespace fendrake {

namespace {

inline char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

}  // namespace

int CompareFolded(QStringView a, QStringView b)
{
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.data());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.data());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = fold(pa[i]);
        const char16_t cb = fold(pb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {

// A turn's share of building rows: painting and input keep their turns while a large batch
// goes in, and a million rows still go in within seconds.
constexpr qint64 kTurnNs = 8'000'000;
// A batch this small goes in at once; a turn builds at least this many before it looks at the
// clock, so that tests and small searches see their rows at once.
constexpr size_t kRowsBeforeClock = 1024;

}  // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent)
{
    pendingTimer_.setInterval(0);
    connect(&pendingTimer_, &QTimer::timeout, this, &ResultsModel::buildPending);
}

template <typename RecordAt>
size_t ResultsModel::insertRows(size_t count, RecordAt recordAt, bool bounded)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<ResultRow> built;
    size_t used = 0;
    for (; used < count; ++used) {
        if (bounded && built.size() >= kRowsBeforeClock && built.size() % 64 == 0 && clock.nsecsElapsed() > kTurnNs)
            break;
        if (const ResultRecord* record = recordAt(used))
            built.push_back(texts_.build(*record));
    }
    if (!built.empty()) {
        const int first = int(rows_.size());
        beginInsertRows({}, first, first + int(built.size()) - 1);
        for (ResultRow& row : built)
            rows_.push_back(std::move(row));
        endInsertRows();
    }
    return used;
}

void ResultsModel::append(const std::vector<const ResultRecord*>& batch)
{
    // A small batch goes in at once; a larger one is only copied now (far cheaper than
    // building its rows), so that this turn and each later one do one share of the work.
    size_t used = 0;
    if (pending_.empty() && batch.size() <= kRowsBeforeClock)
        used = insertRows(batch.size(), [&](size_t i) { return batch[i]; }, false);
    for (size_t i = used; i < batch.size(); ++i) {
        if (batch[i])
            pending_.push_back(*batch[i]);
    }
    if (!pending_.empty() && !pendingTimer_.isActive())
        pendingTimer_.start();
}

void ResultsModel::buildPending()
{
    const size_t used = insertRows(pending_.size(), [this](size_t i) { return &pending_[i]; }, true);
    pending_.erase(pending_.begin(), pending_.begin() + qsizetype(used));
    if (pending_.empty())
        pendingTimer_.stop();
}

void ResultsModel::flushPending()
{
    insertRows(pending_.size(), [this](size_t i) { return &pending_[i]; }, false);
    pending_.clear();
    pendingTimer_.stop();
}

void ResultsModel::appendWhole(const std::vector<const ResultRecord*>& batch)
{
    // The caller sizes these batches by the time they take, so they go in whole, after any
    // records still pending (whose order they keep).
    flushPending();
    insertRows(batch.size(), [&](size_t i) { return batch[i]; }, false);
}

void ResultsModel::clear()
{
    pendingTimer_.stop();
    pending_.clear();
    beginResetModel();
    rows_.clear();
    texts_.clear();
    endResetModel();
}

namespace {

using Order = std::vector<quint32>;

// Rows by a small number of distinct ranks (types, attribute texts, folders): one counting
// pass, no comparisons at all.
Order orderByRank(const RowBlocks& rows, quint32 rankCount, bool descending,
                  const std::function<quint32(const ResultRow&)>& rankOf)
{
    std::vector<quint32> ranks(rows.size());
    std::vector<quint32> start(size_t(rankCount) + 1, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        ranks[i] = descending ? rankCount - 1 - rankOf(rows[i]) : rankOf(rows[i]);
        ++start[ranks[i] + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    Order order(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        order[start[ranks[i]]++] = quint32(i);
    return order;
}

// Rows by an unsigned number: the key and the row packed in one integer when the key has 32
// bits, so that the sort moves and compares plain words.
template <typename Key>
Order orderByNumber(const RowBlocks& rows, bool descending, Key key)
{
    Order order(rows.size());
    if constexpr (sizeof(decltype(key(rows[0]))) <= 4) {
        std::vector<quint64> packed(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            packed[i] = (quint64(key(rows[i])) << 32) | i;
        if (descending)
            std::sort(packed.begin(), packed.end(), std::greater<>());
        else
            std::sort(packed.begin(), packed.end());
        for (size_t i = 0; i < rows.size(); ++i)
            order[i] = quint32(packed[i]);
    } else {
        struct Entry {
            quint64 key;
            quint32 row;
        };
        std::vector<Entry> entries(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            entries[i] = {quint64(key(rows[i])), quint32(i)};
        if (descending)
            std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
        else
            std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        for (size_t i = 0; i < rows.size(); ++i)
            order[i] = entries[i].row;
    }
    return order;
}

// Rows by a text, folded as CompareFolded folds it. Each key holds eight folded code units of
// its text from a depth on as two integers, so most comparisons are two integer compares on
// a compact array and never touch the texts. Rows whose eight units are equal (and whose
// text goes on) are sorted again among themselves by the next eight, until all differ.
class TextOrder {
public:
    TextOrder(const RowBlocks& rows, bool descending, const QString& (*text)(const ResultRow&))
        : descending_(descending)
    {
        keys_.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const QString& t = text(rows[i]);
            keys_[i] = {0, 0, reinterpret_cast<const char16_t*>(t.constData()), quint32(t.size()), quint32(i)};
        }
    }

    Order take()
    {
        struct Range {
            size_t begin, end;
            quint32 depth;
        };
        std::vector<Range> pending{{0, keys_.size(), 0}};
        while (!pending.empty()) {
            const Range r = pending.back();
            pending.pop_back();
            for (size_t i = r.begin; i < r.end; ++i)
                fill(keys_[i], r.depth);
            const auto less = [this, depth = r.depth](const Key& a, const Key& b) {
                return descending_ ? before(b, a, depth) : before(a, b, depth);
            };
            std::sort(keys_.begin() + qsizetype(r.begin), keys_.begin() + qsizetype(r.end), less);
            // Runs of equal windows whose texts go on are ordered by what follows.
            for (size_t i = r.begin; i < r.end;) {
                size_t j = i + 1;
                while (j < r.end && keys_[j].hi == keys_[i].hi && keys_[j].lo == keys_[i].lo)
                    ++j;
                // Within a run, texts that end in the window sort apart from those that go on.
                size_t k = i;
                while (k < j) {
                    size_t m = k + 1;
                    while (m < j && ends(keys_[m], r.depth) == ends(keys_[k], r.depth))
                        ++m;
                    if (m - k > 1 && !ends(keys_[k], r.depth))
                        pending.push_back({k, m, r.depth + kUnits});
                    k = m;
                }
                i = j;
            }
        }
        Order order(keys_.size());
        for (size_t i = 0; i < keys_.size(); ++i)
            order[i] = keys_[i].row;
        return order;
    }

private:
    static constexpr quint32 kUnits = 8;
    struct Key {
        quint64 hi;
        quint64 lo;
        const char16_t* text;
        quint32 size;
        quint32 row;
    };

    static quint64 pack(const Key& k, quint32 at)
    {
        quint64 v = 0;
        for (quint32 i = at; i < at + 4; ++i) {
            const char16_t c = i < k.size ? k.text[i] : u'\0';
            v = (v << 16) | quint64((c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c);
        }
        return v;
    }
    static void fill(Key& k, quint32 depth)
    {
        k.hi = pack(k, depth);
        k.lo = pack(k, depth + 4);
    }
    static bool ends(const Key& k, quint32 depth) { return k.size <= depth + kUnits; }
    // A text that ends within the window comes before one that goes on; two that end there
    // are equal windows padded alike, so the shorter one is the lesser.
    static bool before(const Key& a, const Key& b, quint32 depth)
    {
        if (a.hi != b.hi)
            return a.hi < b.hi;
        if (a.lo != b.lo)
            return a.lo < b.lo;
        const quint32 ta = ends(a, depth) ? a.size - std::min(a.size, depth) : kUnits + 1;
        const quint32 tb = ends(b, depth) ? b.size - std::min(b.size, depth) : kUnits + 1;
        return ta < tb;
    }

    bool descending_;
    std::vector<Key> keys_;
};

// Ranks of the distinct texts of a table: equal folded texts share a rank.
template <typename Text>
std::vector<quint32> textRanks(quint32 count, Text text)
{
    std::vector<quint32> byText(count);
    std::iota(byText.begin(), byText.end(), 0u);
    std::sort(byText.begin(), byText.end(), [&](quint32 a, quint32 b) { return CompareFolded(text(a), text(b)) < 0; });
    std::vector<quint32> rank(count);
    quint32 next = 0;
    for (size_t i = 0; i < byText.size(); ++i) {
        if (i > 0 && CompareFolded(text(byText[i]), text(byText[i - 1])) != 0)
            ++next;
        rank[byText[i]] = next;
    }
    return rank;
}

}  // namespace

std::vector<quint32> ResultsModel::sortedOrder(int columnId) const
{
    switch (columnId) {
    case kColumnName:
        return TextOrder(rows_, descending_, [](const ResultRow& r) -> const QString& { return r.nameText; }).take();
    case kColumnLocation: {
        // Rows of one folder share its text: the folders are ranked, not the rows.
        const std::vector<quint32> rank =
            textRanks(texts_.locationCount(), [this](quint32 i) -> QStringView { return texts_.location(i); });
        return orderByRank(rows_, texts_.locationCount(), descending_,
                           [&](const ResultRow& r) { return rank[r.locationIndex]; });
    }
    case kColumnSize:
        return orderByNumber(rows_, descending_, [](const ResultRow& r) { return r.sizeKB; });
    case kColumnType: {
        // Rows without a type (index -1) have the empty text, which sorts before any other.
        const quint32 types = quint32(texts_.typeCount());
        const std::vector<quint32> rank =
            textRanks(types + 1, [this](quint32 i) -> QStringView { return texts_.typeText(qint32(i) - 1); });
        return orderByRank(rows_, types + 1, descending_,
                           [&](const ResultRow& r) { return rank[size_t(r.iconIndex + 1)]; });
    }
    case kColumnCreated:
        return orderByNumber(rows_, descending_, [](const ResultRow& r) { return quint32(quint64(r.created)); });
    case kColumnChanged:
        return orderByNumber(rows_, descending_, [](const ResultRow& r) { return quint32(quint64(r.changed)); });
    case kColumnAttributes: {
        const std::vector<quint32> rank =
            textRanks(128, [this](quint32 bits) -> QStringView { return texts_.attributeText(quint8(bits)); });
        return orderByRank(rows_, 128, descending_, [&](const ResultRow& r) { return rank[r.attributeBits & 127]; });
    }
    }
    return {};
}

bool ResultsModel::sortByColumn(int columnId)
{
    if (rows_.empty())
        return false;
    descending_ = columnId == sortColumn_ ? !descending_ : true;
    sortColumn_ = columnId;
    const std::vector<quint32> order = sortedOrder(columnId);
    if (order.size() != rows_.size())
        return true;
    // A layout change, not a reset: the selection and the current row follow their files.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The rows move in place along the permutation's cycles, each once.
    std::vector<bool> placed(rows_.size(), false);
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (placed[i])
            continue;
        ResultRow held = std::move(rows_[i]);
        size_t at = i;
        while (true) {
            placed[at] = true;
            const size_t from = order[at];
            if (from == i) {
                rows_[at] = std::move(held);
                break;
            }
            rows_[at] = std::move(rows_[from]);
            at = from;
        }
    }
    const QModelIndexList before = persistentIndexList();
    if (!before.isEmpty()) {
        std::vector<quint32> newRow(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            newRow[order[i]] = quint32(i);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after.append(index.isValid() ? createIndex(int(newRow[size_t(index.row())]), index.column()) : QModelIndex());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

QString ResultsModel::cellText(int index, int columnId) const
{
    if (index < 0 || index >= int(rows_.size()))
        return {};
    const ResultRow& r = rows_[size_t(index)];
    switch (columnId) {
    case kColumnName: return r.nameText;
    case kColumnLocation: return r.locationText;
    case kColumnSize: return r.sizeText();
    case kColumnType: return texts_.typeText(r.iconIndex);
    case kColumnCreated: return r.createdText();
    case kColumnChanged: return r.changedText();
    case kColumnAttributes: return texts_.attributeText(r.attributeBits);
    }
    return {};
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kResultColumnCount;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() == kColumnName)
            return texts_.icon(rows_[size_t(index.row())].iconIndex);
        return {};
    case Qt::TextAlignmentRole:
        if (ResultColumnSpecs()[size_t(index.column())].rightAligned)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kResultColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return ResultColumnHeader(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((ResultColumnSpecs()[size_t(section)].rightAligned ? Qt::AlignRight : Qt::AlignLeft)
                                   | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

Qt::DropActions ResultsModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

}  // namespace fendrake
