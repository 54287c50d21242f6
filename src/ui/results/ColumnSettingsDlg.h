// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QSpinBox>
#include <array>

#include "settings/ProgramSettings.h"

class QListWidget;
class QPushButton;

namespace fendrake {

// The number box of the column width: its arrows step within 10..900, while a typed number
// is taken as it is (the user may want a column narrower or wider than the arrows reach).
class ColumnWidthBox : public QSpinBox {
    Q_OBJECT
public:
    explicit ColumnWidthBox(QWidget* parent = nullptr);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
};

// "Column Settings": which columns of the results list are visible, in which order and how
// wide. OK writes the choice into settings.columns and stores the Columns section; Cancel
// changes nothing. Modal, one use.
class CColumnSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // settings must outlive the dialog.
    explicit CColumnSettingsDlg(ProgramSettings& settings, QWidget* parent = nullptr);

    void accept() override;

    QListWidget* list() const { return list_; }
    QPushButton* moveUpButton() const { return up_; }
    QPushButton* moveDownButton() const { return down_; }
    QPushButton* showButton() const { return show_; }
    QPushButton* hideButton() const { return hide_; }
    ColumnWidthBox* widthBox() const { return width_; }

private:
    void onSelectionChanged();
    void setTicked(bool ticked);
    void moveSelected(int delta);
    int selectedRow() const;

    ProgramSettings& settings_;
    std::array<qint32, ColumnSettings::kColumnCount> widths_{};
    QListWidget* list_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* hide_ = nullptr;
    ColumnWidthBox* width_ = nullptr;
};

}  // namespace fendrake
