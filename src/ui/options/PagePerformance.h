// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QSlider;

namespace fendrake {

class CIntSpinEdit;
class ProgramSettings;

// The "General" page: the stop rule, the priority, the threads, hidden shares, the logging
// level and the update check at start (section "Performance").
class CPagePerformance : public QWidget {
    Q_OBJECT
public:
    explicit CPagePerformance(ProgramSettings& settings, QWidget* parent = nullptr);

    // Reloads the section from the store into the controls.
    void load();
    // False, with the message shown, when an integer box holds no integer.
    bool validate();
    // Controls -> settings, written to the store.
    void store();

    QCheckBox* stopIfBox() const { return stopIf_; }
    CIntSpinEdit* stopCountEdit() const { return stopCount_; }
    QSlider* prioritySlider() const { return priority_; }
    CIntSpinEdit* threadsEdit() const { return threads_; }
    QCheckBox* hiddenBox() const { return hidden_; }
    QCheckBox* adminBox() const { return admin_; }
    QComboBox* logLevelBox() const { return logLevel_; }
    QCheckBox* updatesBox() const { return updates_; }

private:
    ProgramSettings& settings_;
    QCheckBox* stopIf_;
    CIntSpinEdit* stopCount_;
    QSlider* priority_;
    CIntSpinEdit* threads_;
    QCheckBox* hidden_;
    QCheckBox* admin_;
    QComboBox* logLevel_;
    QCheckBox* updates_;
};

}  // namespace fendrake
