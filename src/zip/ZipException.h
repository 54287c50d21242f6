// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

#include "platform/IoStatus.h"

namespace fendrake {

// The error the ZIP classes raise. `cause` is one of the codes below; `path` names the archive
// (empty when it was already closed).
//
// Failures of the file system under the archive or under an extraction target carry the cause
// `fileError` and the file system's own status, so callers need only one catch for both.
class CZipException : public std::exception {
public:
    enum Cause {
        fileError = 0,       // the file system failed; see ioStatus()
        generic = 1,
        badZipFile = 2,      // the data move while deleting a member came up short
        needDict = 3,
        errNo = 4,
        streamError = 5,
        dataError = 6,
        memError = 7,
        bufError = 8,
        versionError = 9,
        badArchive = 10,     // damaged: short reads, bad signatures, inconsistent records
        badCrc = 11,
        noCallback = 12,     // multi-volume archive
        aborted = 13,
        abortedAction = 14,
        tooManyVolumes = 15,
        tooLongFileName = 16,
        badPassword = 17,
        cdirNotFound = 18,   // no end of central directory record
    };

    CZipException(int cause, QString path, IoStatus io = {});

    // Maps an internal code (zlib return value or -101..-109) to its cause.
    static int causeFromInternal(int code);
    [[noreturn]] static void raise(int cause, const QString& path);
    [[noreturn]] static void raiseInternal(int code, const QString& path);
    [[noreturn]] static void raiseFile(const IoStatus& io, const QString& path);

    int cause() const { return cause_; }
    const QString& path() const { return path_; }
    const IoStatus& ioStatus() const { return io_; }
    // A log-ready text naming the archive and the reason.
    QString message() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    int cause_;
    QString path_;
    IoStatus io_;
    QByteArray what_;
};

}  // namespace fendrake
