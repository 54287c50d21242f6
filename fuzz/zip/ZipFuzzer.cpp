// SPDX-License-Identifier: MIT
// Opens, lists, streams, extracts (both ways) and deletes every member of one input archive.
// Any CZipException is an accepted outcome; crashes, leaks, sanitizer reports and hangs are not.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "platform/LocalFileSystem.h"
#include "zip/ZipArchive.h"

namespace {

using fendrake::CZipArchive;
using fendrake::CZipException;
using fendrake::CZipFileHeader;

// The directory is created on the first call and shared by every input of the process, so each run
// writes to the same paths and must clear them before returning.
QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

void readEverything(fendrake::FileSystem& fs, const QString& archive, const QString& out)
{
    // Each phase opens its own archive object, so a state left behind by reading cannot mask a
    // fault in the read-write open.
    CZipArchive zip;
    try {
        zip.OpenArchive(fs, archive);
    } catch (const CZipException&) {
        return;
    }
    const int count = zip.MemberCount();
    for (int i = 0; i < count; ++i) {
        CZipFileHeader header;
        // An index below MemberCount() that yields no header is treated as a crash, not as a
        // rejected archive.
        if (!zip.GetMemberHeader(i, header))
            std::abort();
        zip.IsMemberFolder(i);
        // Both name forms are looked up, the second with the extra flag set, so every lookup path
        // runs against names taken from the archive itself.
        zip.FindMember(CZipArchive::MemberName(header, false));
        zip.FindMember(CZipArchive::MemberName(header, true), true);
        try {
            qint64 total = 0;
            zip.StreamMember(i, [&](const char* data, qint64 length) {
                // Reading the last byte of each chunk touches the buffer handed to the callback,
                // so a bad pointer or length shows up under a sanitizer.
                total += length + (length > 0 ? data[length - 1] : 0);
                return true;
            });
        } catch (const CZipException&) {
        }
        // Extracting twice, with and without folders, also makes the second pass overwrite or sit
        // next to the files of the first.
        for (const bool keepFolders : {false, true}) {
            try {
                zip.ExtractMember(i, out, keepFolders);
            } catch (const CZipException&) {
            }
        }
    }
    zip.CloseArchive();
}

void deleteFirst(fendrake::FileSystem& fs, const QString& archive)
{
    CZipArchive zip;
    try {
        zip.OpenArchive(fs, archive, CZipArchive::openReadWrite);
        // Deleting from the middle makes the rewrite copy members both before and after the gap.
        if (zip.MemberCount() > 0)
            zip.DeleteMember(zip.MemberCount() / 2);
        zip.CloseArchive();
        // Reopening read-only checks that the rewritten archive can be read again.
        zip.OpenArchive(fs, archive);
        zip.CloseArchive();
    } catch (const CZipException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fendrake::LocalFileSystem fs;
    const QString base = workDir().path();
    const QString archive = base + QStringLiteral("/input.zip");
    const QString out = base + QStringLiteral("/out");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        // The QFile is closed at the end of this block, before the archive is opened by path.
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    readEverything(fs, archive, out);
    deleteFirst(fs, archive);
    // Extracted files go first; the loop below then removes the input and anything else left in
    // the base directory.
    QDir(out).removeRecursively();
    // A rewrite that failed half-way leaves nothing behind but its own temporary file.
    for (const QString& name : QDir(base).entryList(QDir::Files))
        QFile::remove(base + QLatin1Char('/') + name);
    return 0;
}
