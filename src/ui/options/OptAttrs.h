// SPDX-License-Identifier: MIT
#pragma once

#include "options/SearchOptions.h"
#include "ui/options/CriteriaPopup.h"

class QCheckBox;

namespace fendrake {

// The Attributes popup: seven check boxes, each writing its flag of AttributeFlags at once.
class COptAttrs : public CCriteriaPopup {
    Q_OBJECT
public:
    COptAttrs(AttributeFlags& record, QWidget* owner);
    void loadFromRecord() override;

    QCheckBox* box(int index) const { return boxes_[index]; }

private:
    bool& flag(int index);

    AttributeFlags& record_;
    QCheckBox* boxes_[7];
};

}  // namespace fendrake
