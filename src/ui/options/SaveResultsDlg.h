// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace fendrake {

class SearchEngine;

// "Save search results as...": writes the engine's records, in the order found, as a text,
// CSV or HTML report through the report writer. Save keeps the dialog open; View opens the
// last file saved from it. No OK or Cancel: it closes with its close box or Escape.
// The engine (may be null: Save does nothing) must not search while the dialog is open.
class CSaveResultsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSaveResultsDlg(const SearchEngine* engine, QWidget* parent = nullptr);

    QComboBox* formatBox() const { return format_; }
    QLineEdit* fileNameEdit() const { return fileName_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* viewButton() const { return view_; }
    QString lastSavedPath() const { return lastSaved_; }

    void browse();
    // True when the report was written.
    bool save();
    void view();

private:
    const SearchEngine* engine_;
    QComboBox* format_;
    QLineEdit* fileName_;
    QPushButton* browse_;
    QPushButton* save_;
    QPushButton* view_;
    QString lastSaved_;
};

}  // namespace fendrake
