// SPDX-License-Identifier: MIT
#include "results/FoundMember.h"

#include <cerrno>

#include "zip/ZipArchive.h"

namespace fendrake {

namespace {

// Compares the uncompressed size, the CRC-32 and the name that MemberName gives with true against
// the record; all three must agree.
bool sameMember(const CZipFileHeader& header, const ResultRecord& record)
{
    return header.uncompressedSize == record.size && header.crc32 == record.memberCrc
        && CZipArchive::MemberName(header, true) == record.memberPath;
}

}  // namespace

int LocateFoundMember(const CZipArchive& zip, const ResultRecord& record, IoStatus* why)
{
    const QString& archive = zip.ArchivePath();
    QList<int> matches;
    CZipFileHeader header;
    // Headers that cannot be read and folder entries are skipped, so they never count as a match.
    for (int i = 0; i < zip.MemberCount(); ++i) {
        if (!zip.GetMemberHeader(i, header) || header.IsFolder())
            continue;
        // A record without memberPath compares only the member's file name (MemberName with false)
        // to record.name, ignoring case.
        const bool match = record.memberPath.isEmpty()
            ? CZipArchive::MemberName(header, false).compare(record.name, Qt::CaseInsensitive) == 0
            : sameMember(header, record);
        if (match)
            matches.append(i);
    }
    // One match wins even when memberIndex differs.
    if (matches.size() == 1)
        return matches.front();
    // why must not be null here; it is written on every failure.
    if (matches.isEmpty()) {
        *why = IoStatus(ENOENT, QStringLiteral("\"%1\" no longer holds the member \"%2\" as it was found")
                                    .arg(archive, record.memberPath.isEmpty() ? record.name : record.memberPath));
        return -1;
    }
    // Members alike in name and content: the position tells them apart, as long as the member
    // there is still one of them.
    if (!record.memberPath.isEmpty() && matches.contains(record.memberIndex))
        return record.memberIndex;
    *why = IoStatus(EEXIST, QStringLiteral("\"%1\" holds %2 members named \"%3\"; which one was found is not known")
                                .arg(archive, QString::number(matches.size()),
                                     record.memberPath.isEmpty() ? record.name : record.memberPath));
    // For example, members matching at 2, 5 and 9 with memberIndex 5 return 5; a name-only record
    // gets EEXIST naming 3 members.
    return -1;
}

}  // namespace fendrake
