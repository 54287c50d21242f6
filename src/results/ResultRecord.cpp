// SPDX-License-Identifier: MIT
#include "results/ResultRecord.h"

#include "shell/LocaleTimeText.h"

namespace fendrake {

void ResultRecord::setAttributeBits(quint32 bits)
{
    // Each flag reads its own bit; any other bits are dropped, so they do not survive a round trip
    // through attributeBits().
    archive = bits & kArchiveBit;
    compressed = bits & kCompressedBit;
    hidden = bits & kHiddenBit;
    readOnly = bits & kReadOnlyBit;
    system = bits & kSystemBit;
    temporary = bits & kTemporaryBit;
    directory = bits & kDirectoryBit;
}

quint32 ResultRecord::attributeBits() const
{
    return (archive ? kArchiveBit : 0) | (compressed ? kCompressedBit : 0) | (hidden ? kHiddenBit : 0)
        | (readOnly ? kReadOnlyBit : 0) | (system ? kSystemBit : 0) | (temporary ? kTemporaryBit : 0)
        | (directory ? kDirectoryBit : 0);
}

QString ResultRecord::fullPath() const
{
    // Always a backslash, even for local paths; for an archive member, location is the archive
    // path, so this names the member inside it.
    return location + u'\\' + name;
}

QString LocationOfPath(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(u'\\');
    // Unlike ParentOf, a path without a backslash returns itself rather than an empty string.
    return cut < 0 ? path : path.left(cut);
}

QString NameOfPath(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(u'\\');
    return cut < 0 ? path : path.mid(cut + 1);
}

QString ArchiveMemberFileName(const QString& memberPath)
{
    const qsizetype cut = qMax(memberPath.lastIndexOf(u'/'), memberPath.lastIndexOf(u'\\'));
    // A cut of -1 (no separator) gives the whole name; "docs\a.txt" gives "a.txt".
    return memberPath.mid(cut + 1);
}

quint64 SizeKB(quint64 bytes)
{
    // Split so that sizes within 512 bytes of the 64-bit limit do not wrap to zero.
    const quint64 kb = (bytes >> 10) + ((bytes & 0x3FF) >= 512 ? 1 : 0);
    // Anything under 512 bytes, zero included, still shows as 1.
    return kb == 0 ? 1 : kb;
}

QString SizeKBText(const ResultRecord& record)
{
    return QString::number(SizeKB(record));
}

QString DateText(qint64 secondsSince1970)
{
    return FormatLocaleDateTime(secondsSince1970);
}

QString AttributeLetters(const ResultRecord& record)
{
    QString letters;
    // The letters are appended in the fixed order D H S C A R T, whatever order the bits have.
    if (record.directory)
        letters += u'D';
    if (record.hidden)
        letters += u'H';
    if (record.system)
        letters += u'S';
    if (record.compressed)
        letters += u'C';
    if (record.archive)
        letters += u'A';
    if (record.readOnly)
        letters += u'R';
    if (record.temporary)
        letters += u'T';
    return letters;
}

}  // namespace fendrake
