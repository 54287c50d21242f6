// SPDX-License-Identifier: MIT
#include "ui/shell/PlaceholderPanes.h"

#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QVBoxLayout>

#include "engine/run/SearchEngine.h"
#include "options/SearchOptions.h"
#include "options/SearchOptionsFile.h"
#include "results/ResultRecord.h"
#include "ui/common/DesktopContext.h"

namespace fendrake {

// The found files by full path, added a batch at a time.
class PlaceholderResultsPane::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // A flat list: a valid parent has no children, and the top level has one row per stored path.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(paths_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        // Answers only DisplayRole, and returns an empty value for rows past the end.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(paths_.size())) return {};
        return paths_[std::size_t(index.row())];
    }
    void add(const std::vector<const ResultRecord*>& batch) {
        if (batch.empty()) return;
        // New rows follow the existing ones: 10 stored paths and a batch of 3 announce rows 10 to
        // 12. An empty batch returns earlier, because a last row below the first is not a valid
        // insertion.
        beginInsertRows({}, int(paths_.size()), int(paths_.size() + batch.size()) - 1);
        // A null record becomes an empty row, so the count of added rows always equals the batch
        // size.
        for (const ResultRecord* record : batch) paths_.push_back(record ? record->fullPath() : QString());
        endInsertRows();
    }
    void clear() {
        // A model reset, so views drop all rows and their selection at once.
        beginResetModel();
        paths_.clear();
        endResetModel();
    }

private:
    std::vector<QString> paths_;
};

// The desktop context is accepted but not used by this pane.
PlaceholderResultsPane::PlaceholderResultsPane(DesktopContext&, QWidget* parent)
    : QWidget(parent), model_(new Model(this)), view_(new QListView(this)) {
    setObjectName(QStringLiteral("resultsPane"));
    view_->setObjectName(QStringLiteral("resultsList"));
    view_->setAccessibleName(tr("Search results"));
    view_->setModel(model_);
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The view creates its selection model in setModel, so this connection must come after it.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PlaceholderResultsPane::selectionChanged);
}

void PlaceholderResultsPane::addResults(const std::vector<const ResultRecord*>& batch) {
    model_->add(batch);
    // Emitted only when rows were actually added.
    if (!batch.empty()) emit resultCountChanged();
}

void PlaceholderResultsPane::clearResults() {
    model_->clear();
    emit resultCountChanged();
    // The pane emits selectionChanged itself here, since the rows the selection held are gone.
    emit selectionChanged();
}

// Does nothing here.
void PlaceholderResultsPane::resultsComplete(const QString&, const QString&) {}

int PlaceholderResultsPane::resultCount() const { return model_->rowCount(); }

// selectedRows counts the rows whose first column is selected.
int PlaceholderResultsPane::selectedCount() const { return int(view_->selectionModel()->selectedRows().size()); }

}  // namespace fendrake
