// SPDX-License-Identifier: MIT
#include "ui/options/OptDate.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>

#include "ui/options/IntSpinEdit.h"
#include "ui/options/Prompts.h"

namespace fendrake {

namespace {

QDateTimeEdit* DatePicker(const QString& name, QWidget* parent)
{
    auto* picker = new QDateTimeEdit(parent);
    picker->setCalendarPopup(true);
    // The short date format; the picker keeps the time of day it was given, which is stored too.
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    picker->setTimeSpec(Qt::LocalTime);
    picker->setAccessibleName(name);
    return picker;
}

}  // namespace

// Widgets write record_ as the user works: the type box and each period radio store at once, while
// the day and month boxes and both pickers are stored only by storeEdits. The constructor ends
// with loadFromRecord, so the popup opens showing the record.
COptDate::COptDate(DateCriterion& record, QWidget* owner) : CCriteriaPopup(QStringLiteral("Date"), owner), record_(record)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    type_ = new QComboBox(this);
    type_->addItems({QStringLiteral("Created"), QStringLiteral("Changed"), QStringLiteral("Opened")});
    type_->setAccessibleName(QStringLiteral("Date type"));
    grid->addWidget(type_, 0, 0, 1, 3);

    radios_[0] = new QRadioButton(QStringLiteral("in the last"), this);
    days_ = new CIntSpinEdit(this);
    days_->setRange(0, 366);
    days_->setAccessibleName(QStringLiteral("Days"));
    grid->addWidget(radios_[0], 1, 0);
    grid->addWidget(days_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("days"), this), 1, 2);

    radios_[1] = new QRadioButton(QStringLiteral("in the last"), this);
    months_ = new CIntSpinEdit(this);
    months_->setRange(0, 120);
    months_->setAccessibleName(QStringLiteral("Months"));
    grid->addWidget(radios_[1], 2, 0);
    grid->addWidget(months_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("months"), this), 2, 2);

    radios_[2] = new QRadioButton(QStringLiteral("between"), this);
    from_ = DatePicker(QStringLiteral("From date"), this);
    to_ = DatePicker(QStringLiteral("To date"), this);
    grid->addWidget(radios_[2], 3, 0);
    grid->addWidget(from_, 3, 1, 1, 2);
    grid->addWidget(to_, 4, 1, 1, 2);
    radios_[0]->setAccessibleName(QStringLiteral("In the last days"));
    radios_[1]->setAccessibleName(QStringLiteral("In the last months"));

    // activated fires only on a user choice, so the setCurrentIndex in loadFromRecord never writes
    // back into the record.
    connect(type_, &QComboBox::activated, this, [this](int index) { record_.DateType = index; });
    // Each radio passes its own row number (0 days, 1 months, 2 between) to choosePeriod; period
    // is captured by value so each lambda keeps its own number.
    for (int period = 0; period < 3; ++period)
        connect(radios_[period], &QRadioButton::clicked, this, [this, period] { choosePeriod(period); });
    loadFromRecord();
}

// Stores the chosen period and enables just the edits of that row, so only the matching figure or
// dates can be changed.
void COptDate::choosePeriod(int period)
{
    record_.DatePeriod = period;
    days_->setEnabled(period == 0);
    months_->setEnabled(period == 1);
    from_->setEnabled(period == 2);
    to_->setEnabled(period == 2);
}

// Fills every control from the record without writing to it. A DateType outside 0..2 leaves the
// type box with no selection (index -1).
void COptDate::loadFromRecord()
{
    type_->setCurrentIndex(record_.DateType >= 0 && record_.DateType < 3 ? record_.DateType : -1);
    days_->setValue(record_.LastDays);
    months_->setValue(record_.LastMonths);
    // The stored seconds are turned into local time, matching the Qt::LocalTime spec the pickers
    // were given in DatePicker.
    from_->setDateTime(QDateTime::fromSecsSinceEpoch(record_.DateFrom).toLocalTime());
    to_->setDateTime(QDateTime::fromSecsSinceEpoch(record_.DateTo).toLocalTime());
    for (int period = 0; period < 3; ++period) {
        // Auto-exclusive radios refuse to be unchecked one by one, so exclusivity is lifted while
        // each is set. This lets a DatePeriod outside 0..2 leave all three radios unchecked.
        radios_[period]->setAutoExclusive(false);
        radios_[period]->setChecked(period == record_.DatePeriod);
        radios_[period]->setAutoExclusive(true);
    }
    // The same enabling as choosePeriod, repeated here because setChecked does not emit clicked
    // and DatePeriod must not be rewritten.
    days_->setEnabled(record_.DatePeriod == 0);
    months_->setEnabled(record_.DatePeriod == 1);
    from_->setEnabled(record_.DatePeriod == 2);
    to_->setEnabled(record_.DatePeriod == 2);
}

void COptDate::storeEdits()
{
    // Taken in order; the first box that does not hold an integer keeps its value and those after it.
    const std::optional<qint32> days = ReadInteger(days_->text());
    const std::optional<qint32> months = days ? ReadInteger(months_->text()) : std::nullopt;
    if (days) record_.LastDays = *days;
    if (months) record_.LastMonths = *months;
    // Example: "12x" in the days box leaves days empty, so months is not read and neither figure
    // nor either date is stored, and the popup reports the error.
    if (!days || !months) {
        // The boxes show again what stays in force.
        days_->setValue(record_.LastDays);
        months_->setValue(record_.LastMonths);
        ShowMessage(messageParent(), QString::fromLatin1(kEnterIntegerText));
        return;
    }
    // Reached only when both boxes held integers; the pickers' local date-times go back to seconds
    // since the epoch.
    record_.DateFrom = from_->dateTime().toSecsSinceEpoch();
    record_.DateTo = to_->dateTime().toSecsSinceEpoch();
}

}  // namespace fendrake
