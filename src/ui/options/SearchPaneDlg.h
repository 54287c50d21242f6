// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "options/SearchOptions.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace fendrake {

class CIpAddressEdit;
class CCriteriaPopup;
class COptAdvanced;
class COptAttrs;
class COptDate;
class COptSize;
class COptType;
class FileTypeCatalogue;

// The search pane's form: the targets (computers ticked in the network tree, or IPv4
// ranges), the file name with its history, the text, the five criteria with their popups and
// the after-search actions, all bound to one SearchOptions record. The popups and the
// after-search controls write the record as they change; collectForm() copies the rest.
// The record and the catalogue must outlive the form. User-interface thread only.
class CSearchPaneDlg : public QWidget {
    Q_OBJECT
public:
    enum Criterion { kDate, kType, kSize, kAttributes, kAdvanced, kCriterionCount };

    CSearchPaneDlg(SearchOptions& record, const FileTypeCatalogue& catalogue, QWidget* parent = nullptr);
    ~CSearchPaneDlg() override;

    // Record -> form (after loading or resetting the record), popups included.
    void showRecord();
    // Form -> record: the file name and its history, the text, the five switches, the
    // target choice, the ticked computers and the IP ranges in their stored form.
    void collectForm();

    // Puts "*" into an empty file name box.
    void prepareFileName();
    // Adds the file name box's text to its history unless an item already equals it (whole
    // text, ignoring case); the history stays sorted. It reaches Files at the next collection.
    void rememberFileName();

    // The network tree that replaces the stand-in (which shows "Entire Network" only and
    // keeps the record's computers as they are). The form takes ownership of tree.
    struct NetworkTree {
        QWidget* widget = nullptr;
        std::function<QStringList()> collectTicked;
        std::function<void(const QStringList&)> tick;
        std::function<void()> expandAllOnce;
    };
    void setNetworkTree(NetworkTree tree);
    // Ticks the record's computers in the tree by expanding it once (after a file was read).
    void expandNetworkTreeOnce();

    // Controls, for the pane and the tests.
    QRadioButton* computersRadio() const { return computers_; }
    QRadioButton* ipRangeRadio() const { return ipRange_; }
    QWidget* networkTree() const { return tree_.widget; }
    QWidget* ipRangeBlock() const { return ipBlock_; }
    QListWidget* rangeList() const { return ranges_; }
    CIpAddressEdit* fromEdit() const { return from_; }
    CIpAddressEdit* toEdit() const { return to_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* deleteAllButton() const { return deleteAll_; }
    QComboBox* fileNameBox() const { return fileName_; }
    QCheckBox* containingTextBox() const { return containing_; }
    QLineEdit* textEdit() const { return text_; }
    QCheckBox* criterionBox(Criterion c) const { return criterionBoxes_[c]; }
    QLabel* criterionLink(Criterion c) const { return criterionLinks_[c]; }
    CCriteriaPopup* popup(Criterion c) const;
    COptDate* datePopup() const { return date_; }
    COptType* typePopup() const { return type_; }
    COptSize* sizePopup() const { return size_; }
    COptAttrs* attrsPopup() const { return attrs_; }
    COptAdvanced* advancedPopup() const { return advanced_; }
    QCheckBox* saveResultsBox() const { return saveResults_; }
    QComboBox* formatBox() const { return format_; }
    QPushButton* reportFolderButton() const { return reportFolder_; }
    QRadioButton* actionRadio(int action) const { return actions_[action]; }
    QPushButton* destinationButton() const { return destination_; }

    // The two folder prompts ("..." buttons).
    void promptReportFolder();
    void promptDestination();

private:
    QWidget* buildTargets();
    QGroupBox* buildSearchOptions();
    QGroupBox* buildAfterSearch();
    QLabel* makeLink(const QString& text, Criterion c);
    void showTargets(bool computers);
    void openPopup(Criterion c);
    void tickCriterion(Criterion c, bool on);
    bool& criterionFlag(Criterion c);

    void addRange();
    void editRange();
    void deleteRange();
    void deleteAllRanges();
    void rangeSelectionChanged();
    void insertRangeSorted(const QString& line);
    void insertNameSorted(const QString& name);
    void updateRangeButtons();

    void saveResultsClicked(bool on);
    void chooseAction(int action);
    void setSaveResultsControls(bool on);
    void checkAction(int action);

    SearchOptions& record_;
    QRadioButton* computers_;
    QRadioButton* ipRange_;
    NetworkTree tree_;
    QTreeWidget* standIn_ = nullptr;
    QWidget* treeSlot_;
    QWidget* ipBlock_;
    QListWidget* ranges_;
    CIpAddressEdit* from_;
    CIpAddressEdit* to_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* deleteAll_;
    QComboBox* fileName_;
    QCheckBox* containing_;
    QLineEdit* text_;
    QCheckBox* criterionBoxes_[kCriterionCount];
    QLabel* criterionLinks_[kCriterionCount];
    QCheckBox* saveResults_;
    QComboBox* format_;
    QPushButton* reportFolder_;
    QRadioButton* actions_[4];
    QButtonGroup* actionGroup_;
    QPushButton* destination_;

    COptDate* date_;
    COptType* type_;
    COptSize* size_;
    COptAttrs* attrs_;
    COptAdvanced* advanced_;
};

inline constexpr const char* kChooseFolderTitle = "Please, choose the folder";
inline constexpr const char* kChooseValidDestinationText = "Please choose valid destination";

}  // namespace fendrake
