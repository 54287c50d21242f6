// SPDX-License-Identifier: MIT
#include "zip/ZipFileHeader.h"

#include <QDateTime>

#include <zlib.h>

#include "zip/Cp437.h"
#include "zip/ZipBytes.h"

namespace fendrake {

using namespace zipbytes;

bool findExtraBlock(const char* extra, qsizetype length, quint16 id, const char** data, int* size)
{
    qsizetype pos = 0;
    // Extra blocks are a 2-byte id and a 2-byte size followed by that many bytes, walked in order;
    // a block whose size runs past the field ends the search with false, even if the wanted id
    // comes later.
    while (pos + 4 <= length) {
        const quint16 blockId = get16(extra + pos);
        const int blockSize = get16(extra + pos + 2);
        if (pos + 4 + blockSize > length)
            return false;
        if (blockId == id) {
            *data = extra + pos + 4;
            *size = blockSize;
            return true;
        }
        pos += 4 + blockSize;
    }
    return false;
}

bool CZipFileHeader::IsFolder() const
{
    // A folder either has the 0x10 bit of the external attributes set, or is an empty member whose
    // converted name ends in "\".
    if (externalAttributes & 0x10)
        return true;
    const qsizetype n = fileName.GetSize();
    return n > 0 && fileName.GetBuffer()[n - 1] == '\\' && uncompressedSize == 0;
}

QString CZipFileHeader::GetFileName() const
{
    // The UTF-8 flag wins; otherwise a valid Unicode path extra field is used; failing both, the
    // bytes are read as code page 437.
    if (IsUtf8())
        return QString::fromUtf8(fileName.GetBuffer(), fileName.GetSize());
    QString unicode;
    if (unicodePathField(&unicode))
        return unicode;
    return decodeCp437(fileName.GetBuffer(), fileName.GetSize());
}

// Info-ZIP keeps the name in code page 437 (or whatever the writer's system used) and adds its
// UTF-8 form in an extra field, tied to the stored bytes by their CRC-32: a stale field (the name
// was changed by a tool that did not know the field) is ignored.
bool CZipFileHeader::unicodePathField(QString* name) const
{
    constexpr quint16 kUnicodePathId = 0x7075;
    const char* data = nullptr;
    int size = 0;
    // The field must hold at least a version byte and a 4-byte CRC-32, and only version 1 is read.
    if (!findExtraBlock(extraField.GetBuffer(), extraField.GetSize(), kUnicodePathId, &data, &size) || size < 5
        || data[0] != 1)
        return false;
    // The CRC-32 is taken over the name as stored, with "/" separators, not over the converted
    // bytes.
    const QByteArray stored = StoredName();
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(stored.constData()), size_t(stored.size()));
    if (quint32(crc) != get32(data + 1))
        return false;
    *name = QString::fromUtf8(data + 5, size - 5).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return true;
}

qint64 CZipFileHeader::ModificationTime() const
{
    // These are DOS date and time bit fields: the year counts from 1980 and seconds are stored
    // halved, so a seconds field of 29 gives 58.
    const QDate date(1980 + (modDate >> 9), (modDate >> 5) & 0x0F, modDate & 0x1F);
    const QTime time((modTime >> 11) & 0x1F, (modTime >> 5) & 0x3F, (modTime & 0x1F) * 2);
    if (!date.isValid() || !time.isValid())
        return 0;
    return QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
}

void CZipFileHeader::ReadFixed(const char* p, int* nameLength, int* extraLength, int* commentLength)
{
    signature = get32(p);
    versionMadeBy = get16(p + 4);
    versionNeeded = get16(p + 6);
    flags = get16(p + 8);
    method = get16(p + 10);
    modTime = get16(p + 12);
    modDate = get16(p + 14);
    crc32 = get32(p + 16);
    compressedSize = get32(p + 20);
    uncompressedSize = get32(p + 24);
    *nameLength = get16(p + 28);
    *extraLength = get16(p + 30);
    *commentLength = get16(p + 32);
    diskStart = get16(p + 34);
    internalAttributes = get16(p + 36);
    externalAttributes = get32(p + 38);
    localHeaderOffset = get32(p + 42);
    // Cleared here; only ApplyZip64Extra sets it, after finding and reading the ZIP64 block.
    zip64_ = false;
}

bool CZipFileHeader::ApplyZip64Extra()
{
    const bool bigUncompressed = uncompressedSize == 0xFFFFFFFFu;
    const bool bigCompressed = compressedSize == 0xFFFFFFFFu;
    const bool bigOffset = localHeaderOffset == 0xFFFFFFFFu;
    const bool bigDisk = diskStart == 0xFFFFu;
    if (!bigUncompressed && !bigCompressed && !bigOffset && !bigDisk)
        return true;
    const char* data = nullptr;
    int size = 0;
    // Without the block the saturated values are taken as they are, as other readers do.
    if (!findExtraBlock(extraField.GetBuffer(), extraField.GetSize(), kZip64ExtraId, &data, &size))
        return true;
    // Only saturated fields appear in the block, in a fixed order: with just the compressed size
    // and offset saturated, the size is read at 0 and the offset at 8.
    int pos = 0;
    auto take64 = [&](quint64* field) {
        if (pos + 8 > size)
            return false;
        *field = get64(data + pos);
        pos += 8;
        return true;
    };
    if (bigUncompressed && !take64(&uncompressedSize))
        return false;
    if (bigCompressed && !take64(&compressedSize))
        return false;
    if (bigOffset && !take64(&localHeaderOffset))
        return false;
    if (bigDisk) {
        if (pos + 4 > size)
            return false;
        // The disk number takes 4 bytes in the block, unlike the 8-byte sizes and offset.
        diskStart = get32(data + pos);
    }
    zip64_ = true;
    return true;
}

void CZipFileHeader::ConvertNameAfterRead()
{
    // The original bytes are kept before the separators are rewritten, so StoredName returns them
    // exactly.
    storedName_ = fileName.bytes();
    char* p = fileName.GetBuffer();
    for (qsizetype i = 0; i < fileName.GetSize(); ++i) {
        if (p[i] == '/')
            p[i] = '\\';
    }
}

QByteArray CZipFileHeader::StoredName() const
{
    if (!storedName_.isNull())
        return storedName_;
    // Without a kept copy, the stored form is rebuilt by turning every "\" back into "/".
    QByteArray name = fileName.bytes();
    name.replace('\\', '/');
    return name;
}

void CZipFileHeader::AppendCentral(QByteArray& out) const
{
    put32(out, signature);
    put16(out, versionMadeBy);
    put16(out, versionNeeded);
    put16(out, flags);
    put16(out, method);
    put16(out, modTime);
    put16(out, modDate);
    put32(out, crc32);
    // Sizes and offset are written as their low 32 bits, and the extra field is copied as it was
    // read.
    put32(out, quint32(compressedSize));
    put32(out, quint32(uncompressedSize));
    put16(out, quint16(fileName.GetSize()));
    put16(out, quint16(extraField.GetSize()));
    put16(out, quint16(comment.GetSize()));
    put16(out, quint16(diskStart));
    put16(out, internalAttributes);
    put32(out, externalAttributes);
    put32(out, quint32(localHeaderOffset));
    // The name goes out in its stored form, so its separators are written as they were read.
    out.append(StoredName());
    out.append(extraField.bytes());
    out.append(comment.bytes());
}

}  // namespace fendrake
