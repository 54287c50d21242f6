// SPDX-License-Identifier: MIT
#pragma once

#include "options/SearchOptions.h"
#include "ui/options/CriteriaPopup.h"

class QComboBox;
class QDateTimeEdit;
class QRadioButton;

namespace fendrake {

class CIntSpinEdit;

// The Date popup: which time stamp, and the last N days, the last N months or a period
// between two dates (shown in the short date format of the locale). Bound to DateCriterion.
class COptDate : public CCriteriaPopup {
    Q_OBJECT
public:
    COptDate(DateCriterion& record, QWidget* owner);
    void loadFromRecord() override;

    QComboBox* typeBox() const { return type_; }
    QRadioButton* periodRadio(int period) const { return radios_[period]; }
    CIntSpinEdit* daysEdit() const { return days_; }
    CIntSpinEdit* monthsEdit() const { return months_; }
    QDateTimeEdit* fromPicker() const { return from_; }
    QDateTimeEdit* toPicker() const { return to_; }

protected:
    void storeEdits() override;

private:
    void choosePeriod(int period);

    DateCriterion& record_;
    QComboBox* type_;
    QRadioButton* radios_[3];
    CIntSpinEdit* days_;
    CIntSpinEdit* months_;
    QDateTimeEdit* from_;
    QDateTimeEdit* to_;
};

}  // namespace fendrake
