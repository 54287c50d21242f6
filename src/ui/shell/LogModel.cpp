// SPDX-License-Identifier: MIT
#include "ui/shell/LogModel.h"

#include <limits>

namespace fendrake {

LogModel::LogModel(QObject* parent) : QAbstractListModel(parent) {}

void LogModel::setIcons(std::vector<QIcon> icons) {
    icons_ = std::move(icons);
    // Only the decoration role is announced, over every row; with no rows the range would run from
    // row 0 to row -1, so nothing is emitted.
    if (!lines_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

void LogModel::addLines(std::vector<Line> lines) {
    if (lines.empty()) return;
    // A view addresses rows with int; beyond that the oldest lines are what the user loses.
    constexpr std::size_t kMaxRows = std::size_t(std::numeric_limits<int>::max() - 1);
    // Trims when the total would pass kMaxRows, and min keeps the subtraction from wrapping. The
    // oldest lines sit at the front of the deque and in the bottom rows, so the rows from keep
    // onward go. For example, with kMaxRows 10, 8 lines held and 5 added, keep is 5, rows 5 to 7
    // are removed, and the list ends at 10.
    if (lines.size() > kMaxRows - std::min(lines_.size(), kMaxRows)) {
        const std::size_t keep = kMaxRows - lines.size();
        beginRemoveRows({}, int(keep), rowCount() - 1);
        lines_.erase(lines_.begin(), lines_.end() - std::ptrdiff_t(keep));
        endRemoveRows();
    }
    // Appending at the back of the deque puts the new lines at rows 0 to n-1, with the last one at
    // row 0.
    beginInsertRows({}, 0, int(lines.size()) - 1);
    std::move(lines.begin(), lines.end(), std::back_inserter(lines_));
    endInsertRows();
}

void LogModel::clear() {
    if (lines_.empty()) return;
    beginResetModel();
    // Swapping with an empty deque releases its storage, not only its elements.
    std::deque<Line>().swap(lines_);
    endResetModel();
}

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() != 0) return {};
    const Line& line = lineAtRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return line.stamp.isEmpty() ? line.text : line.stamp + line.text;
    case Qt::DecorationRole:
        if (line.image >= 0 && std::size_t(line.image) < icons_.size()) return icons_[std::size_t(line.image)];
        return {};
    case ColourRole:
        return line.colour;

    default:
        return {};
    }
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // One column with an empty heading.
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) return QString();
    return {};
}

}  // namespace fendrake
