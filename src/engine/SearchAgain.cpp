// SPDX-License-Identifier: MIT
#include "engine/SearchAgain.h"

namespace fendrake {

namespace {

// The host part of a UNC path: "\\HOST\share\x" -> "\\HOST".
QString HostOf(const QString& path) {
    const qsizetype slash = path.indexOf(u'\\', 2);
    return slash < 0 ? path : path.left(slash);
}

bool Inside(const QString& path, const QString& folder) {
    return path.size() > folder.size() && path.startsWith(folder, Qt::CaseInsensitive) && path[folder.size()] == u'\\';
}

}  // namespace

SearchAgainList SearchAgainFrom(const CoverageLedger& ledger) {
    SearchAgainList list;
    const std::vector<CoverageEntry> entries = ledger.entries();
    const CoverageLedger::Totals totals = ledger.totals();
    std::array<quint64, kCoverageKindCount> named{};
    for (const CoverageEntry& e : entries) ++named[std::size_t(e.kind)];
    for (std::size_t kind = 0; kind < kCoverageKindCount; ++kind)
        list.unnamed[kind] = totals.notSearched[kind] - std::min(totals.notSearched[kind], named[kind]);

    // Whole hosts first: whatever else was missed on one of them is searched with it.
    for (const CoverageEntry& e : entries) {
        switch (e.kind) {
        case CoverageKind::HostOffline:
        case CoverageKind::HostNoSmb:
        case CoverageKind::LoginFailed:
        case CoverageKind::SharesNotListed:
        case CoverageKind::HostNotReached:
            if (e.cut)
                list.notRetried.push_back(e);
            else if (!list.hosts.contains(e.where, Qt::CaseInsensitive))
                list.hosts << e.where;
            break;
        default:
            break;
        }
    }
    const auto covered = [&list](const QString& path) {
        if (list.hosts.contains(HostOf(path), Qt::CaseInsensitive)) return true;
        for (const QStringList* folders : {&list.shares, &list.folders})
            for (const QString& folder : *folders)
                if (path.compare(folder, Qt::CaseInsensitive) == 0 || Inside(path, folder)) return true;
        return false;
    };
    // Folders before files, and shallow ones before deep ones, so that a folder inside another
    // one searched again is dropped whatever order the ledger has them in.
    std::vector<const CoverageEntry*> walks;
    for (const CoverageEntry& e : entries)
        if (e.kind == CoverageKind::ShareDenied || e.kind == CoverageKind::FolderNotListed) walks.push_back(&e);
    std::stable_sort(walks.begin(), walks.end(),
                     [](const CoverageEntry* a, const CoverageEntry* b) { return a->where.size() < b->where.size(); });
    for (const CoverageEntry* e : walks) {
        if (e->cut)
            list.notRetried.push_back(*e);
        else if (!covered(e->where))
            (e->kind == CoverageKind::ShareDenied ? list.shares : list.folders) << e->where;
    }
    for (const CoverageEntry& e : entries) {
        switch (e.kind) {
        case CoverageKind::ShareSkipped:
            // Left out by the user's own rule; searching it again would skip it again.
            list.notRetried.push_back(e);
            break;
        case CoverageKind::FileNotRead:
        case CoverageKind::ArchiveNotOpened:
            if (e.cut)
                list.notRetried.push_back(e);
            else if (!covered(e.where) && !list.files.contains(e.where))
                list.files << e.where;
            break;
        case CoverageKind::MemberNotTested: {
            const QString archive = e.where.left(e.archiveLength);
            if (e.cut || e.archiveLength <= 0)
                list.notRetried.push_back(e);
            else if (!covered(archive) && !list.files.contains(archive) && !list.members.value(archive).contains(e.where))
                list.members[archive] << e.where;
            break;
        }
        default:
            break;
        }
    }
    return list;
}

}  // namespace fendrake
