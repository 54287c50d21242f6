// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <vector>

class QListView;

namespace fendrake {

struct DesktopContext;
struct ResultRecord;

// Stand-in for the results list until that pane joins the main window: it offers the calls the
// main window makes of the real pane, with the least behaviour that lets a search run end to
// end (found files listed by path).

class PlaceholderResultsPane : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderResultsPane(DesktopContext& context, QWidget* parent = nullptr);

    void addResults(const std::vector<const ResultRecord*>& batch);
    void clearResults();
    void resultsComplete(const QString& pane1Text, const QString& pane3Text);
    int resultCount() const;
    int selectedCount() const;
    QListView* view() const { return view_; }

signals:
    void selectionChanged();
    void resultCountChanged();

private:
    class Model;
    Model* model_;
    QListView* view_;
};

}  // namespace fendrake
