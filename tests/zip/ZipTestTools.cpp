// SPDX-License-Identifier: MIT
#include "ZipTestTools.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace fendrake::ziptest {

// Runs the command through /bin/sh -c, discarding stdout and passing stderr to the test's own
// stderr, so only error output shows up in test logs.
int run(const QString& folder, const QString& command)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // The timeout is in milliseconds, so 120000 is two minutes; a process that never started also
    // returns false here and yields -1.
    if (!process.waitForFinished(120000))
        return -1;
    // After a crash exitCode() carries no meaning, so only a normal exit passes its code through.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int python(const QString& folder, const char* program, const QStringList& args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The script text follows -c, so args become sys.argv[1] onward, matching how localOffsets
    // reads its paths.
    process.start(QStringLiteral("python3"), QStringList {QStringLiteral("-c"), QString::fromUtf8(program)} + args);
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool toolAvailable(const char* tool)
{
    // findExecutable searches PATH; an empty result means the tool was not found.
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_* only returns from this void helper, so the calling test keeps running after a
    // failed write.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray out(size, '\0');
    // The +1 turns seed 0 into state 1, because an xorshift state of zero would stay zero and give
    // only zero bytes.
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte is the low 8 bits of the state after one xorshift32 step.
        out[i] = char(x);
    }
    return out;
}

void patch(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    // ReadWrite does not truncate, so bytes outside the patched range stay as they were.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray le16(quint16 v)
{
    QByteArray out;
    // Low byte first: le16(0x1234) gives 0x34 0x12, and le32(0x11223344) gives 0x44 0x33 0x22
    // 0x11.
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
    return out;
}

QByteArray le32(quint32 v)
{
    return le16(quint16(v)) + le16(quint16(v >> 16));
}

QMap<QString, QByteArray> streamAll(CZipArchive& zip)
{
    QMap<QString, QByteArray> out;
    for (int i = 0; i < zip.MemberCount(); ++i) {
        if (zip.IsMemberFolder(i))
            continue;
        CZipFileHeader header;
        EXPECT_TRUE(zip.GetMemberHeader(i, header));
        QByteArray bytes;
        EXPECT_TRUE(zip.StreamMember(i, [&](const char* data, qint64 len) {
            bytes.append(data, len);
            // Returning true tells StreamMember to keep going; chunks are appended in the order
            // they arrive.
            return true;
        }));
        // Members with the same name overwrite earlier ones, so the map can hold fewer entries
        // than there are files.
        out.insert(CZipArchive::MemberName(header, true), bytes);
    }
    return out;
}

void ZipFixture::makeWithPython(const char* program, const QStringList& args)
{
    ASSERT_EQ(python(dir_.path(), program, args), 0) << program;
}

void ZipFixture::shell(const QString& command)
{
    ASSERT_EQ(run(dir_.path(), command), 0) << command.toStdString();
}

QList<qint64> ZipFixture::localOffsets(const QString& archive)
{
    const QString out = path(QStringLiteral("offsets.txt"));
    // Python writes the offsets space-separated to offsets.txt in infolist order, which is then
    // read back here.
    EXPECT_EQ(python(dir_.path(),
                     "import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "open(sys.argv[2], 'w').write(' '.join(str(i.header_offset) for i in z.infolist()))\n",
                     {archive, out}),
              0);
    QList<qint64> offsets;
    for (const QByteArray& part : readAll(out).split(' '))
        offsets.append(part.toLongLong());
    return offsets;
}

}  // namespace fendrake::ziptest
