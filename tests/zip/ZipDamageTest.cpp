// SPDX-License-Identifier: MIT
// Damaged, lying and hostile archives end with the documented cause, never a crash or a write
// outside the extraction folder.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtEndian>

#include <functional>
#include <optional>

#include "ZipTestTools.h"

namespace fendrake::ziptest {
namespace {

// Must differ from every CZipException cause value.
constexpr int kNoException = -1;

// Cause of the exception fn raised, or kNoException; *result receives fn's value otherwise.
int causeOf(const std::function<bool()>& fn, std::optional<bool>* result = nullptr)
{
    // result is written only when fn returns normally, so an empty optional shows that an
    // exception was raised.
    try {
        const bool value = fn();
        if (result)
            *result = value;
        return kNoException;
    } catch (const CZipException& e) {
        return e.cause();
    }
}

class ZipDamageTest : public ZipFixture {
public:
    // Two deflated members, "a.txt" first; offsets of the fields that the cases patch.
    void makeArchive()
    {
        // a.txt holds 4000 copies of a 21-byte sentence, 84000 bytes, which gives real deflate
        // data to damage.
        makeWithPython("import zipfile\n"
                       "z = zipfile.ZipFile('d.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                       "z.writestr('a.txt', b'The quick brown fox. ' * 4000)\n"
                       "z.writestr('b.txt', b'second member')\n"
                       "z.close()\n");
        const QByteArray bytes = readAll(path("d.zip"));
        // The first central directory entry belongs to a.txt. The end record is searched from the
        // back since it is the last structure in the file.
        central_ = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        end_ = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
        // Adds the 30-byte fixed local header and the five bytes of the name "a.txt". This is
        // where a.txt's compressed data begins when its local header has no extra field.
        dataStart_ = 30 + 5;
        // The compressed size field sits at offset 18 of the first local header.
        compressed_ = qFromLittleEndian<quint32>(bytes.constData() + 18);
    }

    // Patches a field of the first member in its local header and its directory entry.
    void patchBoth(int localOffset, int centralOffset, const QByteArray& value)
    {
        // Writing the same value into both headers keeps them agreeing, so the case reaches the
        // check on the value itself rather than a mismatch between the two headers.
        patch(path("d.zip"), localOffset, value);
        patch(path("d.zip"), central_ + centralOffset, value);
    }

