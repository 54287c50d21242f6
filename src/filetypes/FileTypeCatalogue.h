// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include "filetypes/FileTypeGroup.h"
#include "filetypes/RegisteredTypeSource.h"

namespace fendrake {

// The file type groups the file type criterion offers: "(Video)", "(Music)" and "(Pictures)"
// first, then one group per registered type description, sorted by Name in UTF-16 code-unit
// order. Holds icon names only; the user interface makes the pixmaps.
// Thread safety: none; built, read and cleared on one thread (the user-interface thread).
class FileTypeCatalogue {
public:
    // Icon for registered types whose database names no icon at all.
    static constexpr const char* kFallbackIcon = "text-x-generic";

    // The process-wide catalogue; empty until built.
    static FileTypeCatalogue& global();

    // Clears, then fills from the source.
    void build(const RegisteredTypeSource& source);
    // Clears, then fills from the system's MIME database.
    void build();
    void clear();

    // The first group, in catalogue order, whose Name equals name ignoring letter case;
    // nullptr when none. The pointer is valid until the next build or clear.
    const FileTypeGroup* findByName(const QString& name) const;

    const QList<FileTypeGroup>& groups() const { return groups_; }

    static QList<FileTypeGroup> builtInGroups();

private:
    QList<FileTypeGroup> groups_;
};

}  // namespace fendrake
