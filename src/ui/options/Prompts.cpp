// SPDX-License-Identifier: MIT
#include "ui/options/Prompts.h"

#include <QApplication>
#include <QFileDialog>

namespace fendrake {

// The default folder prompt shows directories only. QFileDialog::getExistingDirectory returns an
// empty string when the user cancels, which callers read as "no choice".
Prompts::FolderFn Prompts::chooseFolder = [](QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
};

// A local dialog runs its own modal loop. The first selected file is returned only when the dialog
// was accepted with something selected; any other outcome gives an empty QString.
Prompts::FileFn Prompts::openFile = [](QWidget* parent, const QString& filter, const QString& suffix) {
    QFileDialog box(parent);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::ExistingFile);
    box.setNameFilter(filter);
    box.setDefaultSuffix(suffix);
    return box.exec() == QDialog::Accepted && !box.selectedFiles().isEmpty() ? box.selectedFiles().first() : QString();
};

// AnyFile lets the user name a file that does not exist yet. The default suffix is appended to a
// name typed without one, so "report" becomes "report.so" for suffix "so".
Prompts::FileFn Prompts::saveFile = [](QWidget* parent, const QString& filter, const QString& suffix) {
    QFileDialog box(parent);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    box.setNameFilter(filter);
    box.setDefaultSuffix(suffix);
    return box.exec() == QDialog::Accepted && !box.selectedFiles().isEmpty() ? box.selectedFiles().first() : QString();
};

void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon, const QString& caption)
{
    // The box is parented to the top-level window, not to the widget passed in; a null parent
    // gives a parentless box. An empty caption falls back to the application's display name.
    auto* box = new QMessageBox(icon, caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                                QMessageBox::Ok, parent ? parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(text);
    // open() shows the box window-modal and returns at once. WA_DeleteOnClose frees it when it
    // closes, so the caller keeps no pointer.
    box->open();
}

std::optional<qint32> ReadInteger(const QString& text)
{
    bool ok = false;
    // toInt fails on any non-digit, an empty string, or a value outside 32 bits. " -12 " gives
    // -12, while "12a" and "2147483648" give nullopt.
    const qint32 value = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace fendrake
