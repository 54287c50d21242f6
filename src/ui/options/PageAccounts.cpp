// SPDX-License-Identifier: MIT
#include "ui/options/PageAccounts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "settings/ProgramSettings.h"
#include "ui/options/Prompts.h"

namespace fendrake {

namespace {

// Puts a label and edit on one grid row and makes the edit the label's buddy, so the & mnemonic
// focuses it. The accessible name drops & and colons, e.g. "Co&mputer name:" becomes "Computer
// name".
QLineEdit* LabelledEdit(QGridLayout* grid, int row, const QString& label, bool password, QWidget* parent)
{
    auto* text = new QLabel(label, parent);
    auto* edit = new QLineEdit(parent);
    if (password) edit->setEchoMode(QLineEdit::Password);
    QString name = label;
    name.remove(QLatin1Char('&'));
    name.remove(QLatin1Char(':'));
    edit->setAccessibleName(name);
    text->setBuddy(edit);
    grid->addWidget(text, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

}  // namespace

// Rows of list_ are the working copy of the entries. load fills it from the settings, addAccount
// and deleteSelected change it, and store copies it back and saves.
CPageAccounts::CPageAccounts(ProgramSettings& settings, QWidget* parent) : QWidget(parent), settings_(settings)
{
    auto* column = new QVBoxLayout(this);
    auto* edits = new QGridLayout;
    computer_ = LabelledEdit(edits, 0, QStringLiteral("Co&mputer name:"), false, this);
    account_ = LabelledEdit(edits, 1, QStringLiteral("A&ccount:"), false, this);
    password_ = LabelledEdit(edits, 2, QStringLiteral("&Password:"), true, this);
    add_ = new QPushButton(QStringLiteral("&Add"), this);
    delete_ = new QPushButton(QStringLiteral("&Delete"), this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    edits->addLayout(buttons, 0, 2, 3, 1);
    column->addLayout(edits);

    list_ = new QTreeWidget(this);
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("Computer"), QStringLiteral("Account"), QStringLiteral("Password")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAccessibleName(QStringLiteral("Accounts"));
    // Column 2 is hidden and the last section does not stretch, so shareColumns can give all the
    // visible width to the computer and account columns.
    list_->header()->setStretchLastSection(false);
    list_->setColumnHidden(2, true);
    list_->setMinimumHeight(120);
    column->addWidget(list_, 1);

    auto* defaults = new QGroupBox(QStringLiteral(" Default credentials "), this);
    auto* grid = new QGridLayout(defaults);
    current_ = new QRadioButton(QStringLiteral("Use my c&urrent"), defaults);
    custom_ = new QRadioButton(QStringLiteral("Cus&tom:"), defaults);
    grid->addWidget(current_, 0, 0, 1, 2);
    grid->addWidget(custom_, 1, 0, 1, 2);
    defAccount_ = LabelledEdit(grid, 2, QStringLiteral("Default acc&ount:"), false, defaults);
    defPassword_ = LabelledEdit(grid, 3, QStringLiteral("Default pa&ssword:"), true, defaults);
    column->addWidget(defaults);

    // Add needs both a computer and an account name, which updateAdd checks on every text change;
    // Delete waits for a selection.
    add_->setEnabled(false);
    delete_->setEnabled(false);
    connect(computer_, &QLineEdit::textChanged, this, &CPageAccounts::updateAdd);
    connect(account_, &QLineEdit::textChanged, this, &CPageAccounts::updateAdd);
    connect(add_, &QPushButton::clicked, this, &CPageAccounts::addAccount);
    connect(delete_, &QPushButton::clicked, this, &CPageAccounts::deleteSelected);
    // Delete follows a click on the list that leaves rows selected.
    connect(list_, &QTreeWidget::itemClicked, this, [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
    // Both radios are connected because toggling one flips the other, and updateCustom reads only
    // custom_.
    connect(current_, &QRadioButton::toggled, this, &CPageAccounts::updateCustom);
    connect(custom_, &QRadioButton::toggled, this, &CPageAccounts::updateCustom);
}

void CPageAccounts::updateAdd() { add_->setEnabled(!computer_->text().isEmpty() && !account_->text().isEmpty()); }

void CPageAccounts::updateCustom()
{
    defAccount_->setEnabled(custom_->isChecked());
    defPassword_->setEnabled(custom_->isChecked());
}

void CPageAccounts::shareColumns()
{
    // Example: a viewport 400 pixels wide gives columns 0 and 1 200 pixels each.
    const int half = list_->viewport()->width() / 2;
    list_->setColumnWidth(0, half);
    list_->setColumnWidth(1, half);
}

// Refitted on each resize and on first show, when the viewport width is first known.
void CPageAccounts::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    shareColumns();
}

void CPageAccounts::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shareColumns();
}

// Reloads the section from the store first, so the list shows the saved entries and any rows not
// yet stored are dropped.
void CPageAccounts::load()
{
    settings_.loadAccounts();
    const AccountSettings& a = settings_.accounts;
    list_->clear();
    for (const AccountEntry& entry : a.Entries)
        new QTreeWidgetItem(list_, {entry.Computer, entry.Account, entry.Password});
    // Both radios are set, so the group ends in a defined state whatever it showed before.
    custom_->setChecked(a.UseDefault);
    current_->setChecked(!a.UseDefault);
    defAccount_->setText(a.DefAccount);
    defPassword_->setText(a.DefPassword);
    // Called directly since toggled does not fire when the check state is unchanged, and the
    // edits' text changes may leave Add in a stale state.
    updateCustom();
    updateAdd();
    // The list was just cleared, so no row can be selected.
    delete_->setEnabled(false);
}

// Also guards direct calls, since the button is the only caller kept disabled for empty input.
bool CPageAccounts::addAccount()
{
    if (computer_->text().isEmpty() || account_->text().isEmpty()) return false;
    QString computer = computer_->text();
    qsizetype slashes = 0;
    while (slashes < computer.size() && computer[slashes] == QLatin1Char('\\')) ++slashes;
    computer.remove(0, slashes);
    // Duplicate check against column 0 of every row, exact and case sensitive.
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        if (list_->topLevelItem(row)->text(0) == computer) {
            ShowMessage(this, QString::fromLatin1(kAccountExistsText), QMessageBox::Warning, QStringLiteral("Error"));
            return false;
        }
    }
    const AccountEntry entry{computer, account_->text(), password_->text()};
    // The store joins the lists with ","; such an entry would come back as something else.
    if (!ProgramSettings::isStorable(entry)) {
        ShowMessage(this,
                    QStringLiteral("The account cannot be stored: a computer name is needed, and no name or "
                                   "password may contain \",\" or be a password of just \"-\"."),
                    QMessageBox::Warning, QStringLiteral("Error"));
        return false;
    }
    new QTreeWidgetItem(list_, {entry.Computer, entry.Account, entry.Password});
    return true;
}

void CPageAccounts::deleteSelected()
{
    // Deleting a QTreeWidgetItem removes it from the tree, so the selected rows vanish with it.
    qDeleteAll(list_->selectedItems());
    delete_->setEnabled(false);
}

void CPageAccounts::store()
{
    // The entries are rebuilt from the rows in list order, passwords taken from the hidden column.
    AccountSettings& a = settings_.accounts;
    a.Entries.clear();
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list_->topLevelItem(row);
        a.Entries.append({item->text(0), item->text(1), item->text(2)});
    }
    a.UseDefault = custom_->isChecked();
    a.DefAccount = defAccount_->text();
    a.DefPassword = defPassword_->text();
    settings_.saveAccounts();
}

}  // namespace fendrake
