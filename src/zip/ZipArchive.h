// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "zip/ZipCentralDir.h"
#include "zip/ZipException.h"
#include "zip/ZipFileHeader.h"
#include "zip/ZipInternalInfo.h"
#include "zip/ZipStorage.h"

namespace fendrake {

// Opens an existing ZIP archive, lists its members, extracts or streams one member, deletes
// members, and closes the archive. Members stored (method 0) or deflated (method 8) are read;
// ZIP64 archives are listed, extracted and streamed.
//
// The archive file is reached only through the FileSystem given to OpenArchive, so the same
// object works on a local file and on an SMB share.
//
// Failures raise CZipException: its zip causes for damaged archives and data, `fileError` for the
// file system. ExtractMember and StreamMember return false, without raising, for an encrypted
// member, a member that cannot be written safely, or data that ends before the stored size.
//
// Deleted members are removed from the file only by CloseArchive(false): the new archive is
// written beside the old one, flushed, and renamed over it in one step, so a crash at any moment
// leaves either the old or the new archive. The destructor discards pending deletions.
// REQUIRES: external synchronisation; one thread uses an object at a time.
class CZipArchive {
public:
    enum OpenMode { openReadOnly, openReadWrite };

    // Steps of writing an archive back, reported to a test hook (see SetRewriteHook).
    enum class RewriteStage { TempCreated, Copying, DirectoryWritten, Flushed, Replaced };

    CZipArchive() = default;
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Opens an existing archive (never creates one). The FileSystem must outlive the open archive.
    // An archive already open in this object is closed first, discarding pending deletions.
    void OpenArchive(FileSystem& fs, const QString& path, OpenMode mode = openReadOnly);
    bool IsClosed() const { return !storage_.IsOpen(); }
    const QString& ArchivePath() const { return storage_.GetFilePath(); }
    // The archive's comment as stored (not converted).
    QByteArray Comment() const { return dir_.comment.bytes(); }

    int MemberCount() const { return IsClosed() ? 0 : dir_.Count(); }
    bool IsMemberFolder(int index) const;
    // False for a bad index or a closed archive.
    bool GetMemberHeader(int index, CZipFileHeader& header) const;
    // The converted name ("\" between folders), or only the part after the last "\".
    static QString MemberName(const CZipFileHeader& header, bool withFolders);
    // Index of the first member whose name without folders equals name; -1 when none.
    int FindMember(const QString& name, bool caseSensitive = false);

    // Extracts a member into folder on destination (another file system than the archive's, if
    // wanted): to folder + its file name, or, with keepFolders, + its whole relative name; newName
    // replaces the member's name when not empty. A member whose name would leave the folder or
    // names nothing is skipped (false). Folders are created. Returns true on success; raises
    // badCrc after the data was written when the CRC-32 differs.
    bool ExtractMember(int index, FileSystem& destination, const QString& folder, bool keepFolders = false,
                       const QString& newName = {}, qint64 bufferSize = 65535);
    bool ExtractMember(int index, const QString& folder, bool keepFolders = false, const QString& newName = {},
                       qint64 bufferSize = 65535);

    // Hands the member's uncompressed bytes to onData in blocks of kStreamBlock bytes (the last
    // one shorter); onData returns false to stop. Returns true when the whole member was read and
    // its CRC-32 matched, or when onData stopped the read; false as ExtractMember does.
    // Raises badCrc after the last block when the CRC-32 differs.
    static constexpr qint64 kStreamBlock = 256 * 1024;
    bool StreamMember(int index, const std::function<bool(const char* data, qint64 length)>& onData);

    // Marks a member for removal (archive opened read-write). Returns false while a member is
    // open, for a bad index, for a ZIP64 archive, or when the members are not stored in directory
    // order. Raises fileError for an archive opened read-only.
    bool DeleteMember(int index);

    // Writes pending deletions (unless afterError) and closes the archive. Raises on a failure
    // to write; the archive is closed either way and the old file is then left as it was.
    // Called from a StreamMember callback, it ends that read (StreamMember returns false).
    void CloseArchive(bool afterError = false);

    // Creates every missing folder of path; false when that fails.
    static bool CreateFolderPath(FileSystem& fs, const QString& path);

    // Test hook called at each step of writing the archive back; null to remove.
    using RewriteHook = void (*)(RewriteStage);
    static void SetRewriteHook(RewriteHook hook);

private:
    bool validIndex(int index) const { return !IsClosed() && index >= 0 && index < dir_.Count(); }
    // Opens the member for reading; false for an encrypted member.
    bool openMember(int index);
    // Reads up to len uncompressed bytes; fewer when the member's data ends.
    qint64 readMember(char* buf, qint64 len);
    // 1 on success, -1 when the data ended before the stored size; raises badCrc or badArchive.
    int closeMember();
    void abortMember();
    void checkDataDescriptor(const CZipFileHeader& header, bool zip64Descriptor);
    bool membersInOrder() const;
    void removeRange(qint64 from, qint64 to);
    void rewrite();
    void copyRange(RandomAccessFile& out, const QString& outPath, qint64 from, qint64 to);
    void release();

    // Positions in the archive as opened of each member's local header, parallel to the directory.
    std::vector<qint64> sourcePositions_;
    // Byte ranges of the archive as opened that a rewrite keeps, in order.
    std::vector<std::pair<qint64, qint64>> keptRanges_;
    CZipStorage storage_;
    CZipCentralDir dir_;
    CZipInternalInfo info_;
    int openIndex_ = -1;  // member open for reading, or -1
    qint64 dataStart_ = 0;
    bool zip64Descriptor_ = false;
};

}  // namespace fendrake
