// SPDX-License-Identifier: MIT
#include "engine/FolderWalker.h"

#include <QDateTime>
#include <cerrno>
#include <QHash>
#include <QMimeDatabase>
#include <algorithm>

#include "engine/ZipMemberSource.h"
#include "shell/LogEntry.h"

namespace fendrake {

namespace {

// QMimeType::comment() resolves the translated text on every call, a large share of a
// walk's CPU time; a type has one comment, and there are a few hundred types, so each worker
// keeps the ones it has met.
QString typeDescription(const FileInfo& entry) {
    static const QMimeDatabase db;
    thread_local QHash<QString, QString> comments;
    const QMimeType type = entry.isDirectory() ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                                               : db.mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension);
    const QString name = type.name();
    const auto known = comments.constFind(name);
    if (known != comments.cend()) return *known;
    return *comments.insert(name, type.comment());
}

bool isDotEntry(const QString& name) { return name == u'.' || name == QLatin1String(".."); }

QList<WildcardMask> withDotStar(const QList<WildcardMask>& masks, bool add) {
    QList<WildcardMask> out;
    for (const WildcardMask& m : masks)
        out.append(add ? WildcardMask(m.text() + QLatin1String(".*")) : m);
    return out;
}

}  // namespace

FolderWalker::FolderWalker(const WalkShared& shared, FileSystem& fs, qint16 slot)
    : shared_(shared),
      criteria_(*shared.criteria),
      fs_(fs),
      slot_(slot),
      announce_(shared.sink && !shared.scheduled) {
    // A file type group adds ".*" to every listing pattern; without one, "archives only"
    // lists the folder's ZIP archives instead of the masks (also in a stored record that has
    // it on while archives are not searched: then those archives are plain results).
    const bool typeGroup = !criteria_.extensions().isEmpty();
    const SearchOptions& o = criteria_.options();
    memberPatterns_ = withDotStar(criteria_.masks(), typeGroup);
    if (!typeGroup && o.AdvancedOptions && o.SearchFlags.OnlyArchives)
        folderPatterns_ = {WildcardMask(QStringLiteral("*.zip"))};
    else
        folderPatterns_ = memberPatterns_;
    if (criteria_.searchInZip() && !criteria_.onlyArchives())
        archivePattern_ = std::make_unique<WildcardMask>(typeGroup ? QStringLiteral("*.zip.*") : QStringLiteral("*.zip"));
    if (criteria_.textTestActive())
        scanner_ = criteria_.NewTextScanner();
    if (shared.readAhead)
        readAhead_ = std::make_unique<WalkReadAhead>(*shared.readAhead, fs_, shared.running, criteria_.walkSubFolders());
}

FolderWalker::~FolderWalker() = default;

bool FolderWalker::isRunning() const { return shared_.running->load(std::memory_order_relaxed); }

void FolderWalker::WalkFolder(const QString& folder, bool shareTop) {
    std::vector<FolderIdentity> ancestors;
    depthCutLogged_ = false;
    startIsShare_ = shareTop;
    walk(folder, ancestors);
}

void FolderWalker::SearchEntry(const QString& path, const QStringList& members) {
    if (!isRunning())
        return;
    FileInfo entry;
    const IoStatus status = fs_.stat(path, &entry);
    if (!status.ok() || entry.name.isEmpty() || entry.isDirectory() || path.size() <= entry.name.size()) {
        if (shared_.coverage && isRunning()) {
            const QString why = status.ok() ? QStringLiteral("not a file any more") : status.message();
            const bool archive = !members.isEmpty() || (criteria_.searchInZip() && IsZipName(path));
            shared_.coverage->notSearched(archive ? CoverageKind::ArchiveNotOpened : CoverageKind::FileNotRead, path, why,
                                          status.code());
        }
        return;
    }
    entry.fullPath = path;
    // The folder a listing would have named it in: the path without "\" and its name.
    const QString folder = path.left(path.size() - entry.name.size() - 1);
    // The log names the place searched: the file itself (an archive announces itself).
    if (announce_ && !(criteria_.searchInZip() && IsZipName(entry.name)))
        shared_.sink->postSearchingIn(slot_, std::make_unique<QString>(path));
    memberFilter_ = members;
    testEntry(folder, entry);
    memberFilter_.clear();
}

