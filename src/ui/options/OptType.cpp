// SPDX-License-Identifier: MIT
#include "ui/options/OptType.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

#include "filetypes/FileTypeCatalogue.h"

namespace fendrake {

// The combo lists kAllFiles first and then every catalogue group in order; showExtensions relies
// on that order to map an item back to its group. The record is read by loadFromRecord and written
// only by storeEdits.
COptType::COptType(QString& record, const FileTypeCatalogue& catalogue, QWidget* owner)
    : CCriteriaPopup(QStringLiteral("Type"), owner), record_(record), catalogue_(catalogue)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    types_ = new QComboBox(this);
    types_->setIconSize(QSize(16, 16));
    types_->setAccessibleName(QStringLiteral("File type"));
    types_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    types_->setMinimumContentsLength(26);
    types_->setMaxVisibleItems(20);
    types_->addItem(QString::fromLatin1(kAllFiles));
    for (const FileTypeGroup& group : catalogue_.groups()) {
        QIcon icon;
        // With both theme names empty the item gets a null icon. Otherwise the group's own theme
        // icon is used, falling back to the generic one.
        if (!group.Icon.isEmpty() || !group.GenericIcon.isEmpty())
            icon = QIcon::fromTheme(group.Icon, QIcon::fromTheme(group.GenericIcon));
        types_->addItem(icon, group.Name);
    }
    auto* label = new QLabel(QStringLiteral("Extensions: "), this);
    extensions_ = new QLineEdit(this);
    extensions_->setReadOnly(true);
    extensions_->setAccessibleName(QStringLiteral("Extensions"));
    label->setBuddy(extensions_);
    grid->addWidget(types_, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(extensions_, 1, 1);

    // currentIndexChanged also fires on programmatic changes, so loadFromRecord and user choices
    // both refresh the extensions line.
    connect(types_, &QComboBox::currentIndexChanged, this, [this] { showExtensions(); });
    loadFromRecord();
}

void COptType::loadFromRecord()
{
    // A record that matches no item exactly, letter case included, selects item 0, the all-files
    // entry.
    const int index = types_->findText(record_, Qt::MatchExactly | Qt::MatchCaseSensitive);
    types_->setCurrentIndex(index >= 0 ? index : 0);
    // Called directly because setCurrentIndex emits nothing when the index does not change.
    showExtensions();
}

void COptType::showExtensions()
{
    const int index = types_->currentIndex();
    // Item 0 is "(All files and folders)"; item i is group i - 1 in catalogue order.
    if (index <= 0 || index > catalogue_.groups().size()) {
        extensions_->clear();
        return;
    }
    extensions_->setText(catalogue_.groups()[index - 1].Extensions.join(QLatin1Char('/')));
    // Scrolls the read-only line back to its start, so a long slash-joined list shows its first
    // extensions.
    extensions_->setCursorPosition(0);
}

// Stores the visible text, so choosing item 0 stores the kAllFiles string itself.
void COptType::storeEdits() { record_ = types_->currentText(); }

}  // namespace fendrake
