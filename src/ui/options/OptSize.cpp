// SPDX-License-Identifier: MIT
#include "ui/options/OptSize.h"

#include <QComboBox>
#include <QHBoxLayout>

#include "ui/options/IntSpinEdit.h"
#include "ui/options/Prompts.h"

namespace fendrake {

COptSize::COptSize(SizeCriterion& record, QWidget* owner) : CCriteriaPopup(QStringLiteral("Size"), owner), record_(record)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    type_ = new QComboBox(this);
    type_->addItems({QStringLiteral("at least"), QStringLiteral("at most")});
    type_->setAccessibleName(QStringLiteral("Size bound"));
    size_ = new CIntSpinEdit(this);
    // The arrows stay within 0..4194304; a typed figure may be any integer.
    size_->setRange(0, 4194304);
    size_->setAccessibleName(QStringLiteral("Size"));
    size_->setMinimumWidth(size_->fontMetrics().horizontalAdvance(QStringLiteral("4194304")) + 40);
    measure_ = new QComboBox(this);
    measure_->addItems({QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB")});
    measure_->setAccessibleName(QStringLiteral("Size unit"));
    row->addWidget(type_);
    row->addWidget(size_);
    row->addWidget(measure_);

    connect(type_, &QComboBox::activated, this, [this](int index) { record_.SizeType = index; });
    connect(measure_, &QComboBox::activated, this, [this](int index) { record_.SizeMeasure = quint32(index); });
    loadFromRecord();
}

void COptSize::loadFromRecord()
{
    type_->setCurrentIndex(record_.SizeType >= 0 && record_.SizeType < 2 ? record_.SizeType : -1);
    measure_->setCurrentIndex(record_.SizeMeasure < 3 ? int(record_.SizeMeasure) : -1);
    // The box holds a signed 32-bit figure, as the file keeps it.
    size_->setValue(qint32(quint32(record_.Size)));
}

void COptSize::storeEdits()
{
    const std::optional<qint32> size = ReadInteger(size_->text());
    if (!size) {
        size_->setValue(qint32(quint32(record_.Size)));
        ShowMessage(messageParent(), QString::fromLatin1(kEnterIntegerText));
        return;
    }
    // Widened with its sign, as the record has always taken it.
    record_.Size = quint64(qint64(*size));
}

}  // namespace fendrake
