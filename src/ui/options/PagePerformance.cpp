// SPDX-License-Identifier: MIT
#include "ui/options/PagePerformance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <limits>

#include "settings/ProgramSettings.h"
#include "ui/options/IntSpinEdit.h"
#include "ui/options/Prompts.h"

namespace fendrake {

// Controls are filled only by load; store reads them back, saves, and relies on validate having
// passed for both integer boxes.
CPagePerformance::CPagePerformance(ProgramSettings& settings, QWidget* parent) : QWidget(parent), settings_(settings)
{
    auto* column = new QVBoxLayout(this);

    auto* stopRow = new QHBoxLayout;
    stopIf_ = new QCheckBox(QStringLiteral("Stop search when "), this);
    stopCount_ = new CIntSpinEdit(this);
    // The arrows cannot go below 10; the box is enabled only while the stop box is checked,
    // through the toggled connection below.
    stopCount_->setRange(10, std::numeric_limits<qint32>::max());
    stopCount_->setAccessibleName(QStringLiteral("Files found before the search stops"));
    stopRow->addWidget(stopIf_);
    stopRow->addWidget(stopCount_);
    stopRow->addWidget(new QLabel(QStringLiteral("files are found"), this));
    stopRow->addStretch(1);
    column->addLayout(stopRow);
    connect(stopIf_, &QCheckBox::toggled, stopCount_, &QWidget::setEnabled);

    auto* priorityGroup = new QGroupBox(QStringLiteral(" System priority "), this);
    auto* priorityRow = new QHBoxLayout(priorityGroup);
    priority_ = new QSlider(Qt::Horizontal, priorityGroup);
    // One slider step per priority level, so the values run 0..kPriorityCount - 1 and every page
    // step moves one level.
    priority_->setRange(0, ProgramSettings::kPriorityCount - 1);
    priority_->setTickPosition(QSlider::TicksBelow);
    priority_->setPageStep(1);
    priority_->setAccessibleName(QStringLiteral("System priority"));
    priorityRow->addWidget(new QLabel(QStringLiteral("Low"), priorityGroup));
    priorityRow->addWidget(priority_, 1);
    priorityRow->addWidget(new QLabel(QStringLiteral("High"), priorityGroup));
    column->addWidget(priorityGroup);

    auto* threadsGroup = new QGroupBox(QStringLiteral(" Threads "), this);
    auto* threadsRow = new QHBoxLayout(threadsGroup);
    auto* useUpTo = new QLabel(QStringLiteral("Use up to "), threadsGroup);
    threads_ = new CIntSpinEdit(threadsGroup);
    threads_->setRange(5, 100);
    threads_->setAccessibleName(QStringLiteral("Threads"));
    useUpTo->setBuddy(threads_);
    threadsRow->addWidget(useUpTo);
    threadsRow->addWidget(threads_);
    threadsRow->addWidget(new QLabel(QStringLiteral("threads"), threadsGroup));
    threadsRow->addStretch(1);
    column->addWidget(threadsGroup);

    auto* hiddenGroup = new QGroupBox(QStringLiteral(" Hidden resources "), this);
    auto* hiddenColumn = new QVBoxLayout(hiddenGroup);
    hidden_ = new QCheckBox(QStringLiteral("Search in hidden shares"), hiddenGroup);
    admin_ = new QCheckBox(QStringLiteral("Search in administrative shares"), hiddenGroup);
    hiddenColumn->addWidget(hidden_);
    hiddenColumn->addWidget(admin_);
    column->addWidget(hiddenGroup);
    // Administrative shares can be chosen only with hidden shares on. Turning hidden off also
    // clears admin, so SearchAdmin can never be true alone.
    connect(hidden_, &QCheckBox::toggled, this, [this](bool on) {
        admin_->setEnabled(on);
        if (!on) admin_->setChecked(false);
    });

    auto* logGroup = new QGroupBox(QStringLiteral(" Logging level "), this);
    auto* logRow = new QHBoxLayout(logGroup);
    logLevel_ = new QComboBox(logGroup);
    logLevel_->addItems({QStringLiteral("Level 0 (everything)"), QStringLiteral("Level 1"), QStringLiteral("Level 2"),
                         QStringLiteral("Level 3 (nothing)")});
    logLevel_->setAccessibleName(QStringLiteral("Logging level"));
    logRow->addWidget(logLevel_);
    logRow->addStretch(1);
    column->addWidget(logGroup);

    updates_ = new QCheckBox(QStringLiteral("Check for updates on start"), this);
    column->addWidget(updates_);
    column->addStretch(1);
}

void CPagePerformance::load()
{
    settings_.loadPerformance();
    const PerformanceSettings& p = settings_.performance;
    // Order matters: setting hidden_ may fire toggled and clear admin, so admin is set after it.
    // Its enabled state is set by hand because toggled does not fire when hidden_ keeps its state.
    stopIf_->setChecked(p.StopIf);
    stopCount_->setValue(p.StopCount);
    stopCount_->setEnabled(p.StopIf);
    priority_->setValue(p.Priority);
    threads_->setValue(p.MaxThreads);
    hidden_->setChecked(p.SearchHidden);
    admin_->setChecked(p.SearchHidden && p.SearchAdmin);
    admin_->setEnabled(p.SearchHidden);
    logLevel_->setCurrentIndex(ProgramSettings::clampLogLevel(p.LogLevel));
    updates_->setChecked(p.CheckForUpdates);
}

bool CPagePerformance::validate()
{
    // The stop count is checked before the threads box, and focus goes to the first one that
    // fails.
    for (CIntSpinEdit* edit : {stopCount_, threads_}) {
        if (!ReadInteger(edit->text())) {
            ShowMessage(this, QString::fromLatin1(kEnterIntegerText));
            edit->setFocus();
            return false;
        }
    }
    return true;
}

void CPagePerformance::store()
{
    PerformanceSettings& p = settings_.performance;
    p.StopIf = stopIf_->isChecked();
    // value_or keeps the stored figure if the text is not an integer. The stop count is stored as
    // read, while the thread count passes through clampMaxThreads.
    p.StopCount = ReadInteger(stopCount_->text()).value_or(p.StopCount);
    p.Priority = ProgramSettings::clampPriority(priority_->value());
    p.MaxThreads = ProgramSettings::clampMaxThreads(ReadInteger(threads_->text()).value_or(p.MaxThreads));
    p.SearchHidden = hidden_->isChecked();
    // Forced false whenever hidden shares are off, whatever the admin box shows.
    p.SearchAdmin = p.SearchHidden && admin_->isChecked();
    p.LogLevel = logLevel_->currentIndex();
    p.CheckForUpdates = updates_->isChecked();
    settings_.savePerformance();
}

}  // namespace fendrake
