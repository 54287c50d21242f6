// SPDX-License-Identifier: MIT
#include "ui/options/OptAdvanced.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace fendrake {

// The record belongs to the caller. Each click writes to it at once; this popup has no edit boxes
// for storeEdits.
COptAdvanced::COptAdvanced(SearchFlags& record, QWidget* owner)
    : CCriteriaPopup(QStringLiteral("Advanced"), owner), record_(record)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    // This box is the inverse of SearchSubFolders: ticked means SearchSubFolders is false.
    noSubfolders_ = new QCheckBox(QStringLiteral("Don't search in subfolders"), this);
    caseSensitive_ = new QCheckBox(QStringLiteral("Case sensitive text search"), this);
    zip_ = new QCheckBox(QStringLiteral("Search in ZIP archives"), this);
    onlyArchives_ = new QCheckBox(QStringLiteral("Search in archives only"), this);
    column->addWidget(noSubfolders_);
    column->addWidget(caseSensitive_);
    column->addWidget(zip_);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(onlyArchives_);
    column->addLayout(indented);

    // clicked fires only on user action, so the setChecked calls in loadFromRecord never write
    // back to the record.
    connect(noSubfolders_, &QCheckBox::clicked, this, [this](bool on) { record_.SearchSubFolders = !on; });
    connect(caseSensitive_, &QCheckBox::clicked, this, [this](bool on) { record_.CaseSensitiveSearch = on; });
    connect(zip_, &QCheckBox::clicked, this, [this](bool on) {
        record_.SearchInZip = on;
        onlyArchives_->setEnabled(on);
        if (!on) {
            // setChecked emits no clicked signal, so OnlyArchives is cleared in the record
            // explicitly.
            onlyArchives_->setChecked(false);
            record_.OnlyArchives = false;
        }
    });
    connect(onlyArchives_, &QCheckBox::clicked, this, [this](bool on) { record_.OnlyArchives = on; });
    // Loading after the connections is harmless because clicked does not fire from setChecked.
    loadFromRecord();
}

void COptAdvanced::loadFromRecord()
{
    noSubfolders_->setChecked(!record_.SearchSubFolders);
    caseSensitive_->setChecked(record_.CaseSensitiveSearch);
    zip_->setChecked(record_.SearchInZip);
    onlyArchives_->setEnabled(record_.SearchInZip);
    // A record with OnlyArchives set but SearchInZip off shows the box unticked and disabled.
    onlyArchives_->setChecked(record_.SearchInZip && record_.OnlyArchives);
}

}  // namespace fendrake
