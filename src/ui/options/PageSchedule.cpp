// SPDX-License-Identifier: MIT
#include "ui/options/PageSchedule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>

#include "settings/ProgramSettings.h"
#include "ui/options/Prompts.h"

namespace fendrake {

// Nothing is loaded here: load fills the controls from the Scheduling section and store writes
// them back. The file line is read-only and changes only through the browse button.
CPageSchedule::CPageSchedule(ProgramSettings& settings, QWidget* parent) : QWidget(parent), settings_(settings)
{
    auto* grid = new QGridLayout(this);
    enabled_ = new QCheckBox(QStringLiteral("&Enable scheduled search"), this);
    grid->addWidget(enabled_, 0, 0, 1, 3);

    auto* fileLabel = new QLabel(QStringLiteral("Search options &file:"), this);
    file_ = new QLineEdit(this);
    file_->setReadOnly(true);
    file_->setAccessibleName(QStringLiteral("Search options file"));
    fileLabel->setBuddy(file_);
    browse_ = new QPushButton(QStringLiteral("..."), this);
    browse_->setAccessibleName(QStringLiteral("Choose the search options file"));
    browse_->setFixedWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    grid->addWidget(fileLabel, 1, 0, 1, 3);
    grid->addWidget(file_, 2, 0, 1, 2);
    grid->addWidget(browse_, 2, 2);

    auto* startLabel = new QLabel(QStringLiteral("Start scheduled search on "), this);
    date_ = new QDateEdit(this);
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // The store keeps the start as 32 bits of seconds since 1970.
    date_->setDateRange(QDate(1970, 1, 2), QDate(2106, 2, 6));
    date_->setAccessibleName(QStringLiteral("Start date"));
    date_->setMinimumWidth(date_->fontMetrics().horizontalAdvance(QStringLiteral("30 Sep 2026")) + 50);
    time_ = new QTimeEdit(this);
    // A locale whose long time format contains an AM/PM marker gets a 12-hour display with AP, any
    // other gets 24 hours.
    time_->setDisplayFormat(QLocale().timeFormat(QLocale::LongFormat).contains(QLatin1String("AP"), Qt::CaseInsensitive)
                                ? QStringLiteral("h:mm:ss AP")
                                : QStringLiteral("HH:mm:ss"));
    time_->setAccessibleName(QStringLiteral("Start time"));
    startLabel->setBuddy(date_);
    grid->addWidget(startLabel, 3, 0, 1, 3);
    grid->addWidget(date_, 4, 0);
    grid->addWidget(time_, 4, 1);

    auto* periodLabel = new QLabel(QStringLiteral("&Periodically search every"), this);
    period_ = new QComboBox(this);
    // One item per period index 0..kPeriodCount - 1, so the item index is the stored Period.
    for (int i = 0; i < ProgramSettings::kPeriodCount; ++i) period_->addItem(ProgramSettings::periodText(i));
    period_->setAccessibleName(QStringLiteral("Period"));
    periodLabel->setBuddy(period_);
    grid->addWidget(periodLabel, 5, 0, 1, 3);
    grid->addWidget(period_, 6, 0, 1, 2);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(1, 1);

    connect(enabled_, &QCheckBox::toggled, this, &CPageSchedule::updateEnabled);
    connect(browse_, &QPushButton::clicked, this, &CPageSchedule::chooseFile);
}

void CPageSchedule::updateEnabled()
{
    const bool on = enabled_->isChecked();
    // The enable box governs the browse button, date, time and period; the file line itself is
    // read-only.
    for (QWidget* control : std::initializer_list<QWidget*>{browse_, date_, time_, period_}) control->setEnabled(on);
}

void CPageSchedule::chooseFile()
{
    // An empty path, as from a dismissed dialog, keeps the file already shown.
    const QString path = Prompts::openFile(this, QString::fromLatin1(kSearchOptionsFilter), QStringLiteral("so"));
    if (!path.isEmpty()) file_->setText(path);
}

void CPageSchedule::load()
{
    settings_.loadScheduling();
    const SchedulingSettings& s = settings_.scheduling;
    enabled_->setChecked(s.Enabled);
    file_->setText(s.SoFile);
    // A start of 0 means none is stored, and the current local date and time are offered instead.
    const QDateTime start = s.StartDate != 0 ? QDateTime::fromSecsSinceEpoch(s.StartDate).toLocalTime()
                                             : QDateTime::currentDateTime();
    date_->setDate(start.date());
    time_->setTime(start.time());
    // A Period outside 0..kPeriodCount - 1 shows the first period.
    period_->setCurrentIndex(s.Period >= 0 && s.Period < ProgramSettings::kPeriodCount ? s.Period : 0);
    // Called directly because setChecked emits toggled only when the state changes.
    updateEnabled();
}

void CPageSchedule::store()
{
    SchedulingSettings& s = settings_.scheduling;
    s.Enabled = enabled_->isChecked();
    s.SoFile = file_->text();
    const QDate date = date_->date();
    // The time is rebuilt from hours, minutes and seconds, dropping milliseconds the edit may
    // hold.
    const QTime time(time_->time().hour(), time_->time().minute(), time_->time().second());
    // The date and time are read as local time; the date range keeps it positive, e.g. 1970-01-02
    // 00:00 at UTC+10 gives 86400 - 36000 = 50400.
    const qint64 start = date.year() < 1900 ? 0 : QDateTime(date, time).toSecsSinceEpoch();
    // Any value outside 1..0xFFFFFFFF is stored as 0, which load reads as no start.
    s.StartDate = start > 0 && start <= qint64(0xFFFFFFFF) ? start : 0;
    s.Period = period_->currentIndex();
    settings_.saveScheduling();
}

}  // namespace fendrake
