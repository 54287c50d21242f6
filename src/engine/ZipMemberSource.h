// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "engine/TextScanner.h"
#include "platform/FileSystem.h"

namespace fendrake {

class CZipArchive;

// Which member of its archive a found member is (see ResultRecord::memberPath).
struct ArchiveMemberId {
    QString path;  // whole stored name, folders separated by a backslash
    int index = -1;
    quint32 crc = 0;
};

// The members of one ZIP archive as the walker tests them, read through a file system and
// never written anywhere: the content of a member streams from the archive into a scanner.
// REQUIRES: external synchronisation; one walker uses an object at a time.
class ZipMemberSource {
public:
    ZipMemberSource(FileSystem& fs, const QString& archivePath);
    ~ZipMemberSource();

    // Opens the archive read-only; false when it cannot be opened or is not a usable archive,
    // with the reason in *why (when given).
    bool open(QString* why = nullptr);
    int count() const;
    // The member as a directory entry: name without stored folders, full path = archive path
    // + "\" + stored name, size = uncompressed size, modified = stored time, attributes = the
    // low byte of the external attributes (the directory bit also for a name ending in "\").
    // Created and accessed are left 0. False for a bad index.
    // Members whose file name is empty, "." or ".." are not files (false).
    bool memberInfo(int index, FileInfo* out, ArchiveMemberId* id = nullptr) const;
    // Resets the scanner and streams the member's uncompressed bytes through it until a hit,
    // the end of the member, a damaged or protected member (false), or a cleared running flag
    // (false).
    bool scanMember(int index, TextScanner& scanner, const std::atomic<bool>* running);
    // Why the last scanMember could not read its member to the end (damaged data, a bad
    // CRC); empty when it could.
    const QString& lastError() const { return lastError_; }
    // For a member that memberInfo refuses although it is a file: its name and full path in
    // *out, and in *why that it is encrypted or packed by a method that cannot be unpacked.
    bool untestable(int index, FileInfo* out, QString* why) const;

private:
    FileSystem& fs_;
    QString path_;
    std::unique_ptr<CZipArchive> archive_;
    QString lastError_;
};

}  // namespace fendrake
