// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace fendrake {

// The find box of the results list: a text, "whole word" and a direction, no match case.
// Modeless; each "Find Next" reports through findNext.
class CFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFindDialog(QWidget* parent = nullptr);

    QLineEdit* textBox() const { return text_; }
    QCheckBox* wholeWordBox() const { return wholeWord_; }
    QRadioButton* upButton() const { return up_; }
    QRadioButton* downButton() const { return down_; }
    QPushButton* findNextButton() const { return findNext_; }

signals:
    void findNext(const QString& text, bool wholeWord, bool down);

private:
    QLineEdit* text_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QRadioButton* up_ = nullptr;
    QRadioButton* down_ = nullptr;
    QPushButton* findNext_ = nullptr;
};

}  // namespace fendrake
