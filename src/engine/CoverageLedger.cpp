// SPDX-License-Identifier: MIT
#include "engine/CoverageLedger.h"

#include <QStringList>

namespace fendrake {

namespace {

// The singular and plural wording of one CoverageKind, from which Counted picks by the count.
struct KindWords {
    const char* one;
    const char* many;
};

// In the order of CoverageKind.
constexpr KindWords kKindWords[kCoverageKindCount] = {
    {"host offline", "hosts offline"},
    {"host without SMB", "hosts without SMB"},
    {"login failed", "logins failed"},
    {"share list not read", "share lists not read"},
    {"host not reached", "hosts not reached"},
    {"share denied", "shares denied"},
    {"share skipped by rule", "shares skipped by rule"},
    {"folder not listed", "folders not listed"},
    {"file unreadable", "files unreadable"},
    {"archive not opened", "archives not opened"},
    {"archive member not tested", "archive members not tested"},
};

// Only a count of exactly one takes the singular, so 0 gives "0 hosts"; the number is grouped, so
// 48210 reads "48,210 folders".
QString Counted(quint64 n, const char* one, const char* many) {
    return GroupedNumber(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

}  // namespace

// Commas go in from the right so that positions still to the left stay valid: "1234567" (size 7)
// gets one at 4, then at 1, giving "1,234,567"; three digits or fewer get none.
QString GroupedNumber(quint64 n) {
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return digits;
}

// Below 1024 the exact count ("1,023 bytes"); from there the value is divided by 1024 until it is
// under 1024 or reaches EB, the last unit, and shown with one decimal: 1536 gives "1.5 KB", 1024
// gives "1.0 KB".
QString ByteSizeText(quint64 bytes) {
    if (bytes < 1024) return Counted(bytes, "byte", "bytes");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString CoverageSummaryLine(const CoverageLedger::Totals& t, bool again) {
    QString line = QLatin1String(again ? "Searched again %1, %2, %3, %4 read; still not searched: "
                                       : "Searched %1, %2, %3, %4 read; not searched: ")
                       .arg(Counted(t.hostsListed, "host", "hosts"), Counted(t.sharesSearched, "share", "shares"),
                            Counted(t.foldersListed, "folder", "folders"), ByteSizeText(t.bytesRead));
    // Only kinds with a non-zero count appear, in CoverageKind order; ShareSkipped is listed here
    // too, although partial() ignores it.
    QStringList parts;
    for (std::size_t i = 0; i < kCoverageKindCount; ++i) {
        if (t.notSearched[i] != 0) parts << Counted(t.notSearched[i], kKindWords[i].one, kKindWords[i].many);
    }
    return line + (parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", ")));
}

// Unlike partial(), ShareSkipped counts here, so a run that is not partial can still have left
// something out.
bool CoverageLeftOut(const CoverageLedger::Totals& t) {
    for (quint64 n : t.notSearched)
        if (n != 0) return true;
    return false;
}

QString CoverageKindText(CoverageKind kind) { return QLatin1String(kKindWords[std::size_t(kind)].one); }

const char* CoverageKindName(CoverageKind kind) {
    static const char* const kNames[kCoverageKindCount] = {
        "host-offline",  "host-no-smb",   "login-failed",  "shares-not-listed", "host-not-reached", "share-denied",
        "share-skipped", "folder-not-listed", "file-not-read", "archive-not-opened", "member-not-tested",
    };
    return kNames[std::size_t(kind)];
}

// The counters are cleared without the lock and the entries under it; shrink_to_fit gives back the
// previous run's entry memory so that memoryBytes starts small again.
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

void CoverageLedger::notSearched(CoverageKind kind, const QString& where, const QString& reason, int error,
                                 qsizetype archiveLength) {
    // The count rises before the bound is checked, so totals count every failure; once kMaxEntries
    // entries are kept, each later one only raises dropped_.
    notSearched_[std::size_t(kind)].fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxEntries) {
        ++dropped_;
        return;
    }
    // A hostile tree can make paths of any length; the start of one says where it is.
    entries_.push_back({kind, where.left(kMaxTextChars), reason.left(kMaxTextChars), error,
                        where.size() > kMaxTextChars, archiveLength});
}

void CoverageLedger::carry(const CoverageEntry& entry) {
    // Nothing is cut here: the entry keeps the text and cut flag it had in the earlier ledger.
    notSearched_[std::size_t(entry.kind)].fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxEntries) {
        ++dropped_;
        return;
    }
    entries_.push_back(entry);
}

void CoverageLedger::notSearchedUnnamed(CoverageKind kind, quint64 n) {
    // All n also go into dropped_, since no entry stands for any of them.
    if (n == 0) return;
    notSearched_[std::size_t(kind)].fetch_add(n, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    dropped_ += n;
}

// Each counter is loaded on its own, so while workers still add, the totals are not a picture of
// one instant; dropped_ is read under the lock.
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

// ShareSkipped is the only kind whose count does not make the run partial.
bool CoverageLedger::partial() const {
    for (std::size_t i = 0; i < kCoverageKindCount; ++i)
        if (CoverageKind(i) != CoverageKind::ShareSkipped && notSearched_[i].load() != 0) return true;
    return false;
}

// Counts capacities, not sizes: the vector's reserved slots plus each entry's where and reason
// buffers at sizeof(QChar) per character.
std::size_t CoverageLedger::memoryBytes() const {
    std::lock_guard lock(mutex_);
    std::size_t bytes = sizeof(*this) + entries_.capacity() * sizeof(CoverageEntry);
    for (const CoverageEntry& e : entries_) bytes += std::size_t(e.where.capacity() + e.reason.capacity()) * sizeof(QChar);
    return bytes;
}

}  // namespace fendrake
