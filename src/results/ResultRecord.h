// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include "platform/FileSystem.h"

namespace fendrake {

// One found file as the engine reports it. Plain data: created by a search worker, then
// only read. For a member of a ZIP archive (inArchive) name is the member's own file name,
// location the archive's full path, and the other fields describe the extracted copy.
struct ResultRecord {
    // Attribute bits as the server reports them (DOS/Windows values).
    static constexpr quint32 kReadOnlyBit = kAttrReadOnly;
    static constexpr quint32 kHiddenBit = kAttrHidden;
    static constexpr quint32 kSystemBit = kAttrSystem;
    static constexpr quint32 kDirectoryBit = kAttrDirectory;
    static constexpr quint32 kArchiveBit = kAttrArchive;
    static constexpr quint32 kTemporaryBit = kAttrTemporary;
    static constexpr quint32 kCompressedBit = kAttrCompressed;

    QString name;      // file name without folder
    QString location;  // folder of the file, "\\HOST\share\dir"; for an archive member the archive path
    quint64 size = 0;  // bytes
    QString typeName;  // type description shown to the user
    qint32 iconIndex = -1;  // icon of the type; -1 when none is known
    qint64 created = 0;     // seconds since 1970-01-01 UTC
    qint64 changed = 0;     // last write
    qint64 accessed = 0;    // kept, shown nowhere
    bool inArchive = false;
    bool archive = false;
    bool compressed = false;
    bool hidden = false;
    bool readOnly = false;
    bool system = false;
    bool temporary = false;
    bool directory = false;
    // Which member of its archive an inArchive record is, since several members may share a
    // file name: the whole stored name (folders separated by a backslash), the position in the
    // archive's directory, and the member's CRC-32. Empty / -1 / 0 when not known.
    QString memberPath;
    qint32 memberIndex = -1;
    quint32 memberCrc = 0;

    // Sets the seven attribute flags from attribute bits; other bits are ignored.
    void setAttributeBits(quint32 bits);
    // The seven attribute flags as bits.
    quint32 attributeBits() const;
    // location + "\" + name: the path by which the file (or, for an archive member,
    // the member inside the archive) is named in reports and log lines.
    QString fullPath() const;
};

// The folder part of a backslash path: everything before the last backslash, or the whole
// path when it has none.
QString LocationOfPath(const QString& path);
// The part after the last backslash, or the whole path when it has none.
QString NameOfPath(const QString& path);
// The file name of an archive member stored with a folder path ("docs/a.txt" gives "a.txt");
// both "/" and "\" count as folder separators.
QString ArchiveMemberFileName(const QString& memberPath);

// Display forms shared by the results list, the reports and the column settings.

// Size in KiB rounded to the nearest whole KiB (halves upward), never below 1.
quint64 SizeKB(quint64 bytes);
inline quint64 SizeKB(const ResultRecord& record) { return SizeKB(record.size); }
// SizeKB as an unsigned decimal without grouping.
QString SizeKBText(const ResultRecord& record);
// Local date, one blank, local time, by the user's regional patterns (FormatLocaleDate/Time).
QString DateText(qint64 secondsSince1970);
// Letters of the set flags in the order D H S C A R T; empty when none is set.
QString AttributeLetters(const ResultRecord& record);

}  // namespace fendrake
