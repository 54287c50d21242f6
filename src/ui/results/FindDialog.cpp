// SPDX-License-Identifier: MIT
#include "ui/results/FindDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fendrake {

CFindDialog::CFindDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Find"));
    // Modeless: the results list stays usable while the box is open, and the box stays open after
    // each Find Next.
    setModal(false);
    text_ = new QLineEdit;
    text_->setAccessibleName(QStringLiteral("Find what"));
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"));
    // The buddy lets the mnemonic of the label move the focus into the text box.
    label->setBuddy(text_);
    wholeWord_ = new QCheckBox(QStringLiteral("Match &whole word only"));
    up_ = new QRadioButton(QStringLiteral("&Up"));
    down_ = new QRadioButton(QStringLiteral("&Down"));
    // Down is the default direction; the two radio buttons are siblings in the group box, so
    // checking one unchecks the other.
    down_->setChecked(true);
    auto* direction = new QGroupBox(QStringLiteral("Direction"));
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up_);
    directionLayout->addWidget(down_);
    findNext_ = new QPushButton(QStringLiteral("&Find Next"));
    // Default, so Enter in the text box presses Find Next; it starts disabled because the text
    // starts empty.
    findNext_->setDefault(true);
    findNext_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));

    auto* grid = new QGridLayout;
    grid->addWidget(label, 0, 0);
    grid->addWidget(text_, 0, 1, 1, 2);
    grid->addWidget(wholeWord_, 1, 0, 1, 2, Qt::AlignBottom);
    grid->addWidget(direction, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(findNext_);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    // Keeps Find Next disabled whenever the text is empty, so findNext is never emitted with an
    // empty text from the button.
    connect(text_, &QLineEdit::textChanged, this, [this](const QString& text) { findNext_->setEnabled(!text.isEmpty()); });
    connect(findNext_, &QPushButton::clicked, this,
            [this] { emit findNext(text_->text(), wholeWord_->isChecked(), down_->isChecked()); });
    // Cancel only rejects the dialog; no signal reports it.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace fendrake
