// SPDX-License-Identifier: MIT
#include "ui/options/OptAttrs.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace fendrake {

COptAttrs::COptAttrs(AttributeFlags& record, QWidget* owner)
    : CCriteriaPopup(QStringLiteral("Attributes"), owner), record_(record)
{
    // The order of these texts matches the pointer table in flag(), so box i edits flag i.
    static const char* const kTexts[7] = {"Archive (A)", "Compressed (C)", "Directory (D)", "Hidden (H)",
                                          "Read only (R)", "System (S)", "Temporary (T)"};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    for (int i = 0; i < 7; ++i) {
        boxes_[i] = new QCheckBox(QString::fromLatin1(kTexts[i]), this);
        column->addWidget(boxes_[i]);
        // toggled also fires from setChecked in loadFromRecord. That write stores the value just
        // read, so the record does not change.
        connect(boxes_[i], &QCheckBox::toggled, this, [this, i](bool on) { flag(i) = on; });
    }
    loadFromRecord();
}

bool& COptAttrs::flag(int index)
{
    // The table is rebuilt on each call because it points into the referenced record. index must
    // be 0..6.
    bool* const flags[7] = {&record_.Archive, &record_.Compressed, &record_.Directory, &record_.Hidden,
                            &record_.ReadOnly, &record_.System, &record_.Temporary};
    return *flags[index];
}

void COptAttrs::loadFromRecord()
{
    for (int i = 0; i < 7; ++i) {
        const bool on = flag(i);
        boxes_[i]->setChecked(on);
    }
}

}  // namespace fendrake
