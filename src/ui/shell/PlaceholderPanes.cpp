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

namespace {

QString DefaultOptionsPath(const DesktopContext& context) {
    return QDir(context.configFolder).filePath(QStringLiteral("default.so"));
}

}  // namespace

PlaceholderSearchPane::PlaceholderSearchPane(DesktopContext& context, QWidget* parent)
    : QWidget(parent), context_(context), summary_(new QLabel(this)) {
    setObjectName(QStringLiteral("searchPane"));
    summary_->setWordWrap(true);
    summary_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setAccessibleName(tr("Search criteria"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_, 1);
    loadDefaultOptions();
}

bool PlaceholderSearchPane::loadDefaultOptions() {
    if (!context_.formOptions) return false;
    const bool read = SearchOptionsFile::Load(*context_.formOptions, DefaultOptionsPath(context_));
    showCriteria();
    return read;
}

void PlaceholderSearchPane::showCriteria() {
    const SearchOptions* options = context_.formOptions;
    if (!options) return;
    const QString where = options->ComputersSearch ? options->ComputersList.join(QStringLiteral(", "))
                                                   : options->IpRanges.join(QStringLiteral(", "));
    summary_->setText(tr("<b>Search for</b><br>%1<br><br><b>In</b><br>%2")
                          .arg(options->FileName.isEmpty() ? QStringLiteral("*") : options->FileName.toHtmlEscaped(),
                               where.isEmpty() ? tr("(no computers chosen)") : where.toHtmlEscaped()));
}

void PlaceholderSearchPane::startSearch() {
    if (!context_.interactiveEngine || !context_.formOptions) return;
    SearchOptions& options = *context_.formOptions;
    if (options.FileName.isEmpty()) options.FileName = QStringLiteral("*");
    showCriteria();
    context_.interactiveEngine->Start(&options);
}

void PlaceholderSearchPane::resetForm() {
    if (context_.formOptions) context_.formOptions->Reset();
    showCriteria();
}

void PlaceholderSearchPane::saveSearchOptions() {
    if (!context_.formOptions) return;
    const QString path = QFileDialog::getSaveFileName(this, tr("Save search options"), QString(),
                                                      tr("Search options (*.so)"));
    if (path.isEmpty()) return;
    const IoStatus status = SearchOptionsFile::Save(*context_.formOptions, path);
    if (!status.ok()) QMessageBox::warning(this, tr("Fendrake"), status.message());
}

void PlaceholderSearchPane::loadSearchOptions() {
    if (!context_.formOptions) return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Load search options"), QString(),
                                                      tr("Search options (*.so)"));
    if (path.isEmpty()) return;
    IoStatus status;
    if (!SearchOptionsFile::Load(*context_.formOptions, path, &status))
        QMessageBox::warning(this, tr("Fendrake"), status.message());
    showCriteria();
}

void PlaceholderSearchPane::saveDefaultOptions() {
    if (!context_.formOptions || context_.configFolder.isEmpty()) return;
    QDir().mkpath(context_.configFolder);
    SearchOptionsFile::Save(*context_.formOptions, DefaultOptionsPath(context_));
}

// The found files by full path, added a batch at a time.
class PlaceholderResultsPane::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(paths_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(paths_.size())) return {};
        return paths_[std::size_t(index.row())];
    }
    void add(const std::vector<const ResultRecord*>& batch) {
        if (batch.empty()) return;
        beginInsertRows({}, int(paths_.size()), int(paths_.size() + batch.size()) - 1);
        for (const ResultRecord* record : batch) paths_.push_back(record ? record->fullPath() : QString());
        endInsertRows();
    }
    void clear() {
        beginResetModel();
        paths_.clear();
        endResetModel();
    }

private:
    std::vector<QString> paths_;
};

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
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PlaceholderResultsPane::selectionChanged);
}

void PlaceholderResultsPane::addResults(const std::vector<const ResultRecord*>& batch) {
    model_->add(batch);
    if (!batch.empty()) emit resultCountChanged();
}

void PlaceholderResultsPane::clearResults() {
    model_->clear();
    emit resultCountChanged();
    emit selectionChanged();
}

void PlaceholderResultsPane::resultsComplete(const QString&, const QString&) {}

int PlaceholderResultsPane::resultCount() const { return model_->rowCount(); }

int PlaceholderResultsPane::selectedCount() const { return int(view_->selectionModel()->selectedRows().size()); }

}  // namespace fendrake
