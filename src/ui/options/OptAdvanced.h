// SPDX-License-Identifier: MIT
#pragma once

#include "options/SearchOptions.h"
#include "ui/options/CriteriaPopup.h"

class QCheckBox;

namespace fendrake {

// The Advanced popup: subfolders, case, ZIP archives and archives only, writing SearchFlags
// at once. "Search in archives only" is enabled only while "Search in ZIP archives" is ticked,
// and unticking the latter clears OnlyArchives too.
class COptAdvanced : public CCriteriaPopup {
    Q_OBJECT
public:
    COptAdvanced(SearchFlags& record, QWidget* owner);
    void loadFromRecord() override;

    QCheckBox* noSubfoldersBox() const { return noSubfolders_; }
    QCheckBox* caseBox() const { return caseSensitive_; }
    QCheckBox* zipBox() const { return zip_; }
    QCheckBox* onlyArchivesBox() const { return onlyArchives_; }

private:
    SearchFlags& record_;
    QCheckBox* noSubfolders_;
    QCheckBox* caseSensitive_;
    QCheckBox* zip_;
    QCheckBox* onlyArchives_;
};

}  // namespace fendrake
