// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/CoverageLedger.h"
#include "engine/FileCriteria.h"
#include "engine/MessageSink.h"
#include "engine/TextScanner.h"
#include "engine/WalkReadAhead.h"
#include "engine/WildcardMask.h"
#include "engine/ZipMemberSource.h"
#include "platform/FileSystem.h"
#include "results/ResultRecordList.h"

namespace fendrake {

// What the search engine holds for the walks of one run. Everything here must outlive every
// walker of the run; criteria and the counters are set up before the first walker exists.
struct WalkShared {
    const FileCriteria* criteria = nullptr;
    std::atomic<bool>* running = nullptr;  // cleared by anyone to stop every walk
    ResultRecordList* records = nullptr;   // the found counter is its count
    MessageSink* sink = nullptr;           // null: no main window, nothing is posted
    bool scheduled = false;                // the scheduled engine posts no file or folder messages
    bool stopIf = false;                   // stop once stopCount records exist
    quint64 stopCount = 0;
    // Set: listings and file blocks are fetched ahead within this budget (WalkReadAhead);
    // null: every request waits for the one before it.
    ReadAheadBudget* readAhead = nullptr;
    CoverageLedger* coverage = nullptr;    // null: nothing is counted
};

// Walks one folder tree of one worker (one share) and reports its matches.
//
// Each folder is listed once; all masks, the archive rules and the criteria are applied to
// that one listing, so an entry that fits several masks is tested and reported once and a
// ZIP archive is entered once. Subfolders are walked first, depth first in listing order,
// and a folder is announced (WM_LOG_SEARCHING_IN) after its subfolders. A folder that is one
// of the folders above it (a link back up the tree: same device and inode, same server file
// id) is not entered again; where the file system tells no identity, folders deeper than
// kMaxFolderDepth below the start are left out, with one log line per walk.
//
// ZIP archives are read through the file system, and their members are tested without
// writing them anywhere: name against the masks, size = uncompressed size, changed = the
// stored time, created and accessed = the moment of the test, attributes = the low byte of
// the member's external attributes, content streamed through the text test.
//
// A folder that cannot be listed, a file that cannot be read, an archive that cannot be
// opened and a member that cannot be tested are skipped without a log line; the walk goes on,
// and the coverage ledger (when given) counts each with its reason.
//
// With read-ahead (WalkShared::readAhead) the walk visits, tests, reports and announces in
// exactly the same order; only its waits overlap with fetching what comes next.
// Thread safety: one walker per worker thread; several walkers may share one WalkShared.
class FolderWalker {
public:
    static constexpr std::size_t kMaxFolderDepth = 256;

    FolderWalker(const WalkShared& shared, FileSystem& fs, qint16 slot);
    ~FolderWalker();

    // Walks the folder and, as the options say, its subfolders and ZIP archives. shareTop: the
    // folder is a share's top folder (a listing it refuses is a denied share in the ledger).
    void WalkFolder(const QString& folder, bool shareTop = true);
    // Tests one file or ZIP archive by its path alone, as if its folder's listing had named it;
    // members not empty: only those archive members (by full path) are tested. A path that
    // cannot be looked up goes to the ledger as a file not read (an archive: not opened).
    void SearchEntry(const QString& path, const QStringList& members = {});
    // Looks into one ZIP archive; archive is its directory entry.
    void SearchArchive(const FileInfo& archive);
    // Builds the record for a match, appends it and posts it. location is the folder of the
    // entry, or the archive's full path for a member.
    void AddFound(const FileInfo& entry, const QString& location, bool inArchive);
    // The same for an archive member, with which member of the archive it is.
    void AddFoundMember(const FileInfo& entry, const QString& archivePath, const ArchiveMemberId& member);

private:
    struct Fit {
        bool mask = false;
        bool archivePass = false;
    };

    void walk(const QString& folder, std::vector<FolderIdentity>& ancestors);
    void listFolder(const QString& folder, std::vector<FileInfo>* entries, bool shareTop, FolderIdentity* self);
    void logDepthCut(const QString& folder);
    void planReads(const std::vector<FileInfo>& entries);
    void testEntry(const QString& folder, FileInfo& entry);
    Fit fitOf(const QString& name) const;
    bool memberFitsMasks(const QString& name) const;
    bool wantedMember(const QString& fullPath) const { return memberFilter_.isEmpty() || memberFilter_.contains(fullPath); }
    bool readFile(const FileInfo& entry, TextScanner& scanner);
    bool isRunning() const;
    void addFound(const FileInfo& entry, const QString& location, bool inArchive, const ArchiveMemberId* member);

    const WalkShared& shared_;
    const FileCriteria& criteria_;
    FileSystem& fs_;
    qint16 slot_;
    bool announce_;
    QList<WildcardMask> folderPatterns_;
    QList<WildcardMask> memberPatterns_;
    std::unique_ptr<WildcardMask> archivePattern_;  // set while archives are searched besides the masks
    std::unique_ptr<TextScanner> scanner_;           // set while the text test is in force
    std::unique_ptr<WalkReadAhead> readAhead_;       // set with WalkShared::readAhead
    bool depthCutLogged_ = false;
    bool startIsShare_ = true;
    QStringList memberFilter_;  // set during SearchEntry with members: the only members tested
};

}  // namespace fendrake
