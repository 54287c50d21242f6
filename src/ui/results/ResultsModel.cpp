// SPDX-License-Identifier: MIT
#include "ui/results/ResultsModel.h"

#include <algorithm>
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

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultsModel::append(const std::vector<const ResultRecord*>& batch)
{
    size_t count = 0;
    for (const ResultRecord* record : batch)
        count += record ? 1 : 0;
    if (count == 0)
        return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(count) - 1);
    rows_.reserve(rows_.size() + count);
    for (const ResultRecord* record : batch) {
        if (record)
            rows_.push_back(texts_.build(*record));
    }
    endInsertRows();
}

void ResultsModel::clear()
{
    beginResetModel();
    std::vector<ResultRow>().swap(rows_);
    texts_.clear();
    endResetModel();
}

template <typename Less>
void ResultsModel::sortRows(Less less)
{
    // The rows are ordered through a vector of indexes and moved once: a row is much larger
    // than an index, and the sort moves each entry many times.
    std::vector<quint32> order(rows_.size());
    std::iota(order.begin(), order.end(), 0u);
    if (descending_)
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return less(rows_[b], rows_[a]); });
    else
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return less(rows_[a], rows_[b]); });
    std::vector<ResultRow> sorted;
    sorted.reserve(rows_.size());
    for (quint32 i : order)
        sorted.push_back(std::move(rows_[i]));
    rows_.swap(sorted);
}

template <typename Text>
void ResultsModel::sortByText(Text text)
{
    // The keys sit in one compact array, so a comparison reads the two texts and nothing of the
    // rows; rows of one folder share their location text, which compares equal at once.
    struct Key {
        const char16_t* data;
        quint32 size;
        quint32 row;
    };
    std::vector<Key> keys;
    keys.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QString& t = text(rows_[i]);
        keys.push_back({reinterpret_cast<const char16_t*>(t.constData()), quint32(t.size()), quint32(i)});
    }
    const auto less = [](const Key& a, const Key& b) {
        return a.data != b.data && CompareFolded(QStringView(a.data, a.size), QStringView(b.data, b.size)) < 0;
    };
    if (descending_)
        std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return less(b, a); });
    else
        std::sort(keys.begin(), keys.end(), less);
    std::vector<ResultRow> sorted;
    sorted.reserve(rows_.size());
    for (const Key& k : keys)
        sorted.push_back(std::move(rows_[k.row]));
    rows_.swap(sorted);
}

bool ResultsModel::sortByColumn(int columnId)
{
    if (rows_.empty())
        return false;
    descending_ = columnId == sortColumn_ ? !descending_ : true;
    sortColumn_ = columnId;
    // A reset rather than a layout change: after a sort the old selection marks would sit on
    // other files, and keeping a million persistent indexes in step costs more than the sort.
    beginResetModel();
    switch (columnId) {
    case kColumnName:
        sortByText([](const ResultRow& r) -> const QString& { return r.nameText; });
        break;
    case kColumnLocation:
        sortByText([](const ResultRow& r) -> const QString& { return r.locationText; });
        break;
    case kColumnSize:
        sortRows([](const ResultRow& a, const ResultRow& b) { return a.sizeKB < b.sizeKB; });
        break;
    case kColumnType: {
        // Few distinct types: rank them once, then compare ranks.
        std::vector<qint32> byText(size_t(texts_.typeCount()));
        std::iota(byText.begin(), byText.end(), 0);
        std::sort(byText.begin(), byText.end(), [&](qint32 a, qint32 b) {
            return CompareFolded(texts_.typeText(a), texts_.typeText(b)) < 0;
        });
        std::vector<qint32> rank(byText.size());
        for (size_t i = 0; i < byText.size(); ++i)
            rank[size_t(byText[i])] = i > 0 && CompareFolded(texts_.typeText(byText[i]), texts_.typeText(byText[i - 1])) == 0
                ? rank[size_t(byText[i - 1])]
                : qint32(i);
        const auto rankOf = [&](const ResultRow& r) { return r.iconIndex < 0 ? -1 : rank[size_t(r.iconIndex)]; };
        sortRows([&](const ResultRow& a, const ResultRow& b) { return rankOf(a) < rankOf(b); });
        break;
    }
    case kColumnCreated:
        sortRows([](const ResultRow& a, const ResultRow& b) { return a.createdKey < b.createdKey; });
        break;
    case kColumnChanged:
        sortRows([](const ResultRow& a, const ResultRow& b) { return a.changedKey < b.changedKey; });
        break;
    case kColumnAttributes: {
        std::array<int, 128> rank{};
        std::array<int, 128> byText{};
        std::iota(byText.begin(), byText.end(), 0);
        std::sort(byText.begin(), byText.end(), [&](int a, int b) {
            return CompareFolded(texts_.attributeText(quint8(a)), texts_.attributeText(quint8(b))) < 0;
        });
        for (int i = 0; i < 128; ++i)
            rank[size_t(byText[size_t(i)])] = i;
        sortRows([&](const ResultRow& a, const ResultRow& b) { return rank[a.attributeBits & 127] < rank[b.attributeBits & 127]; });
        break;
    }
    default:
        break;
    }
    endResetModel();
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
    case kColumnSize: return r.sizeText().toString();
    case kColumnType: return texts_.typeText(r.iconIndex);
    case kColumnCreated: return r.createdText().toString();
    case kColumnChanged: return r.changedText().toString();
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
