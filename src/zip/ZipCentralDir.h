// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <vector>

#include "zip/ZipAutoBuffer.h"
#include "zip/ZipFileHeader.h"

namespace fendrake {

class CZipStorage;

// The member directory: the end record's fields, the ordered member headers and the name index.
// Every count and size read from the file is checked against the file before it is trusted, so
// no allocation is sized by a header field beyond what the file really holds.
// REQUIRES: external synchronisation.
class CZipCentralDir {
public:
    static constexpr qint64 kEndRecordSize = 22;
    static constexpr qint64 kMaxCommentSize = 65535;

    // Fields of the end record (the ZIP64 end record's when there is one).
    quint32 thisDisk = 0;
    quint32 dirDisk = 0;
    quint64 entriesOnDisk = 0;
    quint64 totalEntries = 0;
    quint64 dirSize = 0;
    quint64 dirOffset = 0;
    CZipAutoBuffer comment;

    // Data in front of the first member (a self-extractor stub, for instance).
    qint64 bytesBefore = 0;
    bool onDisk = false;
    bool convertAfterOpen = true;
    bool zip64 = false;

    // Reads the end record and every header. Raises cdirNotFound, badArchive, noCallback
    // (multi-volume), or fileError.
    void Read(CZipStorage& storage);
    void Clear();

    int Count() const { return int(headers_.size()); }
    const CZipFileHeader& At(int index) const { return headers_[size_t(index)]; }
    CZipFileHeader& At(int index) { return headers_[size_t(index)]; }
    // Removes one header and lowers the offsets of the ones after it by gap.
    void RemoveAt(int index, quint64 gap);

    // Index of the first member whose name without folders equals name; -1 when none.
    int FindName(const QString& name, bool caseSensitive);

    // The directory and end record as they are stored, with the directory placed at offset.
    QByteArray Serialize(quint64 offset) const;

private:
    qint64 locateEndRecord(CZipStorage& storage);
    void readEndRecord(CZipStorage& storage, qint64 position);
    qint64 readZip64EndRecord(CZipStorage& storage, qint64 endPosition);
    void readHeaders(CZipStorage& storage);

    std::vector<CZipFileHeader> headers_;
    QHash<QString, QList<int>> nameIndex_;  // case-folded name without folders -> indices
    bool indexBuilt_ = false;
};

// The text after the last "\" of a converted member name (all of it when it has none).
QString nameWithoutFolders(const QString& name);

}  // namespace fendrake
