// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace fendrake {

// The standard boxes the form, the popups and the sheet ask the user through. Each is a
// replaceable function so that widget tests can answer them without a modal loop; the
// defaults open the platform's dialogs.
struct Prompts {
    // A folder, or empty when the user cancelled. start is where the box begins.
    using FolderFn = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
    // An existing file (open) or a file name to write (save) for a Qt name filter such as
    // "Search Options (*.so)"; empty when cancelled. suffix is added to a name typed without one.
    using FileFn = std::function<QString(QWidget* parent, const QString& filter, const QString& suffix)>;

    static FolderFn chooseFolder;
    static FileFn openFile;
    static FileFn saveFile;
};

// A message box with an OK button that does not block the caller: it is shown window-modal
// and deletes itself when closed. The text is what the user reads, exactly.
void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Warning,
                 const QString& caption = QString());

// The classic integer check of an edit box: blanks around a decimal number (with an optional
// sign) that fits in 32 bits; anything else is not an integer.
std::optional<qint32> ReadInteger(const QString& text);

inline constexpr const char* kEnterIntegerText = "Please enter an integer.";
inline constexpr const char* kSearchOptionsFilter = "Search Options (*.so)";

}  // namespace fendrake