void FolderWalker::walk(const QString& folder, std::vector<FolderIdentity>& ancestors) {
    if (!isRunning())
        return;
    // Where the file system cannot say which folder a path leads to, a loop of links is cut
    // by depth; no real tree is that deep.
    if (ancestors.size() >= kMaxFolderDepth) {
        logDepthCut(folder);
        return;
    }
    std::vector<FileInfo> entries;
    FolderIdentity self;
    listFolder(folder, &entries, ancestors.empty() && startIsShare_, &self);
    struct Leave {
        WalkReadAhead* readAhead;
        ~Leave() {
            if (readAhead)
                readAhead->leave();
        }
    } leave{readAhead_.get()};
    // A link back up the tree leads to a folder that is being walked already: the same folder
    // by identity, not merely one whose listing looks alike.
    if (self.known() && std::find(ancestors.begin(), ancestors.end(), self) != ancestors.end())
        return;

    if (criteria_.walkSubFolders()) {
        ancestors.push_back(self);
        for (const FileInfo& entry : entries) {
            if (!isRunning())
                break;
            if (entry.isDirectory() && !isDotEntry(entry.name))
                walk(entry.fullPath, ancestors);
        }
        ancestors.pop_back();
    }
    if (!isRunning())
        return;
    if (announce_)
        shared_.sink->postSearchingIn(slot_, std::make_unique<QString>(folder));
    if (readAhead_ && scanner_)
        planReads(entries);
    for (FileInfo& entry : entries) {
        if (!isRunning())
            return;
        if (!isDotEntry(entry.name))
            testEntry(folder, entry);
    }
}

// A folder that cannot be listed, or only in part, is walked with what was listed.
void FolderWalker::listFolder(const QString& folder, std::vector<FileInfo>* entries, bool shareTop,
                              FolderIdentity* self) {
    const auto collect = [this, entries](const FileInfo& entry) {
        entries->push_back(entry);
        return isRunning();
    };
    const IoStatus status = readAhead_ ? readAhead_->enter(folder, entries, self) : fs_.listIdentified(folder, collect, self);
    if (!shared_.coverage || !isRunning())
        return;
    if (status.ok())
        shared_.coverage->folderListed();
    else
        shared_.coverage->notSearched(shareTop ? CoverageKind::ShareDenied : CoverageKind::FolderNotListed, folder,
                                      status.message(), status.code());
}

void FolderWalker::logDepthCut(const QString& folder) {
    const QString text = QStringLiteral("Folders more than %1 levels deep are not searched (a loop of links?): %2")
                             .arg(kMaxFolderDepth)
                             .arg(folder);
    if (shared_.coverage)
        shared_.coverage->notSearched(CoverageKind::FolderNotListed, folder, text, ELOOP);
    if (depthCutLogged_ || !shared_.sink)
        return;
    depthCutLogged_ = true;
    shared_.sink->postLogEntry(std::make_unique<LogEntry>(kLogLevelNotice, text, kLogImageFailure, kLogColourDarkRed));
}

// The files whose bytes testEntry will read, as far as the listing tells: files that fit a
// mask, are not archives to enter and pass every test but the text test.
void FolderWalker::planReads(const std::vector<FileInfo>& entries) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<FileInfo> reads;
    for (const FileInfo& entry : entries) {
        if (entry.isDirectory() || isDotEntry(entry.name) || !fitOf(entry.name).mask)
            continue;
        if (criteria_.searchInZip() && IsZipName(entry.name))
            continue;
        if (criteria_.ArchiveMayBeEntered(entry, now))
            reads.push_back(entry);
    }
    readAhead_->planFiles(reads);
}

FolderWalker::Fit FolderWalker::fitOf(const QString& name) const {
    const QString folded = WildcardMask::Fold(name);
    Fit fit;
    fit.mask = std::any_of(folderPatterns_.begin(), folderPatterns_.end(),
                           [&folded](const WildcardMask& m) { return m.matchesFolded(folded); });
    fit.archivePass = archivePattern_ && archivePattern_->matchesFolded(folded);
    return fit;
}

bool FolderWalker::memberFitsMasks(const QString& name) const {
    const QString folded = WildcardMask::Fold(name);
    return std::any_of(memberPatterns_.begin(), memberPatterns_.end(),
                       [&folded](const WildcardMask& m) { return m.matchesFolded(folded); });
}

