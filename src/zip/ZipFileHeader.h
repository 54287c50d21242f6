// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "zip/ZipAutoBuffer.h"

namespace fendrake {

// One member's central directory entry.
//
// The name buffer holds the stored bytes with every "/" turned into "\" (done right after the
// directory is read). The stored bytes themselves are kept and written back unchanged: a name
// stored with "\" keeps it, so the directory goes on agreeing with the member's local header,
// which a rewrite copies as it is.
// Sizes and the local header offset are 64-bit: ZIP64 extra fields have already been applied.
class CZipFileHeader {
public:
    static constexpr int kCentralSize = 46;
    static constexpr int kLocalSize = 30;
    static constexpr quint16 kFlagEncrypted = 0x0001;
    static constexpr quint16 kFlagDataDescriptor = 0x0008;
    static constexpr quint16 kFlagUtf8 = 0x0800;

    quint32 signature = 0x02014b50;
    quint16 versionMadeBy = 0;
    quint16 versionNeeded = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 modTime = 0;
    quint16 modDate = 0;
    quint32 crc32 = 0;
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;
    quint32 diskStart = 0;
    quint16 internalAttributes = 0;
    quint32 externalAttributes = 0;
    quint64 localHeaderOffset = 0;
    CZipAutoBuffer fileName;
    CZipAutoBuffer extraField;
    CZipAutoBuffer comment;

    bool IsEncrypted() const { return flags & kFlagEncrypted; }
    bool HasDataDescriptor() const { return flags & kFlagDataDescriptor; }
    bool IsUtf8() const { return flags & kFlagUtf8; }
    // Bit 4 of the DOS attributes, or a name ending in a folder separator with no data.
    bool IsFolder() const;
    // True when any field came from a ZIP64 extra field.
    bool UsesZip64() const { return zip64_; }

    // The whole name as text, folders separated by "\": UTF-8 when flag bit 11 is set, else the
    // UTF-8 form of an Info-ZIP Unicode Path extra field that matches the stored bytes, else code
    // page 437.
    QString GetFileName() const;
    // The DOS date and time taken as local time, in seconds since 1970 UTC (0 when invalid).
    qint64 ModificationTime() const;

    // Takes the fixed part of a central header (46 bytes, signature already checked) and
    // returns the lengths of the name, extra field and comment that follow.
    void ReadFixed(const char* record, int* nameLength, int* extraLength, int* commentLength);
    // Replaces saturated 32-bit fields by the values of the ZIP64 extra field; false when the
    // extra field is too short for them.
    bool ApplyZip64Extra();
    // "/" to "\" in the name buffer; the bytes as stored are kept (StoredName).
    void ConvertNameAfterRead();
    // The name's bytes as the archive stores them; for a header whose name was set rather than
    // read, the name buffer with "\" turned into "/".
    QByteArray StoredName() const;
    // Appends the central header with the name as it is stored.
    // REQUIRES: sizes and offset fit in 32 bits (no ZIP64).
    void AppendCentral(QByteArray& out) const;

private:
    bool unicodePathField(QString* name) const;

    bool zip64_ = false;
    QByteArray storedName_;  // null until ConvertNameAfterRead
};

// Finds the data of one extra field block by id; false when absent or malformed.
bool findExtraBlock(const char* extra, qsizetype length, quint16 id, const char** data, int* size);

}  // namespace fendrake
