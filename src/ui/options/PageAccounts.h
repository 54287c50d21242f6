// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace fendrake {

class ProgramSettings;

// The "Accounts" page: the stored account of each computer and the default credentials
// (section "Accounts"). Passwords stay in a column of width 0.
class CPageAccounts : public QWidget {
    Q_OBJECT
public:
    explicit CPageAccounts(ProgramSettings& settings, QWidget* parent = nullptr);

    void load();
    void store();

    // Adds the three edits as a row: leading backslashes of the computer name removed, a
    // name already in the list (same letter case) refused with "This computer already has
    // an account". True when a row was added.
    bool addAccount();
    void deleteSelected();

    QLineEdit* computerEdit() const { return computer_; }
    QLineEdit* accountEdit() const { return account_; }
    QLineEdit* passwordEdit() const { return password_; }
    QTreeWidget* accountList() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* deleteButton() const { return delete_; }
    QRadioButton* currentRadio() const { return current_; }
    QRadioButton* customRadio() const { return custom_; }
    QLineEdit* defAccountEdit() const { return defAccount_; }
    QLineEdit* defPasswordEdit() const { return defPassword_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateAdd();
    void updateCustom();
    void shareColumns();

    ProgramSettings& settings_;
    QLineEdit* computer_;
    QLineEdit* account_;
    QLineEdit* password_;
    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* delete_;
    QRadioButton* current_;
    QRadioButton* custom_;
    QLineEdit* defAccount_;
    QLineEdit* defPassword_;
};

inline constexpr const char* kAccountExistsText = "This computer already has an account";

}  // namespace fendrake
