// SPDX-License-Identifier: MIT
#include "zip/ZipCentralDir.h"

#include "zip/ZipBytes.h"
#include "zip/ZipException.h"
#include "zip/ZipStorage.h"

namespace fendrake {

using namespace zipbytes;

QString nameWithoutFolders(const QString& name)
{
    // lastIndexOf gives -1 when the name has no "\", so mid(0) returns the whole name; "a\b\c.txt"
    // gives "c.txt".
    return name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
}

void CZipCentralDir::Clear()
{
    headers_.clear();
    nameIndex_.clear();
    indexBuilt_ = false;
    comment.Release();
    thisDisk = dirDisk = 0;
    entriesOnDisk = totalEntries = dirSize = dirOffset = 0;
    bytesBefore = 0;
    onDisk = false;
    zip64 = false;
}

void CZipCentralDir::Read(CZipStorage& storage)
{
    // Clearing first means no headers of an earlier archive survive a failed read; onDisk is set
    // only after every step has succeeded.
    Clear();
    const qint64 endPosition = locateEndRecord(storage);
    readEndRecord(storage, endPosition);
    readHeaders(storage);
    onDisk = true;
}

// The window is read in one piece (at most 65,557 bytes): one request instead of several over
// a network. The hit nearest the end wins, except that a hit whose comment would run past the
// end of the file is passed over in favour of an earlier one (a comment may itself contain the
// signature bytes); if no hit is consistent, the nearest one is used and fails as damaged.
qint64 CZipCentralDir::locateEndRecord(CZipStorage& storage)
{
    const qint64 length = storage.Length();
    // The end record is 22 bytes and its comment at most 65,535, so the record starts within the
    // last 65,557 bytes: a 1,000,000-byte file is read from 934,443, a 100-byte file whole.
    const qint64 window = std::min(length, kEndRecordSize + kMaxCommentSize);
    QByteArray buffer(window, '\0');
    const qint64 start = length - window;
    storage.Seek(start);
    storage.ReadExact(buffer.data(), window);
    qint64 nearest = -1;
    // The scan runs backwards from the last place a 4-byte signature fits, so the first hit found
    // is the one nearest the end.
    for (qint64 i = window - 4; i >= 0; --i) {
        if (get32(buffer.constData() + i) != kEndSignature)
            continue;
        if (nearest < 0)
            nearest = start + i;
        // A hit is consistent when the whole 22-byte record, plus the comment length stored at its
        // offset 20, ends inside the window.
        if (i + kEndRecordSize <= window && i + kEndRecordSize + get16(buffer.constData() + i + 20) <= window)
            return start + i;
    }
    if (nearest < 0)
        CZipException::raise(CZipException::cdirNotFound, storage.GetFilePath());
    return nearest;
}

void CZipCentralDir::readEndRecord(CZipStorage& storage, qint64 position)
{
    const QString& path = storage.GetFilePath();
    char record[kEndRecordSize];
    storage.Seek(position);
    storage.ReadExact(record, kEndRecordSize);
    thisDisk = get16(record + 4);
    dirDisk = get16(record + 6);
    entriesOnDisk = get16(record + 8);
    totalEntries = get16(record + 10);
    dirSize = get32(record + 12);
    dirOffset = get32(record + 16);
    const int commentLength = get16(record + 20);
    if (thisDisk != 0)
        CZipException::raise(CZipException::noCallback, path);
    comment.Allocate(commentLength);
    storage.ReadExact(comment.GetBuffer(), commentLength);

    // The directory ends where the ZIP64 end record begins when there is one.
    const qint64 directoryEnd = readZip64EndRecord(storage, position);
    // Written so neither subtraction can wrap: the size must fit below the directory's end, and
    // the offset below what remains.
    if (dirSize > quint64(directoryEnd) || dirOffset > quint64(directoryEnd) - dirSize)
        CZipException::raise(CZipException::badArchive, path);
    // Whatever lies between the recorded offset and the real start is counted here: a directory
    // ending at 1200 with size 200 and recorded offset 900 gives 100 bytes before.
    bytesBefore = directoryEnd - qint64(dirSize) - qint64(dirOffset);
    if ((dirSize == 0) != (totalEntries == 0))
        CZipException::raise(CZipException::badArchive, path);
    // Every header takes at least 46 bytes; a larger count cannot be true.
    if (totalEntries > dirSize / CZipFileHeader::kCentralSize)
        CZipException::raise(CZipException::badArchive, path);
}

qint64 CZipCentralDir::readZip64EndRecord(CZipStorage& storage, qint64 endPosition)
{
    constexpr qint64 kLocatorSize = 20;
    constexpr qint64 kZip64EndSize = 56;
    const QString& path = storage.GetFilePath();
    if (endPosition < kLocatorSize + kZip64EndSize)
        return endPosition;
    char locator[kLocatorSize];
    storage.Seek(endPosition - kLocatorSize);
    storage.ReadExact(locator, kLocatorSize);
    if (get32(locator) != kZip64LocatorSignature)
        return endPosition;
    // The locator's total disk count; more than one means a multi-volume archive.
    if (get32(locator + 16) > 1)
        CZipException::raise(CZipException::noCallback, path);
    // The recorded offset does not count a stub in front; the record normally sits right
    // before the locator, which is where it is looked for when the offset misses.
    const quint64 recorded = get64(locator + 8);
    char record[kZip64EndSize];
    qint64 position = -1;
    // The recorded offset is tried first, then the place right before the locator; a candidate
    // before the file start or overlapping the locator is skipped.
    for (const qint64 candidate : {qint64(recorded), endPosition - kLocatorSize - kZip64EndSize}) {
        if (candidate < 0 || quint64(candidate) > quint64(endPosition - kLocatorSize - kZip64EndSize))
            continue;
        storage.Seek(candidate);
        storage.ReadExact(record, kZip64EndSize);
        if (get32(record) == kZip64EndSignature) {
            position = candidate;
            break;
        }
    }
    if (position < 0)
        CZipException::raise(CZipException::badArchive, path);
    thisDisk = get32(record + 16);
    dirDisk = get32(record + 20);
    entriesOnDisk = get64(record + 24);
    totalEntries = get64(record + 32);
    dirSize = get64(record + 40);
    dirOffset = get64(record + 48);
    if (thisDisk != 0)
        CZipException::raise(CZipException::noCallback, path);
    zip64 = true;
    // The ZIP64 record's start becomes the directory's end for the bounds checks in readEndRecord.
    return position;
}

void CZipCentralDir::readHeaders(CZipStorage& storage)
{
    const QString& path = storage.GetFilePath();
    const qint64 start = qint64(dirOffset) + bytesBefore;
    const qint64 end = start + qint64(dirSize);
    // The cap keeps a large count from allocating ahead of the reads that prove the headers exist.
    headers_.reserve(size_t(std::min<quint64>(totalEntries, 65536)));
    storage.Seek(start);
    char fixed[CZipFileHeader::kCentralSize];
    for (quint64 i = 0; i < totalEntries; ++i) {
        // Each header, fixed and variable part alike, must end within the directory's recorded
        // size; running past it counts as damage.
        if (storage.Position() + CZipFileHeader::kCentralSize > end)
            CZipException::raise(CZipException::badArchive, path);
        storage.ReadExact(fixed, CZipFileHeader::kCentralSize);
        if (get32(fixed) != kCentralSignature)
            CZipException::raise(CZipException::badArchive, path);
        CZipFileHeader header;
        int nameLength = 0, extraLength = 0, commentLength = 0;
        header.ReadFixed(fixed, &nameLength, &extraLength, &commentLength);
        if (storage.Position() + nameLength + extraLength + commentLength > end)
            CZipException::raise(CZipException::badArchive, path);
        header.fileName.Allocate(nameLength);
        storage.ReadExact(header.fileName.GetBuffer(), nameLength);
        header.extraField.Allocate(extraLength);
        storage.ReadExact(header.extraField.GetBuffer(), extraLength);
        header.comment.Allocate(commentLength);
        storage.ReadExact(header.comment.GetBuffer(), commentLength);
        // Saturated sizes and offset are replaced from the ZIP64 extra block; a block too short
        // for them fails the whole read.
        if (!header.ApplyZip64Extra())
            CZipException::raise(CZipException::badArchive, path);
        zip64 = zip64 || header.UsesZip64();
        // Conversion keeps the stored bytes, so the name is written back unchanged and the Unicode
        // path field's CRC-32 still checks.
        if (convertAfterOpen)
            header.ConvertNameAfterRead();
        headers_.push_back(std::move(header));
    }
}

void CZipCentralDir::RemoveAt(int index, quint64 gap)
{
    headers_.erase(headers_.begin() + index);
    // Members after the removed one move down by the removed bytes, so their local header offsets
    // drop by the same gap.
    for (size_t i = size_t(index); i < headers_.size(); ++i)
        headers_[i].localHeaderOffset -= gap;
    // Indices after index have shifted, so the name index is dropped and FindName rebuilds it on
    // its next call.
    nameIndex_.clear();
    indexBuilt_ = false;
}

int CZipCentralDir::FindName(const QString& name, bool caseSensitive)
{
    if (!indexBuilt_) {
        // Built on the first search: each member is filed under its case-folded name without
        // folders, in directory order.
        for (int i = 0; i < Count(); ++i)
            nameIndex_[nameWithoutFolders(At(i).GetFileName()).toCaseFolded()].append(i);
        indexBuilt_ = true;
    }
    const auto it = nameIndex_.constFind(name.toCaseFolded());
    if (it == nameIndex_.constEnd())
        return -1;
    for (const int i : *it) {
        // A case-insensitive search takes the first folded match; a case-sensitive one takes the
        // first exact match among the members sharing that key.
        if (!caseSensitive || nameWithoutFolders(At(i).GetFileName()) == name)
            return i;
    }
    return -1;
}

QByteArray CZipCentralDir::Serialize(quint64 offset) const
{
    QByteArray out;
    for (const CZipFileHeader& header : headers_)
        header.AppendCentral(out);
    const quint32 size = quint32(out.size());
    put32(out, kEndSignature);
    // Only the classic end record is written: disk numbers 0, both entry counts in 16 bits, size
    // and offset in 32 bits.
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(headers_.size()));
    put16(out, quint16(headers_.size()));
    put32(out, size);
    put32(out, quint32(offset));
    put16(out, quint16(comment.GetSize()));
    out.append(comment.bytes());
    return out;
}

}  // namespace fendrake
