// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

#include "platform/FileSystem.h"

namespace fendrake {

// A new file that appears under its name only when it is complete: the bytes go to a hidden
// file beside the target, and commit() flushes (fsync), closes and renames it into place. A
// writer destroyed without a successful commit removes its temporary file, so a failed write
// never leaves a half file in place of an earlier one.
// The FileSystem must outlive the writer. REQUIRES: external synchronisation.
class AtomicFileWriter {
public:
    AtomicFileWriter(FileSystem& fs, QString target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; call once before write().
    IoStatus open();
    // Appends bytes; after a failure every later call fails too.
    IoStatus write(const char* data, qint64 length);
    // Makes the file visible under the target name. Without overwrite an existing target
    // fails with EEXIST and stays as it was.
    IoStatus commit(bool overwrite = true);
    // Number of bytes written so far.
    qint64 written() const { return written_; }

private:
    void discard();

    FileSystem& fs_;
    const QString target_;
    QString temp_;
    std::unique_ptr<RandomAccessFile> file_;
    IoStatus status_;
    qint64 written_ = 0;
    bool committed_ = false;
};

// Copies the file source (on from) to target (on to), which may be different file systems.
// With overwrite an existing target is replaced, unless it is a folder or carries the
// read-only bit (then EISDIR / EACCES and the target is untouched); without it an existing
// target fails with EEXIST. The copy is complete or absent: it is written beside the target
// and renamed into place only after its size matched the source's and it closed without
// error. *bytes, when given, receives the size copied.
IoStatus CopyFileBetween(FileSystem& from, const QString& source, FileSystem& to, const QString& target,
                         bool overwrite, qint64* bytes = nullptr);

// A name in folder on fs that no entry has yet: name itself, else "a (2).txt", "a (3).txt"...
// (the number goes before the last extension). Empty, with *status set, when the folder
// cannot be read or no free name is found among the first few thousand.
QString FreeTargetName(FileSystem& fs, const QString& folder, const QString& name, IoStatus* status);

}  // namespace fendrake
