// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractSpinBox>

namespace fendrake {

// An edit box with up/down arrows whose text is free: the arrows step within [minimum,
// maximum], but the user may type anything, and the owner reads the text with the integer
// check (ReadInteger) when it takes the value. A text that is not a number steps from the
// nearest bound.
class CIntSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit CIntSpinEdit(QWidget* parent = nullptr);

    void setRange(qint64 minimum, qint64 maximum);
    void setValue(qint64 value);
    QString text() const;
    void setText(const QString& text);

    QValidator::State validate(QString& input, int& pos) const override;
    void stepBy(int steps) override;
    // Wide enough for the widest figure of the arrows' range.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    qint64 current(bool* ok) const;

    qint64 minimum_ = 0;
    qint64 maximum_ = 0;
};

}  // namespace fendrake
