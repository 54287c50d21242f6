// SPDX-License-Identifier: MIT
// Opening, listing, extracting and streaming archives made by other tools.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include "ZipTestTools.h"
#include "zip/Cp437.h"

namespace fendrake::ziptest {
namespace {

// Checks reading of archives made by other tools: opening, listing, finding, extracting and
// streaming members. makeTree writes a fixed set of files under src, some nested and one with a
// non-ASCII name, and returns their contents keyed by names that use backslashes between folders.
// expectExtracts compares a streamed copy of every member with that map, then extracts each
// non-folder member with its folders into out and compares the files on disk. The other tests
// build archives with python, zip or 7z, sometimes patch bytes in, and check names, comments,
// stubs, data descriptors, encryption, attributes and ZIP64 records.
class ZipReadTest : public ZipFixture {
protected:
    // The tree that every tool archives: name with "\" between folders -> content.
    QMap<QString, QByteArray> makeTree()
    {
        QMap<QString, QByteArray> files {
            {"plain.txt", QByteArray("All work and no play. ").repeated(5000)},
            {"rand.bin", noise(300 * 1024 + 3, 1)},
            {"empty.txt", {}},
            {"sub\\deeper\\inner.txt", "inner"},
            {QString::fromUtf8("Grüße €.txt"), "utf-8 name"},
        };
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            // The map uses backslashes as the archive does, but the files on disk need slashes.
            const QString p = path("src/" + QString(it.key()).replace('\\', '/'));
            QDir().mkpath(QFileInfo(p).path());
            writeAll(p, it.value());
        }
        return files;
    }

