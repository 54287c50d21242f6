// SPDX-License-Identifier: MIT
#include "engine/ZipMemberSource.h"

#include "zip/ZipArchive.h"

namespace fendrake {

namespace {

constexpr quint16 kMethodStored = 0;
constexpr quint16 kMethodDeflated = 8;

}  // namespace

ZipMemberSource::ZipMemberSource(FileSystem& fs, const QString& archivePath)
    : fs_(fs), path_(archivePath), archive_(std::make_unique<CZipArchive>()) {}

ZipMemberSource::~ZipMemberSource() {
    try {
        if (!archive_->IsClosed())
            archive_->CloseArchive(true);
    } catch (const CZipException&) {
        // Closing a read-only archive writes nothing; a failure here loses nothing.
    }
}

bool ZipMemberSource::open(QString* why) {
    try {
        archive_->OpenArchive(fs_, path_, CZipArchive::openReadOnly);
    } catch (const CZipException& e) {
        if (why)
            *why = e.message();
        return false;
    }
    if (archive_->IsClosed() && why)
        *why = QStringLiteral("the archive could not be opened");
    return !archive_->IsClosed();
}

bool ZipMemberSource::untestable(int index, FileInfo* out, QString* why) const {
    CZipFileHeader header;
    if (!archive_->GetMemberHeader(index, header) || header.IsFolder())
        return false;
    const bool encrypted = header.IsEncrypted();
    if (!encrypted && (header.method == kMethodStored || header.method == kMethodDeflated))
        return false;
    const QString nameWithFolders = CZipArchive::MemberName(header, true);
    *out = FileInfo();
    out->name = nameWithoutFolders(nameWithFolders);
    out->fullPath = path_ + u'\\' + nameWithFolders;
    *why = encrypted ? QStringLiteral("the member is encrypted")
                     : QStringLiteral("the member is packed by method %1, which cannot be unpacked").arg(header.method);
    return !out->name.isEmpty();
}

int ZipMemberSource::count() const { return archive_->MemberCount(); }

bool ZipMemberSource::memberInfo(int index, FileInfo* out, ArchiveMemberId* id) const {
    CZipFileHeader header;
    if (!archive_->GetMemberHeader(index, header))
        return false;
    // A member that could not be extracted (encrypted, or packed by a method we cannot
    // unpack) never becomes a result, as with an extracted copy.
    if (header.IsEncrypted() || (header.method != kMethodStored && header.method != kMethodDeflated))
        return false;
    const QString nameWithFolders = CZipArchive::MemberName(header, true);
    *out = FileInfo();
    out->name = nameWithoutFolders(nameWithFolders);
    out->fullPath = path_ + u'\\' + nameWithFolders;
    out->size = qint64(header.uncompressedSize);
    out->modified = header.ModificationTime();
    out->attributes = header.externalAttributes & 0xFF;
    if (header.IsFolder())
        out->attributes |= kAttrDirectory;
    if (id)
        *id = ArchiveMemberId{nameWithFolders, index, header.crc32};
    // A last path element that is empty, "." or ".." names a folder (or its parent), never a
    // file; extracting the archive would not make one either.
    return !out->name.isEmpty() && out->name != u'.' && out->name != QLatin1String("..");
}

bool ZipMemberSource::scanMember(int index, TextScanner& scanner, const std::atomic<bool>* running) {
    lastError_.clear();
    scanner.reset();
    if (scanner.found())
        return true;
    bool stopped = false;
    try {
        const bool read = archive_->StreamMember(index, [&](const char* data, qint64 length) {
            if (running && !running->load(std::memory_order_relaxed)) {
                stopped = true;
                return false;
            }
            return !scanner.feed(data, length);
        });
        return read && !stopped && scanner.found();
    } catch (const CZipException& e) {
        // A damaged member is skipped; the other members are still searched.
        lastError_ = e.message();
        return false;
    }
}

}  // namespace fendrake