void FolderWalker::testEntry(const QString& folder, FileInfo& entry) {
    const Fit fit = fitOf(entry.name);
    if (!fit.mask && !fit.archivePass)
        return;
    // The date test needs the file's times; a listing that had none for it is completed
    // by a status read.
    const SearchOptions& o = criteria_.options();
    if (o.SearchDate && entry.created == 0 && entry.modified == 0 && entry.accessed == 0)
        fs_.stat(entry.fullPath, &entry);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (criteria_.searchInZip() && IsZipName(entry.name)) {
        if (criteria_.ArchiveMayBeEntered(entry, now))
            SearchArchive(entry);
        return;
    }
    if (!fit.mask)
        return;
    const auto content = [this, &entry](TextScanner& scanner) { return readFile(entry, scanner); };
    if (shared_.coverage)
        shared_.coverage->fileTested();
    if (criteria_.FileMatches(entry, false, scanner_.get(), content, now))
        AddFound(entry, folder, false);
}

bool FolderWalker::readFile(const FileInfo& entry, TextScanner& scanner) {
    IoStatus status;
    std::unique_ptr<RandomAccessFile> file = readAhead_ ? readAhead_->open(entry.fullPath, &status)
                                                        : fs_.open(entry.fullPath, OpenMode::ReadOnly, &status);
    if (!file || !status.ok()) {
        if (shared_.coverage && isRunning())
            shared_.coverage->notSearched(CoverageKind::FileNotRead, entry.fullPath, status.message(), status.code());
        return false;
    }
    const bool found = scanner.scanFile(*file, shared_.running, entry.isDirectory() ? -1 : entry.size);
    if (shared_.coverage)
        shared_.coverage->bytesRead(quint64(std::max<qint64>(file->position(), 0)));
    file->close();
    return found;
}

void FolderWalker::SearchArchive(const FileInfo& archive) {
    if (announce_)
        shared_.sink->postSearchingIn(slot_, std::make_unique<QString>(archive.fullPath));
    ZipMemberSource members(fs_, archive.fullPath);
    QString why;
    if (!members.open(&why)) {
        if (shared_.coverage && isRunning())
            shared_.coverage->notSearched(CoverageKind::ArchiveNotOpened, archive.fullPath, why);
        return;
    }
    if (shared_.coverage)
        shared_.coverage->archiveTested();
    for (int index = 0; index < members.count(); ++index) {
        if (!isRunning())
            return;
        FileInfo member;
        ArchiveMemberId id;
        if (!members.memberInfo(index, &member, &id) || member.isDirectory()) {
            // An encrypted member, or one packed by a method we cannot unpack, that the masks
            // would have tested.
            if (shared_.coverage && members.untestable(index, &member, &why) && memberFitsMasks(member.name) &&
                wantedMember(member.fullPath))
                shared_.coverage->notSearched(CoverageKind::MemberNotTested, member.fullPath, why, 0,
                                              archive.fullPath.size());
            continue;
        }
        if (!memberFitsMasks(member.name) || !wantedMember(member.fullPath))
            continue;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        member.created = now;
        member.accessed = now;
        const auto content = [this, &members, index](TextScanner& scanner) {
            return members.scanMember(index, scanner, shared_.running);
        };
        if (shared_.coverage)
            shared_.coverage->memberTested();
        if (criteria_.FileMatches(member, true, scanner_.get(), content, now))
            AddFoundMember(member, archive.fullPath, id);
        else if (shared_.coverage && !members.lastError().isEmpty() && isRunning())
            shared_.coverage->notSearched(CoverageKind::MemberNotTested, member.fullPath, members.lastError(), 0,
                                          archive.fullPath.size());
    }
}

void FolderWalker::AddFound(const FileInfo& entry, const QString& location, bool inArchive) {
    addFound(entry, location, inArchive, nullptr);
}

void FolderWalker::AddFoundMember(const FileInfo& entry, const QString& archivePath, const ArchiveMemberId& member) {
    addFound(entry, archivePath, true, &member);
}

void FolderWalker::addFound(const FileInfo& entry, const QString& location, bool inArchive,
                            const ArchiveMemberId* member) {
    auto record = std::make_unique<ResultRecord>();
    record->name = entry.name;
    record->location = location;
    record->size = quint64(std::max<qint64>(entry.size, 0));
    record->typeName = typeDescription(entry);
    record->created = entry.created;
    record->changed = entry.modified;
    record->accessed = entry.accessed;
    record->inArchive = inArchive;
    record->setAttributeBits(entry.attributes);
    if (member) {
        record->memberPath = member->path;
        record->memberIndex = member->index;
        record->memberCrc = member->crc;
    }

    quint64 count = 0;
    const ResultRecord* stored = shared_.records->append(std::move(record), &count);
    if (announce_)
        shared_.sink->postResultFound(slot_, stored);
    if (shared_.stopIf && count >= shared_.stopCount)
        shared_.running->store(false, std::memory_order_relaxed);
}

}  // namespace fendrake