    qint64 central_ = 0;
    qint64 end_ = 0;
    qint64 dataStart_ = 0;
    quint32 compressed_ = 0;
};

TEST_F(ZipDamageTest, DamagedMembersRaiseTheirCause)
{
    const QByteArray content = QByteArray("The quick brown fox. ").repeated(4000);
    // Offsets follow the ZIP header layout. In the local header the method is at 8, the CRC at 14,
    // the compressed size at 18 and the uncompressed size at 22. The directory entry holds each of
    // these two bytes later and its local header offset at 42.
    struct Case {
        const char* name;
        // A declared size of 1000 instead of 84000 raises badCrc without writing the member. A
        // declared 50000000 raises nothing, but the call returns false and the full content is
        // still written.
        std::function<void(ZipDamageTest&)> damage;
        int cause;           // expected cause, or kNoException
        bool result;         // expected return value when nothing is raised
        bool writesContent;  // the target holds the member's bytes afterwards
    } cases[] = {
        {"wrong method in the local header", [](ZipDamageTest& t) { patch(t.path("d.zip"), 8, le16(0)); },
         CZipException::badArchive, false, false},
        {"bad local signature", [](ZipDamageTest& t) { patch(t.path("d.zip"), 0, "PK\x09\x09"); },
         CZipException::badArchive, false, false},
        {"local size differs", [](ZipDamageTest& t) { patch(t.path("d.zip"), 22, le32(1)); },
         CZipException::badArchive, false, false},
        {"bad CRC", [](ZipDamageTest& t) { t.patchBoth(14, 16, le32(0x12345678)); }, CZipException::badCrc, false,
         true},
        {"unsupported method", [](ZipDamageTest& t) { t.patchBoth(8, 10, le16(12)); }, CZipException::badArchive,
         false, false},
        {"uncompressed size too small (bomb)", [](ZipDamageTest& t) { t.patchBoth(22, 24, le32(1000)); },
         CZipException::badCrc, false, false},
        {"uncompressed size too large", [](ZipDamageTest& t) { t.patchBoth(22, 24, le32(50000000)); },
         kNoException, false, true},
        {"compressed size past the end of the file",
         [](ZipDamageTest& t) { t.patchBoth(18, 20, le32(0x7FFFFFF0)); }, CZipException::badArchive, false, false},
        {"local header offset past the end of the file",
         [](ZipDamageTest& t) { patch(t.path("d.zip"), t.central_ + 42, le32(0xFFFFFFF0)); },
         CZipException::badArchive, false, false},
        {"compressed data cut short",
         [](ZipDamageTest& t) { t.patchBoth(18, 20, le32(t.compressed_ / 2)); }, CZipException::bufError, false,
         false},
        {"corrupt deflate data",
         [](ZipDamageTest& t) { patch(t.path("d.zip"), t.dataStart_, QByteArray(8, '\xFF')); },
         CZipException::dataError, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output folder is cleared so that writesContent checks only what this case wrote. The
        // archive is rebuilt because each damage patches the file in place.
        QDir(path("out")).removeRecursively();
        makeArchive();
        c.damage(*this);
        CZipArchive zip;
        zip.OpenArchive(fs_, path("d.zip"));
        std::optional<bool> result;
        // Extracting and streaming the damaged member must raise the same cause.
        EXPECT_EQ(causeOf([&] { return zip.ExtractMember(0, path("out")); }, &result), c.cause);
        if (c.cause == kNoException) {
            EXPECT_EQ(result, c.result);
        }
        if (c.writesContent) {
            EXPECT_EQ(readAll(path("out/a.txt")), content);
        }
        EXPECT_EQ(causeOf([&] { return zip.StreamMember(0, [](const char*, qint64) { return true; }); }), c.cause);
        // One bad member never keeps the next one from being read.
        ASSERT_TRUE(zip.ExtractMember(1, path("out")));
        EXPECT_EQ(readAll(path("out/b.txt")), QByteArray("second member"));
        zip.CloseArchive();
    }
}

TEST_F(ZipDamageTest, DamagedDirectoriesRaiseOnOpen)
{
    // The end record keeps its disk number at 4, its directory size at 12, its directory offset at
    // 16 and its comment length at 20. A central entry keeps its name length at 28. Cutting the
    // file at end_ + 10 leaves only part of the 22-byte fixed end record, while cutting at end_
    // removes it entirely.
    struct Case {
        const char* name;
        std::function<void(ZipDamageTest&)> damage;
        int cause;
    } cases[] = {
        {"entry count far beyond the directory", [](ZipDamageTest& t) {
             // Offsets 8 and 10 hold the entry count on this disk and in total. 0xFFFE, 65534
             // entries, cannot fit in a directory that holds two.
             patch(t.path("d.zip"), t.end_ + 8, le16(0xFFFE));
             patch(t.path("d.zip"), t.end_ + 10, le16(0xFFFE));
         }, CZipException::badArchive},
        {"directory offset past the end record",
         [](ZipDamageTest& t) { patch(t.path("d.zip"), t.end_ + 16, le32(0x7FFFFFFF)); }, CZipException::badArchive},
        {"directory size past the end record",
         [](ZipDamageTest& t) { patch(t.path("d.zip"), t.end_ + 12, le32(0xFFFFFF00)); }, CZipException::badArchive},
        {"bad central signature", [](ZipDamageTest& t) { patch(t.path("d.zip"), t.central_, "PK\x01\x09"); },
         CZipException::badArchive},
        {"name running past the directory",
         [](ZipDamageTest& t) { patch(t.path("d.zip"), t.central_ + 28, le16(0xFFFF)); }, CZipException::badArchive},
        {"multi-volume", [](ZipDamageTest& t) { patch(t.path("d.zip"), t.end_ + 4, le16(1)); },
         CZipException::noCallback},
        {"end record cut", [](ZipDamageTest& t) { QFile::resize(t.path("d.zip"), t.end_ + 10); },
         CZipException::badArchive},
        {"comment longer than the file", [](ZipDamageTest& t) { patch(t.path("d.zip"), t.end_ + 20, le16(500)); },
         CZipException::badArchive},
        {"end record gone", [](ZipDamageTest& t) { QFile::resize(t.path("d.zip"), t.end_); },
         CZipException::cdirNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeArchive();
        c.damage(*this);
        CZipArchive zip;
        EXPECT_EQ(causeOf([&] {
                      zip.OpenArchive(fs_, path("d.zip"));
                      return true;
                  }),
                  c.cause);
        // A failed open must leave the archive closed.
        EXPECT_TRUE(zip.IsClosed());
    }
}

TEST_F(ZipDamageTest, HostileNamesNeverLeaveTheFolder)
{
    // The doubled backslashes in the C++ string reach Python as escaped single backslashes, so
    // those names contain real backslash characters.
    makeWithPython("import zipfile\n"
                   "z = zipfile.ZipFile('h.zip', 'w')\n"
                   "for n in ['../up.txt', '/abs/root.txt', '..', '.', 'a/../../b.txt', 'C:\\\\x\\\\..\\\\..\\\\c.txt',\n"
                   "          '..\\\\..\\\\d.txt', 'ok/..', 'sub/./fine.txt', 'x:rel.txt']:\n"
                   "    z.writestr(zipfile.ZipInfo(n), b'payload')\n"
                   "z.close()\n");
    // name -> written relative path without folders / with folders ("" = skipped).
    const QList<std::tuple<QString, QString, QString>> expected = {
        {"..\\up.txt", "up.txt", ""},
        {"\\abs\\root.txt", "root.txt", ""},
        {"..", "", ""},
        {".", "", ""},
        {"a\\..\\..\\b.txt", "b.txt", ""},
        {"C:\\x\\..\\..\\c.txt", "c.txt", ""},
        {"..\\..\\d.txt", "d.txt", ""},
        {"ok\\..", "", ""},
        {"sub\\.\\fine.txt", "fine.txt", "sub/fine.txt"},
        {"x:rel.txt", "x:rel.txt", ""},
    };
    // Extraction only targets box/dest, so anything that appears elsewhere under box comes from a
    // name that escaped.
    ASSERT_TRUE(QDir().mkpath(path("box/dest")));
    CZipArchive zip;
    zip.OpenArchive(fs_, path("h.zip"));
    ASSERT_EQ(zip.MemberCount(), expected.size());
    for (int i = 0; i < zip.MemberCount(); ++i) {
        const auto& [name, flat, nested] = expected[i];
        SCOPED_TRACE(name.toStdString());
        CZipFileHeader header;
        ASSERT_TRUE(zip.GetMemberHeader(i, header));
        // MemberName with true reports the name with every slash turned into a backslash, as the
        // expected list shows.
        EXPECT_EQ(CZipArchive::MemberName(header, true), name);
        // Without folders only the last name component is written, and names whose last part is
        // empty, "." or ".." are skipped. With folders only "sub/./fine.txt" is kept, as
        // sub/fine.txt, and every other name is refused.
        for (const bool keepFolders : {false, true}) {
            const QString& want = keepFolders ? nested : flat;
            const QString dest = path("box/dest") + (keepFolders ? "/nested" : "/flat");
            // ExtractMember returns false for a skipped name.
            EXPECT_EQ(zip.ExtractMember(i, dest, keepFolders), !want.isEmpty());
            if (!want.isEmpty()) {
                EXPECT_EQ(readAll(dest + "/" + want), QByteArray("payload"));
            }
        }
    }
    // Nothing at all was written beside the destination.
    QStringList outside;
    // Walks all of box, folders included, since an escaped name could also create a directory.
    QDirIterator it(path("box"), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (!p.startsWith(path("box/dest")))
            outside << p;
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(' ').toStdString();
    // Only the archive may sit at the top of the temporary folder, which shows that no name
    // escaped above box either.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), (QStringList {"h.zip"}));
}

}  // namespace
}  // namespace fendrake::ziptest
