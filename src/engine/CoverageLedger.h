// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace fendrake {

// What a search could not search, one kind per cause.
enum class CoverageKind {
    HostOffline,       // no answer to the online check
    HostNoSmb,         // online, but no SMB server answered (refused, unreachable, timed out)
    LoginFailed,       // the server refused the credentials (or the guest login)
    SharesNotListed,   // logged in, but the share list could not be read
    HostNotReached,    // the run was stopped before the host was probed
    ShareDenied,       // the share's top folder could not be listed
    ShareSkipped,      // a share left out by a rule (hidden, administrative, not a disk share)
    FolderNotListed,   // a folder below a share could not be listed
    FileNotRead,       // a file could not be opened for the content test
    ArchiveNotOpened,  // a ZIP archive that could not be opened (damaged, unreadable)
    MemberNotTested,   // an archive member that could not be tested (encrypted, damaged, method)
};
inline constexpr std::size_t kCoverageKindCount = 11;

// The stable name of a kind in the JSON output ("host-offline", "folder-not-listed", ...).
const char* CoverageKindName(CoverageKind kind);
// What a kind means, in words for people ("host offline", "folder not listed", ...).
QString CoverageKindText(CoverageKind kind);

// One thing not searched: where (a UNC path or a host "\\NAME") and why.
struct CoverageEntry {
    CoverageKind kind = CoverageKind::HostOffline;
    QString where;
    QString reason;
    int error = 0;  // errno value when there is one, else 0
    bool cut = false;  // where was longer than the ledger keeps: it names no real place
    // For an archive member: the length of its archive's path at the start of where (the rest
    // is "\" and the member's stored name); else 0.
    qsizetype archiveLength = 0;
};

// The coverage of one search run, kept beside its record list: counters for what was searched,
// and for what was not a count per kind plus the first entries of each failure. Memory is
// bounded whatever the network holds: at most kMaxEntries entries are kept (each path cut to
// kMaxTextChars characters), later ones only counted.
// Thread safety: safe for concurrent use; the counters are atomic, the entries under a lock.
// reset() and the readers of a finished run belong to the thread that starts runs.
class CoverageLedger {
public:
    static constexpr std::size_t kMaxEntries = 1000;
    static constexpr qsizetype kMaxTextChars = 1024;

    struct Totals {
        quint64 hosts = 0;          // targets of the run
        quint64 hostsOnline = 0;
        quint64 hostsListed = 0;    // hosts whose share list was read
        quint64 sharesSearched = 0; // shares handed to a walker
        quint64 foldersListed = 0;
        quint64 filesTested = 0;    // entries tested against the criteria
        quint64 bytesRead = 0;      // read for the content test
        quint64 archivesTested = 0; // archives opened
        quint64 membersTested = 0;
        std::array<quint64, kCoverageKindCount> notSearched{};  // per CoverageKind
        quint64 entriesDropped = 0;  // failures counted but not kept as entries
    };

    CoverageLedger() = default;
    CoverageLedger(const CoverageLedger&) = delete;
    CoverageLedger& operator=(const CoverageLedger&) = delete;

    void reset(quint64 hosts);

    void hostOnline() { hostsOnline_.fetch_add(1, std::memory_order_relaxed); }
    void hostListed() { hostsListed_.fetch_add(1, std::memory_order_relaxed); }
    void shareSearched() { sharesSearched_.fetch_add(1, std::memory_order_relaxed); }
    void folderListed() { foldersListed_.fetch_add(1, std::memory_order_relaxed); }
    void fileTested() { filesTested_.fetch_add(1, std::memory_order_relaxed); }
    void bytesRead(quint64 n) { bytesRead_.fetch_add(n, std::memory_order_relaxed); }
    void archiveTested() { archivesTested_.fetch_add(1, std::memory_order_relaxed); }
    void memberTested() { membersTested_.fetch_add(1, std::memory_order_relaxed); }

    // Counts one thing not searched and keeps its entry while there is room.
    void notSearched(CoverageKind kind, const QString& where, const QString& reason, int error = 0,
                     qsizetype archiveLength = 0);
    // Counts an entry of an earlier ledger and keeps it as it was (a path cut there stays cut).
    void carry(const CoverageEntry& entry);
    // Counts n things not searched of which no entry is known (a run that searches again what
    // an earlier one left out takes over that run's failures beyond the bound this way).
    void notSearchedUnnamed(CoverageKind kind, quint64 n);

    Totals totals() const;
    // The entries kept, in the order they were added.
    std::vector<CoverageEntry> entries() const;
    // True when something was not searched for a reason other than a rule the user chose
    // (ShareSkipped): the run is partial.
    bool partial() const;
    // Bytes the ledger holds now (the object and its entries), for the memory bound.
    std::size_t memoryBytes() const;

private:
    std::atomic<quint64> hosts_{0};
    std::atomic<quint64> hostsOnline_{0};
    std::atomic<quint64> hostsListed_{0};
    std::atomic<quint64> sharesSearched_{0};
    std::atomic<quint64> foldersListed_{0};
    std::atomic<quint64> filesTested_{0};
    std::atomic<quint64> bytesRead_{0};
    std::atomic<quint64> archivesTested_{0};
    std::atomic<quint64> membersTested_{0};
    std::array<std::atomic<quint64>, kCoverageKindCount> notSearched_{};

    mutable std::mutex mutex_;
    std::vector<CoverageEntry> entries_;  // guarded by mutex_
    quint64 dropped_ = 0;                 // guarded by mutex_
};

// The summary of a run for people, as fendrake-cli's last line and the desktop's end-of-search
// text: what was searched, then what was not, as in "Searched 12 hosts, 31 shares, 48,210
// folders, 1.2 GB read; not searched: 2 hosts offline, 1 login failed, 3 folders not listed"
// ("not searched: nothing" for a complete run). again: the run searched again what an earlier
// one left out: "Searched again 1 host, ...; still not searched: ...".
QString CoverageSummaryLine(const CoverageLedger::Totals& totals, bool again = false);
// True when the run left anything out, for whatever reason.
bool CoverageLeftOut(const CoverageLedger::Totals& totals);

// "48,210": digits grouped by three with commas.
QString GroupedNumber(quint64 n);
// "512 bytes", "3.4 KB", "1.2 GB" (units of 1024).
QString ByteSizeText(quint64 bytes);

}  // namespace fendrake
