// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include "options/SearchOptions.h"
#include "platform/FileSystem.h"
#include "platform/IoStatus.h"

namespace fendrake {

// The search options file (".so"): one SearchOptions record as INI-style text in section
// "Search Options", UTF-16LE without a byte-order mark, CR LF line ends, one "key=value" line
// per field in a fixed order. Of the 64-bit fields only the low 32 bits are kept: DateFrom and
// DateTo written as signed and read as unsigned numbers (times before 1970 or after
// 2038-01-19 03:14:07 UTC come back as 0), Size modulo 2^32. Lists are joined with "," and read
// up to their first empty item; string values are read up to 8191 characters.
// Thread safety: no shared state; a record must not be used by two threads at once.
class SearchOptionsFile {
public:
    static constexpr qsizetype kMaxValueChars = 8191;
    // Larger files are not search options files; refusing them keeps a hostile file from
    // exhausting memory.
    static constexpr qint64 kMaxFileBytes = qint64(16) << 20;

    // Writes the record to path. The new content goes to a hidden file beside path, is flushed
    // to disk and then renamed over path, so a failed save leaves a previous file byte for byte
    // as it was. An existing read-only file is not replaced. On failure the status carries the
    // errno code and a message for the user that names path and the cause
    // (FileErrorText); the record is never changed.
    static IoStatus Save(const SearchOptions& record, const QString& path);
    // The same through the given file system (local paths only); fs must outlive the call.
    static IoStatus Save(const SearchOptions& record, const QString& path, FileSystem& fs);

    // Reads path into record and returns true; every field is overwritten with the file's
    // value or the key's read default. Returns false and leaves the record untouched when path
    // names no regular file (status code ENOENT), or when it cannot be read or is larger than
    // kMaxFileBytes (status code and message say why). status may be null.
    static bool Load(SearchOptions& record, const QString& path, IoStatus* status = nullptr);

    // The exact bytes Save writes for record.
    static QByteArray Serialize(const SearchOptions& record);
    // The record a file of these bytes loads as (BOM-less UTF-16LE, UTF-16 with a byte-order
    // mark, or UTF-8).
    static SearchOptions Parse(const QByteArray& bytes);

    // "default.so" in the process's current working directory, formed anew at each call:
    // the criteria in force carried over between runs.
    static QString DefaultPath();
};

}  // namespace fendrake
