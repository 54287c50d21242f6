// SPDX-License-Identifier: MIT
#include "engine/CoverageLedger.h"

namespace fendrake {

const char* CoverageKindName(CoverageKind kind) {
    static const char* const kNames[kCoverageKindCount] = {
        "host-offline",  "host-no-smb",   "login-failed",  "shares-not-listed", "host-not-reached", "share-denied",
        "share-skipped", "folder-not-listed", "file-not-read", "archive-not-opened", "member-not-tested",
    };
    return kNames[std::size_t(kind)];
}

void CoverageLedger::reset(quint64 hosts) {
    hosts_ = hosts;
    for (auto* counter : {&hostsOnline_, &hostsListed_, &sharesSearched_, &foldersListed_, &filesTested_, &bytesRead_,
                          &archivesTested_, &membersTested_})
        counter->store(0);
    for (auto& counter : notSearched_) counter.store(0);
    std::lock_guard lock(mutex_);
    entries_.clear();
    entries_.shrink_to_fit();
    dropped_ = 0;
}

void CoverageLedger::notSearched(CoverageKind kind, const QString& where, const QString& reason, int error) {
    notSearched_[std::size_t(kind)].fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxEntries) {
        ++dropped_;
        return;
    }
    // A hostile tree can make paths of any length; the start of one says where it is.
    entries_.push_back({kind, where.left(kMaxTextChars), reason.left(kMaxTextChars), error});
}

CoverageLedger::Totals CoverageLedger::totals() const {
    Totals t;
    t.hosts = hosts_.load();
    t.hostsOnline = hostsOnline_.load();
    t.hostsListed = hostsListed_.load();
    t.sharesSearched = sharesSearched_.load();
    t.foldersListed = foldersListed_.load();
    t.filesTested = filesTested_.load();
    t.bytesRead = bytesRead_.load();
    t.archivesTested = archivesTested_.load();
    t.membersTested = membersTested_.load();
    for (std::size_t i = 0; i < kCoverageKindCount; ++i) t.notSearched[i] = notSearched_[i].load();
    std::lock_guard lock(mutex_);
    t.entriesDropped = dropped_;
    return t;
}

std::vector<CoverageEntry> CoverageLedger::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool CoverageLedger::partial() const {
    for (std::size_t i = 0; i < kCoverageKindCount; ++i)
        if (CoverageKind(i) != CoverageKind::ShareSkipped && notSearched_[i].load() != 0) return true;
    return false;
}

std::size_t CoverageLedger::memoryBytes() const {
    std::lock_guard lock(mutex_);
    std::size_t bytes = sizeof(*this) + entries_.capacity() * sizeof(CoverageEntry);
    for (const CoverageEntry& e : entries_) bytes += std::size_t(e.where.capacity() + e.reason.capacity()) * sizeof(QChar);
    return bytes;
}

}  // namespace fendrake