    void expectExtracts(CZipArchive& zip, const QMap<QString, QByteArray>& files)
    {
        EXPECT_EQ(streamAll(zip), files);
        const QString out = path("out");
        int folders = 0;
        for (int i = 0; i < zip.MemberCount(); ++i) {
            CZipFileHeader header;
            ASSERT_TRUE(zip.GetMemberHeader(i, header));
            // With true, MemberName returns the full stored path with backslashes, which matches
            // the keys of the tree map.
            const QString name = CZipArchive::MemberName(header, true);
            if (zip.IsMemberFolder(i)) {
                ++folders;
                continue;
            }
            ASSERT_TRUE(zip.ExtractMember(i, out, true)) << name.toStdString();
            EXPECT_EQ(readAll(out + "/" + QString(name).replace('\\', '/')), files.value(name)) << name.toStdString();
        }
        // Tools differ in whether they store folder entries, so only the non-folder members are
        // counted against the map.
        EXPECT_EQ(zip.MemberCount() - folders, files.size());
    }
};

TEST_F(ZipReadTest, ArchivesOfOtherToolsListExtractAndStream)
{
    const auto files = makeTree();
    struct Tool {
        const char* name;
        const char* needs;
        QString command;
        bool rawNames;  // stores the file system's bytes without the UTF-8 flag
    } tools[] = {
        {"python zipfile", "python3",
         "python3 -c \"import os, zipfile\n"
         "z = zipfile.ZipFile('../t.zip', 'w', zipfile.ZIP_DEFLATED)\n"
         "for root, dirs, names in os.walk('.'):\n"
         "    for d in dirs: z.write(os.path.join(root, d))\n"
         "    for n in names: z.write(os.path.join(root, n), compress_type=zipfile.ZIP_STORED if n.endswith('.bin') else None)\n\"",
         false},
        {"Info-ZIP zip", "zip", "zip -qr -n .bin ../t.zip .", true},
        {"7-Zip", "7z", "7z a -tzip -bd ../t.zip . >/dev/null", false},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        // A missing tool counts as a failure rather than a skip, so a host without python3, zip or
        // 7z never passes silently.
        if (!toolAvailable(tool.needs)) {
            ADD_FAILURE() << tool.needs << " missing";
            continue;
        }
        QFile::remove(path("t.zip"));
        QDir(path("out")).removeRecursively();
        shell("cd src && " + tool.command);
        CZipArchive zip;
        zip.OpenArchive(fs_, path("t.zip"));
        ASSERT_FALSE(zip.IsClosed());
        QMap<QString, QByteArray> expected = files;
        // Info-ZIP stores the file system's UTF-8 bytes without the UTF-8 flag, so the reader
        // decodes them as code page 437 and the expected key is renamed to match.
        if (tool.rawNames) {
            const QString utf8Name = QString::fromUtf8("Grüße €.txt");
            const QByteArray raw = utf8Name.toUtf8();
            expected.insert(decodeCp437(raw.constData(), raw.size()), expected.take(utf8Name));
        }
        expectExtracts(zip, expected);
        // By default the lookup matches the last name without regard to case, which finds
        // sub\deeper\inner.txt.
        const int inner = zip.FindMember("INNER.TXT");
        ASSERT_GE(inner, 0);
        CZipFileHeader header;
        ASSERT_TRUE(zip.GetMemberHeader(inner, header));
        EXPECT_EQ(CZipArchive::MemberName(header, false), QString("inner.txt"));
        EXPECT_EQ(CZipArchive::MemberName(header, true), QString("sub\\deeper\\inner.txt"));
        // With true the match no longer succeeds on the last name alone, so the same string finds
        // nothing.
        EXPECT_EQ(zip.FindMember("INNER.TXT", true), -1);
        EXPECT_EQ(zip.FindMember("absent.txt"), -1);
        zip.CloseArchive();
        EXPECT_TRUE(zip.IsClosed());
    }
}

TEST_F(ZipReadTest, CommentsAndStubsInFront)
{
    struct Case {
        int commentSize;
        int stubSize;
        bool adjustOffsets;  // zip -A: offsets count the stub
    } cases[] = {{0, 0, false}, {65535, 0, false}, {0, 5000, false}, {65535, 70000, false}, {100, 4096, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commentSize << " " << c.stubSize << " " << c.adjustOffsets);
        makeWithPython("import sys, zipfile\n"
                       "z = zipfile.ZipFile('c.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                       "z.writestr('a.txt', b'alpha' * 1000)\n"
                       "z.writestr('b.txt', b'beta')\n"
                       "z.comment = b'#' * int(sys.argv[1])\n"
                       "z.close()\n",
                       {QString::number(c.commentSize)});
        // Without zip -A, the bytes in front shift every record while the stored offsets still
        // count from the start of the original archive; 70000 bytes is more than a maximal comment
        // plus end record.
        writeAll(path("s.zip"), noise(c.stubSize, 7) + readAll(path("c.zip")));
        if (c.adjustOffsets)
            shell("zip -qA s.zip");
        CZipArchive zip;
        zip.OpenArchive(fs_, path("s.zip"));
        // A comment of 65535 bytes, the most the field allows, must be read in full.
        EXPECT_EQ(zip.Comment().size(), c.commentSize);
        EXPECT_EQ(streamAll(zip), (QMap<QString, QByteArray> {{"a.txt", QByteArray("alpha").repeated(1000)},
                                                               {"b.txt", "beta"}}));
    }
}

TEST_F(ZipReadTest, FilesWithoutEndRecordRaise18)
{
    // Sizes from empty up to 21 bytes, one short of the 22-byte end record, and 70000 bytes,
    // beyond the reach of any end record with its comment.
    for (const qsizetype size : {0, 10, 21, 70000}) {
        SCOPED_TRACE(size);
        writeAll(path("n.zip"), noise(size, 3));
        CZipArchive zip;
        try {
            zip.OpenArchive(fs_, path("n.zip"));
            ADD_FAILURE() << "opened";
        } catch (const CZipException& e) {
            EXPECT_EQ(e.cause(), CZipException::cdirNotFound);
            EXPECT_EQ(e.path(), path("n.zip"));
        }
        // A failed open leaves the object closed rather than half open.
        EXPECT_TRUE(zip.IsClosed());
    }
    CZipArchive zip;
    try {
        zip.OpenArchive(fs_, path("absent.zip"));
        ADD_FAILURE() << "opened";
    } catch (const CZipException& e) {
        // A file that does not exist reports a file error carrying the system's ENOENT, not
        // cdirNotFound.
        EXPECT_EQ(e.cause(), CZipException::fileError);
        EXPECT_EQ(e.ioStatus().code(), ENOENT);
    }
}

TEST_F(ZipReadTest, EmptyArchives)
{
    // zipfile writes only an end record for an archive with no members.
    makeWithPython("import zipfile\nzipfile.ZipFile('e.zip', 'w').close()\n");
    CZipArchive zip;
    zip.OpenArchive(fs_, path("e.zip"));
    EXPECT_EQ(zip.MemberCount(), 0);
    EXPECT_EQ(zip.FindMember("x"), -1);
    CZipFileHeader header;
    // Index 0 is out of range in an empty archive, so both calls return false instead of throwing.
    EXPECT_FALSE(zip.GetMemberHeader(0, header));
    EXPECT_FALSE(zip.ExtractMember(0, path("out")));
    zip.CloseArchive();

    // No entries but a directory size: inconsistent.
    patch(path("e.zip"), 12, le32(46));
    // The directory size field now says bytes exist while the entry count stays zero, which must
    // be rejected as a bad archive.
    try {
        zip.OpenArchive(fs_, path("e.zip"));
        ADD_FAILURE() << "opened";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.cause(), CZipException::badArchive);
    }
}

