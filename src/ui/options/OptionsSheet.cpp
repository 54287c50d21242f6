// SPDX-License-Identifier: MIT
#include "ui/options/OptionsSheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/options/PageAccounts.h"
#include "ui/options/PagePerformance.h"
#include "ui/options/PageSchedule.h"

namespace fendrake {

// The three pages are built at once but left empty; pageToFront loads each one the first time its
// tab is current.
COptionsSheet::COptionsSheet(ProgramSettings& settings, Page first, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    general_ = new CPagePerformance(settings, tabs_);
    accounts_ = new CPageAccounts(settings, tabs_);
    schedule_ = new CPageSchedule(settings, tabs_);
    tabs_->addTab(general_, QStringLiteral("General"));
    tabs_->addTab(accounts_, QStringLiteral("Accounts"));
    tabs_->addTab(schedule_, QStringLiteral("Scheduling"));
    column->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The standard OK and Cancel buttons of a QDialogButtonBox are QPushButtons, which makes the
    // cast to reach setFlat valid.
    for (QAbstractButton* button : buttons->buttons()) static_cast<QPushButton*>(button)->setFlat(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptionsSheet::reject);

    // The first page is loaded by hand because currentChanged is connected only afterwards, and
    // selecting tab 0 on a fresh widget would not emit anyway.
    tabs_->setCurrentIndex(first);
    pageToFront(first);
    connect(tabs_, &QTabWidget::currentChanged, this, &COptionsSheet::pageToFront);
}

// Loads a page once only; shown_ stops later tab switches from reloading it and discarding the
// user's edits. Indexes outside 0..2 are ignored, and the default branch handles index 2.
void COptionsSheet::pageToFront(int index)
{
    if (index < 0 || index > 2 || shown_[index]) return;
    shown_[index] = true;
    switch (index) {
    case kGeneral: general_->load(); break;
    case kAccounts: accounts_->load(); break;
    default: schedule_->load(); break;
    }
}

void COptionsSheet::accept()
{
    // Only the General page is validated. On failure its tab is brought to the front and the
    // dialog stays open with nothing stored.
    if (shown_[kGeneral] && !general_->validate()) {
        tabs_->setCurrentIndex(kGeneral);
        return;
    }
    // Each store writes its own section, so a page that was never shown leaves its section in the
    // store untouched.
    if (shown_[kGeneral]) general_->store();
    if (shown_[kAccounts]) accounts_->store();
    if (shown_[kScheduling]) schedule_->store();
    QDialog::accept();
}

}  // namespace fendrake
