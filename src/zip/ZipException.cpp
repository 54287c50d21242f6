// SPDX-License-Identifier: MIT
#include "zip/ZipException.h"

#include <zlib.h>

namespace fendrake {

namespace {

QString reason(int cause)
{
    // fileError never reaches this switch, because message() uses the file system's own text for
    // it; causes not listed fall back to their number.
    switch (cause) {
    case CZipException::badZipFile:
        return QStringLiteral("the archive data could not be moved");
    case CZipException::errNo:
        return QStringLiteral("zlib file error");
    case CZipException::streamError:
        return QStringLiteral("inflate stream error");
    case CZipException::dataError:
        return QStringLiteral("corrupt compressed data");
    case CZipException::memError:
        return QStringLiteral("out of memory while inflating");
    case CZipException::bufError:
        return QStringLiteral("compressed data ends too early");
    case CZipException::versionError:
        return QStringLiteral("zlib version mismatch");
    case CZipException::badArchive:
        return QStringLiteral("damaged archive");
    case CZipException::badCrc:
        return QStringLiteral("CRC-32 of the extracted member does not match");
    case CZipException::noCallback:
        return QStringLiteral("multi-volume archives are not supported");
    case CZipException::badPassword:
        return QStringLiteral("wrong password");
    case CZipException::cdirNotFound:
        return QStringLiteral("not a ZIP archive (end of central directory not found)");
    default:
        return QStringLiteral("ZIP error %1").arg(cause);
    }
}

}  // namespace

CZipException::CZipException(int cause, QString path, IoStatus io)
    : cause_(cause), path_(std::move(path)), io_(std::move(io))
{
    // The UTF-8 text is built once and kept in the object, so the pointer what() returns stays
    // valid as long as the exception does.
    what_ = message().toUtf8();
}

int CZipException::causeFromInternal(int code)
{
    switch (code) {
    // Code 1 maps to badZipFile; the other cases map zlib's error returns to their causes.
    case 1:
        return badZipFile;
    case Z_NEED_DICT:
        return needDict;
    case Z_ERRNO:
        return errNo;
    case Z_STREAM_ERROR:
        return streamError;
    case Z_DATA_ERROR:
        return dataError;
    case Z_MEM_ERROR:
        return memError;
    case Z_BUF_ERROR:
        return bufError;
    case Z_VERSION_ERROR:
        return versionError;
    default:
        break;
    }
    // Codes -101 to -109 map in order onto causes 10 to 18: -101 gives badArchive, -109
    // cdirNotFound; any other code becomes generic.
    if (code <= -101 && code >= -109)
        return -code - 91;
    return generic;
}

void CZipException::raise(int cause, const QString& path)
{
    throw CZipException(cause, path);
}

void CZipException::raiseInternal(int code, const QString& path)
{
    throw CZipException(causeFromInternal(code), path);
}

void CZipException::raiseFile(const IoStatus& io, const QString& path)
{
    throw CZipException(fileError, path, io);
}

QString CZipException::message() const
{
    // A file system failure is described by its own status; with no path, as after the archive was
    // closed, only the reason is given.
    const QString why = cause_ == fileError ? io_.message() : reason(cause_);
    if (path_.isEmpty())
        return why;
    return QStringLiteral("%1: %2").arg(path_, why);
}

}  // namespace fendrake
