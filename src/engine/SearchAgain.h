// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "engine/CoverageLedger.h"

namespace fendrake {

// What a run searches again: the things an ended run could not search, taken from the entries
// of its coverage ledger, so that after the user fixed a cause (stored a password, restored a
// permission) the same criteria reach exactly what was missed and nothing found before.
struct SearchAgainList {
    QStringList hosts;    // "\\NAME": checked, logged into and searched whole, every share
    QStringList shares;   // "\\HOST\SHARE": a share whose top folder could not be listed
    QStringList folders;  // folders below a share, walked as the criteria say (subfolders too)
    QStringList files;    // files and archives, each tested alone
    // Archive path -> the full paths of its members to test again; its other members are left
    // alone (they were tested already).
    QMap<QString, QStringList> members;
    // Entries that are not searched again, as they were: shares left out by a rule the user
    // chose, and places whose path the ledger could not keep whole.
    std::vector<CoverageEntry> notRetried;
    // Per CoverageKind: failures the ledger counted beyond its bound, with no entry to search
    // again by. A run that searches the list again still counts them as not searched.
    std::array<quint64, kCoverageKindCount> unnamed{};

    // The number of places to search again (each archive counts once).
    qsizetype size() const { return hosts.size() + shares.size() + folders.size() + files.size() + members.size(); }
    bool empty() const { return size() == 0; }
};

// The list from an ended run's ledger. A place inside a host, share or folder that is searched
// again anyway is not listed twice. An ended run whose ledger was complete gives an empty list.
SearchAgainList SearchAgainFrom(const CoverageLedger& ledger);

}  // namespace fendrake
