// SPDX-License-Identifier: MIT
#include "zip/ZipArchive.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <atomic>
#include <cstring>

#include "zip/ZipBytes.h"
#include "zip/ZipMemberPath.h"

namespace fendrake {

using namespace zipbytes;

namespace {

// One hook for the whole process, shared by every archive; null means rewrite stages call nothing.
std::atomic<CZipArchive::RewriteHook> g_rewriteHook {nullptr};

void reach(CZipArchive::RewriteStage stage)
{
    // The pointer is loaded once, so a hook cleared by another thread between test and call is
    // never called as null.
    if (const auto hook = g_rewriteHook.load())
        hook(stage);
}

// Ends the open member when extraction or streaming leaves early, so that an exception in one
// member never keeps the next from being read.
class MemberGuard {
public:
    // Runs abort_ on destruction unless release() came first; callers release it before
    // closeMember, which ends the stream itself.
    explicit MemberGuard(std::function<void()> abort) : abort_(std::move(abort)) {}
    ~MemberGuard()
    {
        if (armed_)
            abort_();
    }
    void release() { armed_ = false; }

private:
    std::function<void()> abort_;
    bool armed_ = true;
};

// Local header fields that must agree with the directory entry.
struct LocalHeader {
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc32 = 0;
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;
    int nameLength = 0;
    int extraLength = 0;
    bool zip64 = false;
};

// p must hold kLocalSize bytes; offsets follow the ZIP local file header: flags 6, method 8, CRC
// 14, sizes 18 and 22, name and extra lengths 26 and 28.
LocalHeader parseLocal(const char* p)
{
    LocalHeader local;
    local.flags = get16(p + 6);
    local.method = get16(p + 8);
    local.crc32 = get32(p + 14);
    local.compressedSize = get32(p + 18);
    local.uncompressedSize = get32(p + 22);
    local.nameLength = get16(p + 26);
    local.extraLength = get16(p + 28);
    return local;
}

// A local ZIP64 block holds both sizes; writers that put in only the saturated ones exist too.
void applyLocalZip64(LocalHeader& local, const QByteArray& extra)
{
    const char* data = nullptr;
    int size = 0;
    if (!findExtraBlock(extra.constData(), extra.size(), kZip64ExtraId, &data, &size))
        return;
    // Any ZIP64 block, whatever its length, makes closeMember expect a 64-bit data descriptor.
    local.zip64 = true;
    // A full block holds uncompressed size first, then compressed size.
    if (size >= 16) {
        local.uncompressedSize = get64(data);
        local.compressedSize = get64(data + 8);
        return;
    }
    // A short block holds only the saturated fields in that same order; with only the compressed
    // size at 0xFFFFFFFF and an 8-byte block, it is read from offset 0.
    int pos = 0;
    if (local.uncompressedSize == 0xFFFFFFFFu && pos + 8 <= size) {
        local.uncompressedSize = get64(data + pos);
        pos += 8;
    }
    if (local.compressedSize == 0xFFFFFFFFu && pos + 8 <= size)
        local.compressedSize = get64(data + pos);
}

QString parentOfParts(FileSystem& fs, const QString& folder, const QStringList& parts)
{
    // Joins every part but the last: folder "out" with {"a","b","c.txt"} gives out/a/b; a single
    // part gives folder itself.
    QString path = folder;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        path = fs.join(path, parts[i]);
    return path;
}

}  // namespace

CZipArchive::~CZipArchive()
{
    release();
}

void CZipArchive::SetRewriteHook(RewriteHook hook)
{
    g_rewriteHook.store(hook);
}

void CZipArchive::OpenArchive(FileSystem& fs, const QString& path, OpenMode mode)
{
    // Closes any archive already open here, so the object never holds two.
    release();
    storage_.Open(fs, path, mode == openReadOnly);
    try {
        dir_.Read(storage_);
    } catch (...) {
        // A directory that cannot be read leaves the object closed, not half open.
        release();
        throw;
    }
    // An offset beyond the file is kept at the end of the file: reading that member then fails
    // as damaged, and the sum cannot overflow.
    const qint64 length = storage_.Length();
    sourcePositions_.reserve(size_t(dir_.Count()));
    for (int i = 0; i < dir_.Count(); ++i) {
        const quint64 offset = dir_.At(i).localHeaderOffset;
        // Offset 2000 in a 1000-byte file gives 1000; offset 900 with bytesBefore 200 gives
        // min(1000, 1100) = 1000. The cast to qint64 only happens once the offset is known to be
        // below the length.
        sourcePositions_.push_back(offset >= quint64(length) ? length : std::min(length, qint64(offset) + dir_.bytesBefore));
    }
}

void CZipArchive::release()
{
    // Ends any inflate stream before the file it reads from goes away; pending deletions in
    // keptRanges_ are dropped too.
    abortMember();
    storage_.Close();
    dir_.Clear();
    sourcePositions_.clear();
    keptRanges_.clear();
}

bool CZipArchive::IsMemberFolder(int index) const
{
    return validIndex(index) && dir_.At(index).IsFolder();
}

bool CZipArchive::GetMemberHeader(int index, CZipFileHeader& header) const
{
    if (!validIndex(index))
        return false;
    header = dir_.At(index);
    return true;
}

QString CZipArchive::MemberName(const CZipFileHeader& header, bool withFolders)
{
    const QString name = header.GetFileName();
    return withFolders ? name : nameWithoutFolders(name);
}

int CZipArchive::FindMember(const QString& name, bool caseSensitive)
{
    // -1 also covers a closed archive, where the directory is empty.
    return IsClosed() ? -1 : dir_.FindName(name, caseSensitive);
}

bool CZipArchive::CreateFolderPath(FileSystem& fs, const QString& path)
{
    return fs.createFolderPath(path).ok();
}

bool CZipArchive::openMember(int index)
{
    const CZipFileHeader& header = dir_.At(index);
    const QString& path = storage_.GetFilePath();
    char fixed[CZipFileHeader::kLocalSize];
    // Reads go to the position clamped in OpenArchive, so an offset past the file end fails here.
    storage_.Seek(sourcePositions_[size_t(index)]);
    storage_.ReadExact(fixed, CZipFileHeader::kLocalSize);
    LocalHeader local = parseLocal(fixed);
    // Flags, method and name length of the local header must match the directory entry, or the
    // member counts as damaged.
    if (get32(fixed) != kLocalSignature || local.flags != header.flags || local.method != header.method
        || local.nameLength != header.fileName.GetSize())
        CZipException::raise(CZipException::badArchive, path);
    QByteArray skipped(local.nameLength + local.extraLength, '\0');
    storage_.ReadExact(skipped.data(), skipped.size());
    applyLocalZip64(local, skipped.mid(local.nameLength));
    // With a data descriptor the local CRC and sizes may be zeros, so they are compared only when
    // there is none.
    if (!header.HasDataDescriptor()
        && (local.crc32 != header.crc32 || local.compressedSize != header.compressedSize
            || local.uncompressedSize != header.uncompressedSize))
        CZipException::raise(CZipException::badArchive, path);
    // Encrypted members are refused before any stream is started, so nothing needs ending.
    if (header.IsEncrypted())
        return false;
    // Only stored (0) and deflated data are read.
    if (header.method != 0 && header.method != Z_DEFLATED)
        CZipException::raise(CZipException::badArchive, path);
    if (header.compressedSize > quint64(storage_.Length()))
        CZipException::raise(CZipException::badArchive, path);
    const int rc = info_.Start(header.method == Z_DEFLATED, header.compressedSize, header.uncompressedSize);
    if (rc != Z_OK)
        CZipException::raiseInternal(rc, path);
    // Just past the name and extra field, where the data begins; checkDataDescriptor looks
    // compressedSize bytes beyond it.
    dataStart_ = storage_.Position();
    zip64Descriptor_ = local.zip64;
    // Set last, so a raise earlier in this method leaves no member marked open.
    openIndex_ = index;
    return true;
}

qint64 CZipArchive::readMember(char* buf, qint64 len)
{
    z_stream& zs = info_.stream;
    // Output is capped by the directory's uncompressed size: with 10 bytes left and len 4096, want
    // is 10, and the short return tells callers the member is done.
    const qint64 want = qint64(std::min<quint64>(quint64(len), info_.uncomprLeft));
    qint64 produced = 0;
    while (produced < want) {
        // Input is refilled only when used up, in chunks of at most kBufferSize and never past the
        // compressed size.
        if (zs.avail_in == 0 && info_.comprLeft > 0) {
            const qint64 chunk = qint64(std::min<quint64>(info_.comprLeft, CZipInternalInfo::kBufferSize));
            const qint64 got = storage_.Read(info_.buffer.GetBuffer(), chunk);
            // The stored size promises more than the file holds.
            if (got == 0)
                CZipException::raise(CZipException::badArchive, storage_.GetFilePath());
            info_.comprLeft -= quint64(got);
            zs.next_in = reinterpret_cast<Bytef*>(info_.buffer.GetBuffer());
            zs.avail_in = uInt(got);
        }
        char* out = buf + produced;
        qint64 made = 0;
        bool ended = false;
        if (info_.deflated) {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            // Output is bounded by what this call still owes, so inflate cannot write past buf.
            zs.avail_out = uInt(want - produced);
            const int rc = inflate(&zs, Z_SYNC_FLUSH);
            made = qint64(reinterpret_cast<char*>(zs.next_out) - out);
            // A raw stream never asks for a dictionary; treating it as the end keeps a
            // hostile stream from spinning here.
            ended = rc == Z_STREAM_END || rc == Z_NEED_DICT;
            if (rc != Z_OK && !ended)
                CZipException::raiseInternal(rc, storage_.GetFilePath());
        } else {
            // A stored member is copied straight from the input; nothing left to copy means its
            // end.
            made = std::min<qint64>(zs.avail_in, want - produced);
            ended = made == 0;
            if (!ended) {
                std::memcpy(out, zs.next_in, size_t(made));
                zs.next_in += made;
                zs.avail_in -= uInt(made);
            }
        }
        // The CRC covers every byte handed out, so closeMember can check it against the directory.
        info_.crc = quint32(crc32_z(info_.crc, reinterpret_cast<const Bytef*>(out), size_t(made)));
        info_.uncomprLeft -= quint64(made);
        produced += made;
        if (ended)
            break;
    }
    return produced;
}

int CZipArchive::closeMember()
{
    const CZipFileHeader& header = dir_.At(openIndex_);
    // Only a member read to its last uncompressed byte is checked; an early stop returns -1
    // without CRC or descriptor checks.
    const bool complete = info_.uncomprLeft == 0;
    // Ends the stream and clears openIndex_ before any raise, so a failed check still leaves no
    // member open.
    info_.EndInflate();
    openIndex_ = -1;
    if (!complete)
        return -1;
    if (info_.crc != header.crc32)
        CZipException::raise(CZipException::badCrc, storage_.GetFilePath());
    if (header.HasDataDescriptor())
        checkDataDescriptor(header, zip64Descriptor_);
    return 1;
}

void CZipArchive::abortMember()
{
    info_.EndInflate();
    openIndex_ = -1;
}

void CZipArchive::checkDataDescriptor(const CZipFileHeader& header, bool zip64Descriptor)
{
    char bytes[24] = {};
    storage_.Seek(dataStart_ + qint64(header.compressedSize));
    const qint64 got = storage_.Read(bytes, sizeof bytes);
    const char* p = bytes;
    qint64 left = got;
    // The descriptor's signature is optional, so it is skipped only when present.
    if (left >= 4 && get32(p) == kDescriptorSignature) {
        p += 4;
        left -= 4;
    }
    // CRC plus two 32-bit sizes is 12 bytes, plus two 64-bit sizes 20; with 16 bytes read and a
    // signature, 12 remain, enough only for the 32-bit form.
    const qint64 need = zip64Descriptor ? 20 : 12;
    if (left < need)
        CZipException::raise(CZipException::badArchive, storage_.GetFilePath());
    const quint32 crc = get32(p);
    const quint64 compressed = zip64Descriptor ? get64(p + 4) : get32(p + 4);
    const quint64 uncompressed = zip64Descriptor ? get64(p + 12) : get32(p + 8);
    if (crc != header.crc32 || compressed != header.compressedSize || uncompressed != header.uncompressedSize)
        CZipException::raise(CZipException::badArchive, storage_.GetFilePath());
}

bool CZipArchive::ExtractMember(int index, const QString& folder, bool keepFolders, const QString& newName,
                                qint64 bufferSize)
{
    if (IsClosed())
        return false;
    return ExtractMember(index, storage_.fileSystem(), folder, keepFolders, newName, bufferSize);
}

bool CZipArchive::ExtractMember(int index, FileSystem& fs, const QString& folder, bool keepFolders,
                                const QString& newName, qint64 bufferSize)
{
    // Only one member may be open at a time.
    if (!validIndex(index) || openIndex_ >= 0)
        return false;
    const CZipFileHeader& header = dir_.At(index);
    const QStringList parts = safeMemberPath(newName.isEmpty() ? header.GetFileName() : newName, keepFolders);
    // An empty result means the name could not be turned into a usable path, and nothing is
    // written.
    if (parts.isEmpty())
        return false;
    const QString target = fs.join(parentOfParts(fs, folder, parts), parts.back());
    // The low byte of the external attributes holds the DOS attribute bits.
    const quint32 dosAttributes = header.externalAttributes & 0xFF;
    // A folder member only makes the folder and sets its attributes; no data is read.
    if (header.IsFolder()) {
        const IoStatus made = fs.createFolderPath(target);
        if (!made.ok())
            CZipException::raiseFile(made, storage_.GetFilePath());
        fs.setAttributes(target, dosAttributes | kAttrDirectory);
        return true;
    }
    // False here means an encrypted member, which is skipped.
    if (!openMember(index))
        return false;
    MemberGuard guard([this] { abortMember(); });
    IoStatus status = fs.createFolderPath(parentOfParts(fs, folder, parts));
    if (!status.ok())
        CZipException::raiseFile(status, storage_.GetFilePath());
    // A link planted under the target's name must not redirect the write: remove it first.
    FileInfo existing;
    // A directory already at the target is left alone, so opening it fails below.
    if (fs.stat(target, &existing).ok() && !existing.isDirectory())
        fs.remove(target);
    auto out = fs.open(target, fendrake::OpenMode::CreateTruncate, &status);
    if (!out)
        CZipException::raiseFile(status, storage_.GetFilePath());
    // Larger blocks than asked for cost nothing and halve the calls on big members.
    const qint64 block = std::clamp<qint64>(bufferSize, kStreamBlock, 4 * kStreamBlock);
    CZipAutoBuffer buffer(block);
    for (;;) {
        const qint64 got = readMember(buffer.GetBuffer(), block);
        if (got > 0) {
            status = out->write(buffer.GetBuffer(), got);
            if (!status.ok())
                CZipException::raiseFile(status, storage_.GetFilePath());
        }
        // A short read is the member's end, as readMember returns less only then.
        if (got < block)
            break;
    }
    // The file is closed and checked before closeMember, so a write error is raised before the CRC
    // check.
    status = out->close();
    if (!status.ok())
        CZipException::raiseFile(status, storage_.GetFilePath());
    guard.release();
    if (closeMember() != 1)
        return false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 modified = header.ModificationTime();
    // A member without a time takes the current one.
    fs.setTimes(target, modified ? modified : now, now);
    return fs.setAttributes(target, dosAttributes).ok();
}

bool CZipArchive::StreamMember(int index, const std::function<bool(const char*, qint64)>& onData)
{
    if (!validIndex(index) || openIndex_ >= 0)
        return false;
    if (!openMember(index))
        return false;
    MemberGuard guard([this] { abortMember(); });
    CZipAutoBuffer buffer(kStreamBlock);
    for (;;) {
        const qint64 got = readMember(buffer.GetBuffer(), kStreamBlock);
        // A callback returning false stops the read early; the call still reports true and the
        // guard ends the member.
        if (got > 0 && !onData(buffer.GetBuffer(), got))
            return true;
        // The callback closed or reopened the archive: nothing of this member is left to read.
        if (openIndex_ != index) {
            guard.release();
            return false;
        }
        if (got < kStreamBlock)
            break;
    }
    guard.release();
    return closeMember() == 1;
}

bool CZipArchive::membersInOrder() const
{
    const qint64 dirStart = qint64(dir_.dirOffset) + dir_.bytesBefore;
    qint64 previous = -1;
    for (const qint64 position : sourcePositions_) {
        // Positions must rise strictly and the last one must lie before the directory; an empty
        // archive passes.
        if (position <= previous)
            return false;
        previous = position;
    }
    return previous < dirStart;
}

void CZipArchive::removeRange(qint64 from, qint64 to)
{
    // Cuts [from, to) out of every kept range and splits any range that spans it: {0,100} minus
    // [30,50) leaves {0,30} and {50,100}.
    std::vector<std::pair<qint64, qint64>> kept;
    for (const auto& [start, end] : keptRanges_) {
        if (start < from)
            kept.emplace_back(start, std::min(end, from));
        if (end > to)
            kept.emplace_back(std::max(start, to), end);
    }
    keptRanges_ = std::move(kept);
}

bool CZipArchive::DeleteMember(int index)
{
    if (!validIndex(index) || openIndex_ >= 0)
        return false;
    if (storage_.IsReadOnly())
        CZipException::raiseFile(IoStatus::fromErrno(EBADF, QStringLiteral("The archive was opened read-only")),
                                 storage_.GetFilePath());
    // Rewriting ZIP64 records is not supported; members out of directory order would make the
    // move below cut the wrong bytes.
    if (dir_.zip64 || !membersInOrder())
        return false;
    const qint64 dirStart = qint64(dir_.dirOffset) + dir_.bytesBefore;
    // The first deletion marks everything before the directory as kept; clearing onDisk makes
    // CloseArchive rewrite the file.
    if (dir_.onDisk) {
        keptRanges_ = {{0, dirStart}};
        dir_.onDisk = false;
    }
    const bool last = index + 1 == dir_.Count();
    const qint64 from = sourcePositions_[size_t(index)];
    // A member's bytes run to the next member's header or, for the last one, to the directory.
    const qint64 to = last ? dirStart : sourcePositions_[size_t(index) + 1];
    const quint64 gap = last ? 0 : dir_.At(index + 1).localHeaderOffset - dir_.At(index).localHeaderOffset;
    removeRange(from, to);
    dir_.RemoveAt(index, gap);
    // Erased to keep indexes in step with dir_; later positions stay as they are because reads
    // still go to the unchanged file until the rewrite.
    sourcePositions_.erase(sourcePositions_.begin() + index);
    return true;
}

void CZipArchive::CloseArchive(bool afterError)
{
    if (IsClosed())
        return;
    try {
        // Only pending deletions cause a rewrite, and never after an error.
        if (!afterError && !dir_.onDisk)
            rewrite();
    } catch (...) {
        // The archive ends closed whether or not the rewrite throws.
        release();
        throw;
    }
    release();
}

void CZipArchive::copyRange(RandomAccessFile& out, const QString& outPath, qint64 from, qint64 to)
{
    constexpr qint64 kChunk = 1024 * 1024;
    CZipAutoBuffer buffer(kChunk);
    storage_.Seek(from);
    while (from < to) {
        const qint64 want = std::min(kChunk, to - from);
        const qint64 got = storage_.Read(buffer.GetBuffer(), want);
        // The archive shrank under us: the data cannot be moved as a whole.
        if (got != want)
            CZipException::raise(CZipException::badZipFile, storage_.GetFilePath());
        const IoStatus status = out.write(buffer.GetBuffer(), got);
        if (!status.ok())
            CZipException::raiseFile(status, outPath);
        from += got;
        // The hook is reached after each 1 MiB chunk.
        reach(RewriteStage::Copying);
    }
}

void CZipArchive::rewrite()
{
    FileSystem& fs = storage_.fileSystem();
    const QString path = storage_.GetFilePath();
    // Only the start of the archive's name goes into the temporary one: all of a long name
    // and the suffix would pass the limit on the length of a name.
    const qsizetype nameStart = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
    // The temporary file sits in the same folder and keeps at most 40 characters of the name,
    // before ".fk", 8 hex digits and ".tmp".
    const QString tempStem = path.left(nameStart) + path.mid(nameStart).left(40);
    QString tempPath;
    FileInfo unused;
    do {
        tempPath = tempStem + QStringLiteral(".fk%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    } while (fs.stat(tempPath, &unused).ok());
    IoStatus status;
    auto out = fs.open(tempPath, fendrake::OpenMode::CreateTruncate, &status);
    if (!out)
        CZipException::raiseFile(status, path);
    reach(RewriteStage::TempCreated);
    fs.copyPermissions(path, tempPath);
    try {
        qint64 written = 0;
        for (const auto& [from, to] : keptRanges_) {
            copyRange(*out, tempPath, from, to);
            written += to - from;
        }
        // The directory's offset counts from the archive's own start: 5000 bytes written with 100
        // bytes before gives 4900.
        const QByteArray directory = dir_.Serialize(quint64(written - dir_.bytesBefore));
        status = out->write(directory.constData(), directory.size());
        if (status.ok())
            reach(RewriteStage::DirectoryWritten);
        if (status.ok())
            status = out->flush();
        if (status.ok())
            reach(RewriteStage::Flushed);
        const IoStatus closed = out->close();
        // The first error wins: a failed write or flush is not replaced by a successful close.
        if (status.ok())
            status = closed;
        if (!status.ok())
            CZipException::raiseFile(status, path);
        // Some file systems refuse to replace a file that is still open.
        storage_.Close();
        status = fs.rename(tempPath, path);
        if (!status.ok())
            CZipException::raiseFile(status, path);
        reach(RewriteStage::Replaced);
    } catch (...) {
        // Closes the temporary file before removing it; the error then goes on to CloseArchive.
        out.reset();
        fs.remove(tempPath);
        throw;
    }
}

}  // namespace fendrake
