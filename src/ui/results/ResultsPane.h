// SPDX-License-Identifier: MIT
#pragma once

#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/LocalFileSystem.h"
#include "results/PathFileSystems.h"
#include "settings/ProgramSettings.h"
#include "ui/common/DesktopContext.h"
#include "ui/results/FindDialog.h"
#include "ui/results/FoundFiles.h"
#include "ui/results/ResultRow.h"

class QAction;
class QLabel;

class QMessageBox;
class QProgressDialog;
class QTextEdit;

namespace fendrake {


class CSReportCtrl;
class ResultsModel;
struct ResultRecord;

namespace ResultsPane {
// The commands of the pane; the main window puts the same actions into its menus and toolbar.
enum class Command {
    Open,
    OpenWith,
    OpenContainingFolder,
    Copy,
    CopyPath,
    CopyTo,
    MoveTo,
    Delete,
    SelectAll,
    InvertSelection,
    FindItem,
    ChooseColumns,
};
}  // namespace ResultsPane

// The results pane: a picture, the message area and the list of found files, with every
// command on the selected files. The pane keeps display copies of the records it is given.
// File work (copy, move, delete, fetching a copy to open) runs on threads of its own with a
// progress dialog that can cancel it; the window never waits for the network.
// Thread safety: user-interface thread only.
class CResultsPane : public QWidget {
    Q_OBJECT
public:
    // context must outlive the pane.
    explicit CResultsPane(DesktopContext& context, QWidget* parent = nullptr);
    ~CResultsPane() override;

    // One batch of found records, appended unsorted (ResultsModel::append: a large batch goes
    // in over several turns of the event loop; resultCountChanged tells of each part). The
    // records are read now and not kept.
    void addResults(const std::vector<const ResultRecord*>& batch);
    // The same in one insertion: for a caller that bounds its batches itself, as the main
    // window does.
    void addWholeResults(const std::vector<const ResultRecord*>& batch);
    // Removes every row and writes the start text.
    void clearResults();
    // The search has ended: unless a row has been marked since the list was filled, the message
    // area tells so with the main window's two status texts (found count and search time),
    // followed by the run's coverage summary when there is one.
    void resultsComplete(const QString& pane1Text, const QString& pane3Text, const QString& coverageText = {});
    int resultCount() const;
    int selectedCount() const;
    QAction* action(ResultsPane::Command command) const;
    // The window has actions of its own with these commands' keys (and triggers the pane's):
    // the pane's keep showing their keys in the context menu but no longer answer them, so a
    // key never has two owners.
    void yieldShortcuts(const QList<ResultsPane::Command>& commands);

    // Header click on a column id.
    void sortByColumn(int columnId);
    // Walks the rows from the selection mark in the direction given and selects the first
    // whose name matches; "Finished search." when none does. True when a row was found.
    bool findInResults(const QString& text, bool wholeWord, bool down);

    // Copy To / Move To into folder, on a worker thread; finished() when done.
    void copyOrMoveSelected(const QString& folder, bool move);
    // The selected files in index order (archive members included).
    std::vector<FoundFile> selectedFiles() const;
    // The data a drag of the selected rows offers; null when no row can be dragged.
    QMimeData* dragData() const;

    // The file systems the commands use; by default the local one and the interactive
    // engine's network file system.
    void setFileSystems(FileSystem& local, FileSystem* network);
    // How URLs are opened (QDesktopServices by default) and whether the desktop opens smb://
    // URLs itself (asked of xdg-mime by default).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }
    void setSmbHandlerCheck(std::function<bool()> check) { smbHandler_ = std::move(check); }
    // Folder for extracted members and copies opened from it.
    QString tempFolder() const { return tempFolder_; }

    CSReportCtrl* list() const { return list_; }
    ResultsModel* model() const { return model_; }
    QTextEdit* messageArea() const { return message_; }
    CFindDialog* findDialog() const { return find_; }
    QMenu* contextMenu() const { return menu_; }

signals:
    void selectionChanged();
    void resultCountChanged();
    // A command's file work has ended (after its report was shown).
    void filesCommandFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void createActions();
    void updateActions();
    void showSelectionSummary();
    void writeMessage(const QString& text, bool bold);
    void clearMessage();
    void writeEndText();
    int selectionMark() const;
    std::vector<int> selectedRows() const;
    std::vector<FoundFile> selectedPlainFiles() const;
    void showContextMenu(const QPoint& position);
    void openSelected();
    void openWithSelected();
    void openContainingFolder();
    void openFile(const FoundFile& file, bool chooser);
    void openLocal(const QString& path, bool chooser, const QString& shownPath);
    void copySelected();
    void copyPathSelected();
    void deleteSelected();
    void chooseFolder(bool move);
    void selectAll();
    void invertSelection();
    void openFindDialog();
    void chooseColumns();
    void inform(const QString& title, const QString& text, const QStringList& details = {}, bool warning = false);
    PathFileSystems fileSystems() const;
    // Runs work on a thread with a progress dialog titled title; report is shown at the end.
    void runFilesJob(const QString& title, std::function<FilesReport(const std::atomic<bool>&, const FilesProgress&)> work,
                     std::function<void(const FilesReport&)> finish);

    DesktopContext& context_;
    LocalFileSystem ownLocal_;
    FileSystem* local_ = &ownLocal_;
    FileSystem* network_ = nullptr;
    QString tempFolder_;
    ColumnSettings ownColumns_;
    ColumnSettings* columns_ = &ownColumns_;

    QLabel* picture_ = nullptr;
    QTextEdit* message_ = nullptr;
    CSReportCtrl* list_ = nullptr;
    ResultsModel* model_ = nullptr;
    QPointer<CFindDialog> find_;
    QPointer<QMenu> menu_;
    std::map<ResultsPane::Command, QAction*> actions_;

    bool searchEnded_ = false;
    QString pane1Text_;
    QString pane3Text_;
    QString coverageText_;
    std::function<bool(const QUrl&)> openUrl_;
    std::function<bool()> smbHandler_;

    struct Job;
    std::vector<std::unique_ptr<Job>> jobs_;
};

}  // namespace fendrake
