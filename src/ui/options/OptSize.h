// SPDX-License-Identifier: MIT
#pragma once

#include "options/SearchOptions.h"
#include "ui/options/CriteriaPopup.h"

class QComboBox;

namespace fendrake {

class CIntSpinEdit;

// The Size popup: "at least" or "at most" a figure in B, KB or MB. Bound to SizeCriterion.
class COptSize : public CCriteriaPopup {
    Q_OBJECT
public:
    COptSize(SizeCriterion& record, QWidget* owner);
    void loadFromRecord() override;

    QComboBox* typeBox() const { return type_; }
    CIntSpinEdit* sizeEdit() const { return size_; }
    QComboBox* measureBox() const { return measure_; }

protected:
    void storeEdits() override;

private:
    SizeCriterion& record_;
    QComboBox* type_;
    CIntSpinEdit* size_;
    QComboBox* measure_;
};

}  // namespace fendrake
