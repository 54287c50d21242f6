// SPDX-License-Identifier: MIT
#include "ui/options/IntSpinEdit.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

namespace fendrake {

CIntSpinEdit::CIntSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
}

// A reversed range collapses to its minimum. For example, setRange(10, 5) gives [10, 10]. update()
// repaints the arrows' enabled state.
void CIntSpinEdit::setRange(qint64 minimum, qint64 maximum)
{
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    update();
}

void CIntSpinEdit::setValue(qint64 value) { lineEdit()->setText(QString::number(value)); }

QString CIntSpinEdit::text() const { return lineEdit()->text(); }

void CIntSpinEdit::setText(const QString& text) { lineEdit()->setText(text); }

QValidator::State CIntSpinEdit::validate(QString&, int&) const
{
    // Anything may be typed; the owner's integer check decides when the value is taken.
    return QValidator::Acceptable;
}

// Surrounding spaces are ignored: " 42 " reads as 42. A text such as "4x" sets *ok to false.
qint64 CIntSpinEdit::current(bool* ok) const { return lineEdit()->text().trimmed().toLongLong(ok); }

void CIntSpinEdit::stepBy(int steps)
{
    bool ok = false;
    qint64 value = current(&ok);
    // A non-number steps to a bound. Up on "abc" gives the minimum and down gives the maximum.
    // With range 0..5, up on "7" clamps to 5.
    if (!ok) value = steps > 0 ? minimum_ : maximum_;
    else value = std::clamp(value + steps, minimum_, maximum_);
    setValue(value);
    // The new value is selected so typing replaces it.
    lineEdit()->selectAll();
}

QSize CIntSpinEdit::sizeHint() const
{
    ensurePolished();
    // The extra "0" leaves one digit of slack. A range of 0..999 measures "9990" plus 6 px.
    const QString widest = QString::number(std::max(qAbs(minimum_), qAbs(maximum_))) + QStringLiteral("0");
    const int textWidth = fontMetrics().horizontalAdvance(widest) + 6;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize content(textWidth, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

// Layouts may not shrink the box below its preferred size.
QSize CIntSpinEdit::minimumSizeHint() const { return sizeHint(); }

QAbstractSpinBox::StepEnabled CIntSpinEdit::stepEnabled() const
{
    bool ok = false;
    const qint64 value = current(&ok);
    // Both arrows stay enabled on a non-number because stepBy then jumps to a bound.
    if (!ok) return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (value < maximum_) enabled |= StepUpEnabled;
    if (value > minimum_) enabled |= StepDownEnabled;
    return enabled;
}

}  // namespace fendrake
