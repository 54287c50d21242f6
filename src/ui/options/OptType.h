// SPDX-License-Identifier: MIT
#pragma once

#include "ui/options/CriteriaPopup.h"

class QComboBox;
class QLineEdit;

namespace fendrake {

class FileTypeCatalogue;

// The Type popup: "(All files and folders)" and one item per group of the file type
// catalogue, with the group's icon, and the chosen group's extensions. Bound to FileType,
// which takes the chosen item's text when the popup closes.
class COptType : public CCriteriaPopup {
    Q_OBJECT
public:
    static constexpr const char* kAllFiles = "(All files and folders)";

    // catalogue must be built and outlive the popup.
    COptType(QString& record, const FileTypeCatalogue& catalogue, QWidget* owner);
    void loadFromRecord() override;

    QComboBox* typeBox() const { return types_; }
    QLineEdit* extensionsBox() const { return extensions_; }

protected:
    void storeEdits() override;

private:
    void showExtensions();

    QString& record_;
    const FileTypeCatalogue& catalogue_;
    QComboBox* types_;
    QLineEdit* extensions_;
};

}  // namespace fendrake
