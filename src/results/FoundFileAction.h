// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include "results/PathFileSystems.h"
#include "results/ResultRecord.h"

namespace fendrake {

class FileSystem;

// The outcome of an after-search action on one found file: the log text and whether it tells
// of a success (image 6) or of a file left alone (image 10).
struct ActionOutcome {
    QString text;
    bool failed = false;
};

// Carries out one after-search action on single found files (see RunAfterSearchAction for
// the rules). Constant after construction; one object serves a whole run.
// REQUIRES: external synchronisation (one thread at a time).
class FoundFileAction {
public:
    // action 1 copy, 2 move, 3 delete; destination is the target folder for copy and move.
    // fileSystems must outlive the object.
    FoundFileAction(qint32 action, const PathFileSystems& fileSystems, QString destination, QString tempFolder);

    ActionOutcome apply(const ResultRecord& record) const;

private:
    ActionOutcome applyToFile(const ResultRecord& record) const;
    ActionOutcome applyToMember(const ResultRecord& record) const;
    // Copies source into the destination under name: replacing for copy, under a free name for
    // move. *target receives the path written.
    IoStatus copyOut(FileSystem& sourceFs, const QString& source, const QString& name, QString* target) const;
    // Removes the member the record was found as from its archive, or refuses.
    IoStatus removeMember(FileSystem& fs, const ResultRecord& record) const;
    QString verb() const;

    const qint32 action_;
    const PathFileSystems& fileSystems_;
    const QString destination_;
    const QString tempFolder_;
};

}  // namespace fendrake
