// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace fendrake {

class ProgramSettings;

// The "Scheduling" page: the switch, the search options file, the first start and the
// period (section "Scheduling").
class CPageSchedule : public QWidget {
    Q_OBJECT
public:
    explicit CPageSchedule(ProgramSettings& settings, QWidget* parent = nullptr);

    void load();
    void store();
    void chooseFile();

    QCheckBox* enabledBox() const { return enabled_; }
    QLineEdit* fileEdit() const { return file_; }
    QPushButton* fileButton() const { return browse_; }
    QDateEdit* datePicker() const { return date_; }
    QTimeEdit* timePicker() const { return time_; }
    QComboBox* periodBox() const { return period_; }

private:
    void updateEnabled();

    ProgramSettings& settings_;
    QCheckBox* enabled_;
    QLineEdit* file_;
    QPushButton* browse_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QComboBox* period_;
};

}  // namespace fendrake