TEST_F(ZipReadTest, DataDescriptorsFromStreamingWriters)
{
    // Output written to a pipe cannot be seeked, so both writers put the CRC and sizes after the
    // data and flag the header with a data descriptor.
    const QByteArray data = QByteArray("streamed line\n").repeated(20000);
    writeAll(path("in.txt"), data);
    struct Case {
        const char* name;
        QString command;
    } cases[] = {
        {"zip from a pipe", "cat in.txt | zip -q - - | cat > d.zip"},
        {"python to a pipe", "python3 -c \"import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
                             "z.write('in.txt', '-')\nz.close()\" | cat > d.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell(c.command);
        CZipArchive zip;
        zip.OpenArchive(fs_, path("d.zip"));
        ASSERT_EQ(zip.MemberCount(), 1);
        CZipFileHeader header;
        ASSERT_TRUE(zip.GetMemberHeader(0, header));
        EXPECT_TRUE(header.HasDataDescriptor());
        EXPECT_EQ(streamAll(zip).value("-"), data);
        // The fourth argument renames the output, since the member itself is called "-".
        ASSERT_TRUE(zip.ExtractMember(0, path("out"), false, "d.txt"));
        EXPECT_EQ(readAll(path("out/d.txt")), data);
    }
}

TEST_F(ZipReadTest, Cp437AndUtf8Names)
{
    // Python marks non-ASCII names as UTF-8; the code page 437 name is patched in afterwards.
    makeWithPython("import struct, zipfile, zlib\n"
                   "z = zipfile.ZipFile('n.zip', 'w')\n"
                   "z.writestr('PLACEHOLDER.txt', b'437')\n"
                   "z.writestr('dir/\\u00fcber \\u65e5\\u672c.txt', b'utf8')\n"
                   "for stored, crc in ((b'cafe.txt', None), (b'stale.txt', 1)):\n"
                   "    u = 'caf\\u00e9.txt'.encode()\n"
                   "    i = zipfile.ZipInfo(stored.decode())\n"
                   "    i.extra = struct.pack('<HHBI', 0x7075, 5 + len(u), 1, crc or zlib.crc32(stored)) + u\n"
                   "    z.writestr(i, stored)\n"
                   "z.close()\n"
                   "b = open('n.zip', 'rb').read().replace(b'PLACEHOLDER', b'\\x81ber\\xe1\\x9c\\xb0\\xdb\\xeb\\xe4\\x8e')\n"
                   "open('n.zip', 'wb').write(b)\n");
    CZipArchive zip;
    zip.OpenArchive(fs_, path("n.zip"));
    // Four members: the patched code page 437 name, a flagged UTF-8 name, and two names with a
    // Unicode Path extra field, one whose CRC matches the stored name and one whose CRC is 1.
    ASSERT_EQ(zip.MemberCount(), 4);
    CZipFileHeader header;
    ASSERT_TRUE(zip.GetMemberHeader(0, header));
    // The replacement bytes are spliced in after writing, so this header lacks the UTF-8 flag and
    // its name is decoded as code page 437.
    EXPECT_FALSE(header.IsUtf8());
    EXPECT_EQ(CZipArchive::MemberName(header, true), QString::fromUtf8("überß£░█δΣÄ.txt"));
    ASSERT_TRUE(zip.GetMemberHeader(1, header));
    EXPECT_TRUE(header.IsUtf8());
    EXPECT_EQ(CZipArchive::MemberName(header, true), QString::fromUtf8("dir\\über 日本.txt"));
    // Without folders both members land directly in out under their last names.
    ASSERT_TRUE(zip.ExtractMember(0, path("out")));
    ASSERT_TRUE(zip.ExtractMember(1, path("out")));
    EXPECT_EQ(readAll(path("out/") + QString::fromUtf8("überß£░█δΣÄ.txt")), QByteArray("437"));
    EXPECT_EQ(readAll(path("out/") + QString::fromUtf8("über 日本.txt")), QByteArray("utf8"));
    // The case-insensitive match also folds non-ASCII letters.
    EXPECT_EQ(zip.FindMember(QString::fromUtf8("ÜBER 日本.TXT")), 1);
    // Info-ZIP's Unicode Path field counts only while it matches the stored bytes.
    EXPECT_EQ(zip.FindMember(QString::fromUtf8("café.txt")), 2);
    // The CRC of 1 does not match the stored bytes, so the Unicode field is ignored and the stored
    // name is what matches.
    EXPECT_EQ(zip.FindMember("stale.txt"), 3);
}

TEST_F(ZipReadTest, EncryptedMemberIsSkippedWithoutException)
{
    writeAll(path("secret.txt"), "top secret");
    writeAll(path("open.txt"), "public");
    shell("zip -q -P pw enc.zip secret.txt && zip -q enc.zip open.txt");
    CZipArchive zip;
    zip.OpenArchive(fs_, path("enc.zip"));
    ASSERT_EQ(zip.MemberCount(), 2);
    // The encrypted member is refused without throwing and without creating an output file, and
    // the member after it still extracts.
    EXPECT_FALSE(zip.ExtractMember(0, path("out")));
    EXPECT_FALSE(QFile::exists(path("out/secret.txt")));
    EXPECT_FALSE(zip.StreamMember(0, [](const char*, qint64) { return true; }));
    EXPECT_TRUE(zip.ExtractMember(1, path("out")));
    EXPECT_EQ(readAll(path("out/open.txt")), QByteArray("public"));
}

TEST_F(ZipReadTest, FolderMembersTimesAndAttributes)
{
    makeWithPython("import zipfile\n"
                   "z = zipfile.ZipFile('f.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                   "z.writestr(zipfile.ZipInfo('top/nested/', (2001, 2, 3, 4, 5, 6)), b'')\n"
                   "i = zipfile.ZipInfo('top/nested/ro.txt', (2001, 2, 3, 4, 5, 6))\n"
                   "i.external_attr = 0x01\n"
                   "z.writestr(i, b'read only')\n"
                   "z.close()\n");
    CZipArchive zip;
    zip.OpenArchive(fs_, path("f.zip"));
    ASSERT_TRUE(zip.IsMemberFolder(0));
    EXPECT_FALSE(zip.IsMemberFolder(1));
    // Index 2 is past the last member, so this is false rather than an error.
    EXPECT_FALSE(zip.IsMemberFolder(2));
    // Without folders a folder member lands under its own last name.
    ASSERT_TRUE(zip.ExtractMember(0, path("out")));
    EXPECT_TRUE(QFileInfo(path("out/nested")).isDir());
    // A trailing slash on the target folder gives the same out/ro.txt.
    ASSERT_TRUE(zip.ExtractMember(1, path("out") + "/"));
    const QFileInfo file(path("out/ro.txt"));
    EXPECT_EQ(readAll(file.filePath()), QByteArray("read only"));
    // The stored DOS time has no zone and is applied as local time.
    EXPECT_EQ(file.lastModified(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::LocalTime));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    // An existing read-only target is replaced.
    ASSERT_TRUE(zip.ExtractMember(1, path("out")));
    // With folders the member goes to out/top/nested/ro.txt.
    ASSERT_TRUE(zip.ExtractMember(1, path("out"), true));
    EXPECT_EQ(readAll(path("out/top/nested/ro.txt")), QByteArray("read only"));
}

TEST_F(ZipReadTest, StreamingHandsLargeBlocksAndMayStop)
{
    const QByteArray data = noise(1000 * 1000, 9);
    writeAll(path("big.bin"), data);
    shell("zip -q s.zip big.bin && zip -q -0 s0.zip big.bin");
    for (const char* name : {"s.zip", "s0.zip"}) {
        SCOPED_TRACE(name);
        CZipArchive zip;
        zip.OpenArchive(fs_, path(name));
        QList<qint64> blocks;
        QByteArray got;
        ASSERT_TRUE(zip.StreamMember(0, [&](const char* p, qint64 n) {
            blocks.append(n);
            got.append(p, n);
            return true;
        }));
        EXPECT_EQ(got, data);
        for (qsizetype i = 0; i + 1 < blocks.size(); ++i)
            EXPECT_GE(blocks[i], 64 * 1024);
        int calls = 0;
        // The callback returns false on its second call; stopping that way still counts as
        // success, and exactly two calls are made.
        EXPECT_TRUE(zip.StreamMember(0, [&](const char*, qint64) { return ++calls < 2; }));
        EXPECT_EQ(calls, 2);
        // Stopping early leaves the archive ready for the next read.
        EXPECT_EQ(streamAll(zip).value("big.bin"), data);
        // Closing the archive from the callback ends the read.
        EXPECT_FALSE(zip.StreamMember(0, [&](const char*, qint64) {
            zip.CloseArchive();
            return true;
        }));
        EXPECT_TRUE(zip.IsClosed());
    }
}

TEST_F(ZipReadTest, Zip64ArchiveWithManyMembers)
{
    // 70000 members are more than a 16-bit count can hold, so zipfile writes ZIP64 end records;
    // force_zip64 also gives the last member a ZIP64 local header.
    makeWithPython("import zipfile\n"
                   "z = zipfile.ZipFile('many.zip', 'w', zipfile.ZIP_STORED)\n"
                   "for i in range(70000):\n"
                   "    z.writestr('d%d/m%05d.txt' % (i % 7, i), b'member %d' % i)\n"
                   "with z.open('forced.bin', 'w', force_zip64=True) as f:\n"
                   "    f.write(b'zip64 local header' * 1000)\n"
                   "z.close()\n");
    CZipArchive zip;
    zip.OpenArchive(fs_, path("many.zip"), CZipArchive::openReadWrite);
    ASSERT_EQ(zip.MemberCount(), 70001);
    // 65535 and 65536 lie on both sides of the 16-bit limit; member i's last name is m%05d, and
    // d%d is ignored by the default lookup.
    for (const int i : {0, 65535, 65536, 69999}) {
        SCOPED_TRACE(i);
        const QString name = QString::asprintf("m%05d.txt", i);
        ASSERT_EQ(zip.FindMember(name), i);
        ASSERT_TRUE(zip.ExtractMember(i, path("out")));
        EXPECT_EQ(readAll(path("out/") + name), QByteArray("member ") + QByteArray::number(i));
    }
    QByteArray forced;
    ASSERT_TRUE(zip.StreamMember(70000, [&](const char* p, qint64 n) {
        forced.append(p, n);
        return true;
    }));
    EXPECT_EQ(forced, QByteArray("zip64 local header").repeated(1000));
    // Delete is refused on this ZIP64 archive even when opened read-write, and unzip -t then
    // confirms the file was not damaged.
    EXPECT_FALSE(zip.DeleteMember(1));
    zip.CloseArchive();
    EXPECT_EQ(run(dir_.path(), "unzip -tq many.zip"), 0);
}

TEST_F(ZipReadTest, Zip64ExtraFieldsInTheDirectory)
{
    // Lowered limits make zipfile write ZIP64 extra fields and end records for small data, the
    // same records that a member over 4 GiB gets.
    makeWithPython("import zipfile\n"
                   "zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 100, 3\n"
                   "z = zipfile.ZipFile('x.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                   "for i in range(6):\n"
                   "    z.writestr('m%d.txt' % i, b'zip64 ' * (10 + 30 * i))\n"
                   "z.close()\n");
    // The same archive with 777 bytes in front, so the ZIP64 end records must be found with
    // offsets that do not count the stub.
    writeAll(path("s.zip"), noise(777, 2) + readAll(path("x.zip")));
    for (const char* name : {"x.zip", "s.zip"}) {
        SCOPED_TRACE(name);
        CZipArchive zip;
        zip.OpenArchive(fs_, path(name), CZipArchive::openReadWrite);
        ASSERT_EQ(zip.MemberCount(), 6);
        QMap<QString, QByteArray> expected;
        for (int i = 0; i < 6; ++i)
            expected.insert(QString("m%1.txt").arg(i), QByteArray("zip64 ").repeated(10 + 30 * i));
        EXPECT_EQ(streamAll(zip), expected);
        CZipFileHeader header;
        ASSERT_TRUE(zip.GetMemberHeader(5, header));
        EXPECT_TRUE(header.UsesZip64());
        // m5 holds 10 + 30×5 = 160 repeats of the 6-byte "zip64 ", or 960 bytes, which must come
        // from the ZIP64 extra field.
        EXPECT_EQ(header.uncompressedSize, 6u * 160);
        // Deleting is refused here as in the many-member ZIP64 archive.
        EXPECT_FALSE(zip.DeleteMember(0));
    }
}

}  // namespace
}  // namespace fendrake::ziptest
