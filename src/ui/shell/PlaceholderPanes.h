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

// Stand-ins for the search form and the results list until those panes join the main window:
// they offer the calls the main window makes of the real panes, with the least behaviour that
// lets a search run end to end (criteria from default.so, found files listed by path).

class PlaceholderSearchPane : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderSearchPane(DesktopContext& context, QWidget* parent = nullptr);

    // Posts the status, puts "*" into an empty name and starts the interactive engine over the
    // criteria in force.
    void startSearch();
    void resetForm();
    void saveSearchOptions();
    void loadSearchOptions();
    // The criteria in force to default.so in the config folder (at exit).
    void saveDefaultOptions();
    // default.so in the config folder into the form's record; false when it could not be read.
    bool loadDefaultOptions();

signals:
    void scheduledSearchChanged();

private:
    void showCriteria();

    DesktopContext& context_;
    QLabel* summary_;
};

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
