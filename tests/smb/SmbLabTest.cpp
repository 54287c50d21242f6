// SPDX-License-Identifier: MIT
// The SMB file system against real smbd hosts (scripts/smb-lab.sh).
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "SmbLab.h"
#include "platform/SmbErrors.h"
#include "platform/SmbFileSystem.h"

namespace fendrake {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs SmbFileSystem and SmbClient against live lab hosts: listings, stat, reads in several chunk
// sizes and modes, changes on a writable share, failed logins, share enumeration, and how the
// helper pool handles refused connections, silent servers, killed helpers, timeouts and abortAll.
// SetUp builds a new client for each test from the virtual options(), which subclasses override,
// and gives it a credentials provider. The client is then wrapped in an SmbFileSystem, and tests
// may swap the provider partway through. The helpers listing, readAll and localBytes compare what
// the client returns with the files under the lab's share directory on local disk.
const QString kPublic = QStringLiteral("\\\\127.0.0.2\\public");
const QString kRw = QStringLiteral("\\\\127.0.0.2\\rw");
const QString kPrivate = QStringLiteral("\\\\127.0.0.2\\private");
// Used with lab::SilentServer as a host whose calls the tests expect to hang until the helper is
// killed, the call times out or abortAll stops it.
const char kSilentHost[] = "127.0.0.20";

class SmbLabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FENDRAKE_REQUIRE_LAB();
        // options() is called here rather than in the constructor, so a subclass override such as
        // sharedReads = false or the short timeouts takes effect.
        client_ = SmbClient::create(options());
        client_->setCredentialsProvider([](const QString& host) {
            return host == QLatin1String("127.0.0.2") ? lab::alice() : SmbCredentials::anonymous();
        });
        // The file system shares ownership of client_, so tests can still reach the client
        // directly for credentials, pool inspection, abortAll and reset.
        fs_ = std::make_unique<SmbFileSystem>(client_);
    }
    virtual SmbClientOptions options() { return {}; }

    // Collects every entry keyed by name, and the callback returns true to keep going. A failed
    // listing is recorded as a non-fatal expectation, and whatever was collected is still
    // returned.
    QHash<QString, FileInfo> listing(const QString& folder)
    {
        QHash<QString, FileInfo> entries;
        const IoStatus status = fs_->list(folder, [&](const FileInfo& info) {
            entries.insert(info.name, info);
            return true;
        });
        EXPECT_TRUE(status.ok()) << status.message().toStdString();
        return entries;
    }

    // Reads by copy, in place (as the content search does), or each in turn.
    enum class Way { Copy, InPlace, InTurn };
    // Reads until a call returns zero bytes or fails. InTurn alternates, with even turns using
    // read into buf and odd turns using readInPlace; for example turns 0, 1, 2 are copy, in place,
    // copy. This mixes both paths over one handle.
    QByteArray readAll(RandomAccessFile& file, qint64 chunk, Way way = Way::Copy)
    {
        QByteArray all;
        // Allocated once at the chunk size. For the 20 MiB chunk this buffer is larger than
        // big.bin itself.
        QByteArray buf(chunk, '\0');
        for (int turn = 0;; ++turn) {
            qint64 got = 0;
            IoStatus status;
            const char* data = nullptr;
            if (way == Way::InPlace || (way == Way::InTurn && turn % 2)) {
                EXPECT_TRUE(file.readInPlace(chunk, &data, &got, &status));
                EXPECT_TRUE(status.ok()) << status.message().toStdString();
                // Zero bytes with an ok status marks end of file. In-place data is appended at
                // once, before the next read call.
                if (!status.ok() || got == 0)
                    return all;
                all.append(data, got);
                continue;
            }
            status = file.read(buf.data(), chunk, &got);
            EXPECT_TRUE(status.ok()) << status.message().toStdString();
            if (!status.ok() || got == 0)
                return all;
            all.append(buf.constData(), got);
        }
    }

    // Ground truth: the same file read straight from the host's share directory on local disk.
    static QByteArray localBytes(const QString& share, const QString& name)
    {
        QFile f(lab::shareDir(QStringLiteral("127.0.0.2"), share) + QStringLiteral("/") + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    }

    // A member, so the default fixture and SmbLabInlineReadsTest run the same body with shared
    // reads on and off.
    void readsExactly();

    std::shared_ptr<SmbClient> client_;
    std::unique_ptr<SmbFileSystem> fs_;
};

TEST_F(SmbLabTest, ListingBringsDosBitsSizesTimesAndOddNames)
{
    const QHash<QString, FileInfo> entries = listing(kPublic);
    // Expected names include hidden entries but not . and ..; both lists are sorted because QHash
    // key order is unspecified.
    QStringList expected = QDir(lab::shareDir(QStringLiteral("127.0.0.2"), QStringLiteral("public")))
                               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QStringList names = entries.keys();
    expected.sort();
    names.sort();
    EXPECT_EQ(names, expected);
    // Every bit in set must be present and every bit in clear must be absent.
    struct Bits {
        const char* name;
        quint32 set;
        quint32 clear;
    };
    // For example, sub must be both a directory and hidden, while plain.txt must show kAttrNormal
    // and no archive bit.
    for (const Bits& b : {Bits{"hidden.txt", kAttrHidden, kAttrDirectory | kAttrReadOnly},
                          Bits{"readonly.txt", kAttrReadOnly, kAttrHidden}, Bits{"archive.txt", kAttrArchive, kAttrHidden},
                          Bits{"system.txt", kAttrSystem, kAttrHidden}, Bits{"sub", kAttrDirectory | kAttrHidden, 0},
                          Bits{"empty", kAttrDirectory, kAttrHidden}, Bits{"plain.txt", kAttrNormal, kAttrArchive}}) {
        const FileInfo info = entries.value(QString::fromUtf8(b.name));
        EXPECT_EQ(info.attributes & b.set, b.set) << b.name << " has " << info.attributes;
        EXPECT_EQ(info.attributes & b.clear, 0u) << b.name << " has " << info.attributes;
    }
    const FileInfo plain = entries.value(QStringLiteral("plain.txt"));
    EXPECT_EQ(plain.modified, 1614834367);
    EXPECT_EQ(plain.size, 11);
    EXPECT_EQ(plain.fullPath, kPublic + QStringLiteral("\\plain.txt"));
    EXPECT_GT(plain.created, 0);
    // A listing is complete before the first callback, so the callback may use the file system.
    int nestedOpens = 0;
    ASSERT_TRUE(fs_->list(kPublic, [&](const FileInfo& info) {
                       IoStatus st;
                       if (!info.isDirectory() && fs_->open(info.fullPath, OpenMode::ReadOnly, &st))
                           ++nestedOpens;
                       return true;
                   }).ok());
    // With the 17 entries the same share lists in another test, 15 successful opens leaves exactly
    // the two folders sub and empty unopened.
    EXPECT_EQ(nestedOpens, 15);
    // The size is not a multiple of any chunk readsExactly uses, so every chunk size ends on a
    // short final read.
    EXPECT_EQ(entries.value(QStringLiteral("big.bin")).size, 5 * 1024 * 1024 + 123);
    // Non-ASCII, percent signs and URL-reserved characters must survive both the listing and a
    // stat by fullPath.
    for (const char* odd : {"Grüße Ärger ß.txt", "日本語ファイル.txt", "100% done %41.txt", "a#b c+d;e@f.txt"}) {
        ASSERT_TRUE(entries.contains(QString::fromUtf8(odd))) << odd;
        FileInfo info;
        const IoStatus status = fs_->stat(entries.value(QString::fromUtf8(odd)).fullPath, &info);
        EXPECT_TRUE(status.ok()) << odd << ": " << status.message().toStdString();
        EXPECT_EQ(info.name, QString::fromUtf8(odd));
    }
}

TEST_F(SmbLabTest, StatOfFilesFoldersAndMissingPaths)
{
    FileInfo info;
    ASSERT_TRUE(fs_->stat(kPublic + QStringLiteral("\\hidden.txt"), &info).ok());
    EXPECT_EQ(info.size, 12);
    EXPECT_TRUE(info.attributes & kAttrHidden);
    ASSERT_TRUE(fs_->stat(kPublic + QStringLiteral("\\sub\\deeper"), &info).ok());
    EXPECT_TRUE(info.isDirectory());
    ASSERT_TRUE(fs_->stat(kPublic + QStringLiteral("\\plain.txt"), &info).ok());
    EXPECT_EQ(info.modified, 1614834367);
    const IoStatus missing = fs_->stat(kPublic + QStringLiteral("\\nope.txt"), &info);
    // A missing file reports ENOENT, and the message carries the full UNC path.
    EXPECT_EQ(missing.code(), ENOENT);
    EXPECT_TRUE(missing.message().contains(QStringLiteral("\\\\127.0.0.2\\public\\nope.txt"))) << missing.message().toStdString();
    // An unknown share also maps to ENOENT, while a non-UNC local path is refused with EINVAL.
    EXPECT_EQ(fs_->stat(QStringLiteral("\\\\127.0.0.2\\noshare\\x"), &info).code(), ENOENT);
    EXPECT_EQ(fs_->stat(QStringLiteral("/tmp/local"), &info).code(), EINVAL);
}

TEST_F(SmbLabTest, ReadsSmallAndLargeFilesExactly)
{
    readsExactly();
}

// Runs the same read checks with sharedReads switched off.
class SmbLabInlineReadsTest : public SmbLabTest {
protected:
    SmbClientOptions options() override
    {
        SmbClientOptions o;
        o.sharedReads = false;
        return o;
    }
};

TEST_F(SmbLabInlineReadsTest, ReadsSmallAndLargeFilesExactly)
{
    readsExactly();
}

void SmbLabTest::readsExactly()
{
    const QByteArray big = localBytes(QStringLiteral("public"), QStringLiteral("big.bin"));
    // Four chunk sizes times three ways gives 12 separate opens. The 7-byte chunk forces many tiny
    // reads, and the 20 MiB chunk asks for more than the whole file.
    for (qint64 chunk : {qint64(7), qint64(65536), qint64(3 << 20), qint64(20 << 20)})
    for (Way way : {Way::Copy, Way::InPlace, Way::InTurn}) {
        IoStatus status;
        auto file = fs_->open(kPublic + QStringLiteral("\\big.bin"), OpenMode::ReadOnly, &status);
        ASSERT_TRUE(file) << status.message().toStdString();
        EXPECT_TRUE(readAll(*file, chunk, way) == big) << "chunk " << chunk << " way " << int(way);
        qint64 size = 0;
        EXPECT_TRUE(file->size(&size).ok());
        EXPECT_EQ(size, big.size());
        const IoStatus closed = file->close();
        EXPECT_TRUE(closed.ok()) << closed.message().toStdString();
    }
    IoStatus status;
    auto file = fs_->open(kPublic + QStringLiteral("\\big.bin"), OpenMode::ReadOnly, &status);
    ASSERT_TRUE(file);
    char tail[32];
    qint64 got = 0;
    // Asking for 32 bytes 10 bytes before the end returns 10. The next read returns 0 with an ok
    // status.
    ASSERT_TRUE(file->seek(big.size() - 10).ok());
    ASSERT_TRUE(file->read(tail, sizeof tail, &got).ok());
    EXPECT_EQ(got, 10);
    EXPECT_EQ(QByteArray(tail, 10), big.right(10));
    ASSERT_TRUE(file->read(tail, sizeof tail, &got).ok());
    EXPECT_EQ(got, 0);
    ASSERT_TRUE(file->seek(1000).ok());
    ASSERT_TRUE(file->read(tail, 5, &got).ok());
    EXPECT_EQ(QByteArray(tail, 5), big.mid(1000, 5));
    // Sequential reading grows the fetches, a large read bypasses the block, and going back
    // into an earlier block must fetch again rather than trust a reused slot.
    QByteArray large(3 << 20, '\0');
    // Reads may come back shorter than asked, so each read is checked against big at the position
    // where it started.
    for (int i = 0; i < 3; ++i) {
        const qint64 at = file->position();
        ASSERT_TRUE(file->read(large.data(), large.size(), &got).ok());
        EXPECT_GT(got, 0);
        EXPECT_TRUE(QByteArray(large.constData(), got) == big.mid(at, got)) << i;
    }
    ASSERT_TRUE(file->seek(1000).ok());
    ASSERT_TRUE(file->read(tail, 5, &got).ok());
    EXPECT_EQ(QByteArray(tail, 5), big.mid(1000, 5));
    // The same in place: a jump back, and on past the block the jump fetched.
    const char* data = nullptr;
    // Restarts at offset 3, inside the first block, for the in-place equivalent of the jump back.
    ASSERT_TRUE(file->seek(3).ok());
    for (int i = 0; i < 3; ++i) {
        const qint64 at = file->position();
        ASSERT_TRUE(file->readInPlace(3 << 20, &data, &got, &status));
        ASSERT_TRUE(status.ok());
        EXPECT_GT(got, 0);
        EXPECT_TRUE(QByteArray(data, got) == big.mid(at, got)) << "in place " << i;
    }
    // Four bytes before the end, a 100-byte in-place request yields exactly 4. The following
    // request yields 0 with an ok status.
    ASSERT_TRUE(file->seek(big.size() - 4).ok());
    ASSERT_TRUE(file->readInPlace(100, &data, &got, &status));
    EXPECT_EQ(QByteArray(data, got), big.right(4));
    ASSERT_TRUE(file->readInPlace(100, &data, &got, &status));
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(got, 0);
    // Small files go through readAll with the default copy path and a 4096-byte chunk.
    for (const char* name : {"utf16.txt", "zero.bin", "archive.zip", "日本語ファイル.txt"}) {
        auto small = fs_->open(kPublic + QStringLiteral("\\") + QString::fromUtf8(name), OpenMode::ReadOnly, &status);
        ASSERT_TRUE(small) << name << ": " << status.message().toStdString();
        EXPECT_EQ(readAll(*small, 4096), localBytes(QStringLiteral("public"), QString::fromUtf8(name))) << name;
    }
    EXPECT_FALSE(fs_->open(kPublic + QStringLiteral("\\missing.bin"), OpenMode::ReadOnly, &status));
    EXPECT_EQ(status.code(), ENOENT);
    // After the switch to anonymous, creating a file on public is expected to be refused with
    // EACCES.
    client_->setCredentialsProvider([](const QString&) { return SmbCredentials::anonymous(); });
    EXPECT_FALSE(fs_->open(kPublic + QStringLiteral("\\new.bin"), OpenMode::CreateTruncate, &status));
    EXPECT_EQ(status.code(), EACCES) << status.message().toStdString();
}

TEST_F(SmbLabTest, ChangesOnAWritableShare)
{
    // The process id in the folder name keeps concurrent runs on the shared rw share apart.
    const QString base = kRw + QStringLiteral("\\ops-%1").arg(::getpid());
    ASSERT_TRUE(fs_->createFolderPath(base + QStringLiteral("\\a\\b")).ok());
    // Creating the same folder path a second time must also succeed.
    ASSERT_TRUE(fs_->createFolderPath(base + QStringLiteral("\\a\\b")).ok());

    const QString file = base + QStringLiteral("\\a\\data 100%.bin");
    QByteArray payload(3 * 1024 * 1024 + 77, '\0');
    // A varying byte pattern (i * 31 + 7, narrowed to char) over 3 MiB + 77 bytes, so misplaced or
    // repeated blocks change the content.
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 31 + 7);
    IoStatus status;
    {
        auto out = fs_->open(file, OpenMode::CreateTruncate, &status);
        ASSERT_TRUE(out) << status.message().toStdString();
        ASSERT_TRUE(out->write(payload.constData(), payload.size()).ok());
        // Seeks back and overwrites bytes 5 to 7 after the large write. payload.replace below
        // mirrors this before comparing.
        ASSERT_TRUE(out->seek(5).ok());
        ASSERT_TRUE(out->write("XYZ", 3).ok());
        ASSERT_TRUE(out->flush().ok());
        ASSERT_TRUE(out->close().ok());
    }
    payload.replace(5, 3, "XYZ");
    // A folder path that passes through a file must fail with ENOTDIR.
    EXPECT_EQ(fs_->createFolderPath(file + QStringLiteral("\\below")).code(), ENOTDIR);

    const QString copy = base + QStringLiteral("\\copy.bin");
    ASSERT_TRUE(fs_->copy(file, copy, false).ok());
    // Without overwrite an existing target gives EEXIST; with overwrite the same copy succeeds.
    EXPECT_EQ(fs_->copy(file, copy, false).code(), EEXIST);
    ASSERT_TRUE(fs_->copy(file, copy, true).ok());
    {
        auto in = fs_->open(copy, OpenMode::ReadOnly, &status);
        ASSERT_TRUE(in);
        EXPECT_TRUE(readAll(*in, 1 << 20) == payload);
    }
    {
        auto rw = fs_->open(copy, OpenMode::ReadWrite, &status);
        ASSERT_TRUE(rw);
        // Truncation goes through a ReadWrite handle, and size() must report the new length of 10
        // on that handle.
        ASSERT_TRUE(rw->truncate(10).ok());
        qint64 size = 0;
        ASSERT_TRUE(rw->size(&size).ok());
        EXPECT_EQ(size, 10);
    }
    // Rename replaces an existing target.
    ASSERT_TRUE(fs_->rename(copy, file).ok());
    FileInfo info;
    ASSERT_TRUE(fs_->stat(file, &info).ok());
    EXPECT_EQ(info.size, 10);
    EXPECT_EQ(fs_->stat(copy, &info).code(), ENOENT);

    ASSERT_TRUE(fs_->setAttributes(file, kAttrHidden | kAttrReadOnly).ok());
    ASSERT_TRUE(fs_->stat(file, &info).ok());
    // The archive bit is included in the mask, so it must be clear after setting only hidden and
    // read-only.
    EXPECT_EQ(info.attributes & (kAttrHidden | kAttrReadOnly | kAttrArchive), quint32(kAttrHidden | kAttrReadOnly));
    ASSERT_TRUE(fs_->setAttributes(file, 0).ok());
    ASSERT_TRUE(fs_->stat(file, &info).ok());
    // Setting attributes to 0 must clear every bit in the tested mask.
    EXPECT_EQ(info.attributes & 0x27u, 0u);
    // The checks below show the argument order: modified first, then accessed.
    ASSERT_TRUE(fs_->setTimes(file, 1300000000, 1400000000).ok());
    ASSERT_TRUE(fs_->stat(file, &info).ok());
    EXPECT_EQ(info.modified, 1300000000);
    EXPECT_EQ(info.accessed, 1400000000);

    // A non-empty folder gives ENOTEMPTY. Removal then runs bottom-up, and removing base a second
    // time gives ENOENT.
    EXPECT_EQ(fs_->remove(base + QStringLiteral("\\a")).code(), ENOTEMPTY);
    ASSERT_TRUE(fs_->remove(file).ok());
    ASSERT_TRUE(fs_->remove(base + QStringLiteral("\\a\\b")).ok());
    ASSERT_TRUE(fs_->remove(base + QStringLiteral("\\a")).ok());
    ASSERT_TRUE(fs_->remove(base).ok());
    EXPECT_EQ(fs_->remove(base).code(), ENOENT);
    // A rename to another host is refused with EXDEV.
    EXPECT_EQ(fs_->rename(kRw + QStringLiteral("\\x"), QStringLiteral("\\\\127.0.0.3\\docs\\x")).code(), EXDEV);
    // Between hosts (and accounts: anonymous on .3, alice on .2) the bytes pass through us.
    const QString fromOtherHost = QStringLiteral("\\\\127.0.0.3\\tree\\d000\\e0000\\f00001.txt");
    const QString crossCopy = kRw + QStringLiteral("\\cross-%1.txt").arg(::getpid());
    ASSERT_TRUE(fs_->copy(fromOtherHost, crossCopy, false).ok());
    EXPECT_EQ(fs_->copy(fromOtherHost, crossCopy, false).code(), EEXIST);
    {
        auto in = fs_->open(crossCopy, OpenMode::ReadOnly, &status);
        ASSERT_TRUE(in);
        EXPECT_EQ(readAll(*in, 100), QByteArray("file 1 of folder 0\n"));
    }
    // A failed copy of a missing source gives ENOENT and must leave no temporary .fendrake-part
    // file beside the target.
    EXPECT_EQ(fs_->copy(kPublic + QStringLiteral("\\nope"), kRw + QStringLiteral("\\nope"), true).code(), ENOENT);
    FileInfo gone;
    EXPECT_EQ(fs_->stat(kRw + QStringLiteral("\\nope.fendrake-part"), &gone).code(), ENOENT);
    ASSERT_TRUE(fs_->remove(crossCopy).ok());
}

TEST_F(SmbLabTest, WrongPasswordIsAccessDeniedNeverGuest)
{
    SmbCredentials wrong = lab::alice();
    wrong.password = QStringLiteral("not-her-password");
    // Every host gets alice's name with a wrong password, so a guest fallback would show up as a
    // successful listing.
    client_->setCredentialsProvider([wrong](const QString&) { return wrong; });
    const IoStatus status = fs_->list(kPublic, [](const FileInfo&) { return true; });
    EXPECT_EQ(status.code(), EACCES) << status.message().toStdString();
    EXPECT_EQ(client_->checkLogin(QStringLiteral("127.0.0.2"), wrong).code(), EACCES);
    // checkLogin accepts the host both as a bare address and with the leading backslashes.
    EXPECT_TRUE(client_->checkLogin(QStringLiteral("\\\\127.0.0.2"), lab::alice()).ok());
    // The same helper may switch back and forth between accounts.
    client_->setCredentialsProvider([](const QString&) { return lab::alice(); });
    EXPECT_TRUE(fs_->list(kPrivate, [](const FileInfo&) { return true; }).ok());
    client_->setCredentialsProvider([](const QString&) { return SmbCredentials::anonymous(); });
    EXPECT_EQ(fs_->list(kPrivate, [](const FileInfo&) { return true; }).code(), EACCES);
}

// Without a usable ticket (here: no KDC, and hosts named by address) a Kerberos login must
// fail rather than slip into the guest session the host would grant; the helper's other
// contexts stay usable.
TEST_F(SmbLabTest, KerberosLoginThatCannotWorkFailsNeverGuest)
{
    const SmbCredentials kerberos = SmbCredentials::kerberosTicket();
    QList<SmbShareInfo> shares;
    // A failed Kerberos enumeration must leave the output list empty.
    const IoStatus status = client_->listShares(QStringLiteral("127.0.0.3"), kerberos, &shares);
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(shares.isEmpty());
    EXPECT_FALSE(client_->checkLogin(QStringLiteral("127.0.0.3"), kerberos).ok());
    client_->setCredentialsProvider([kerberos](const QString&) { return kerberos; });
    EXPECT_FALSE(fs_->list(QStringLiteral("\\\\127.0.0.3\\docs"), [](const FileInfo&) { return true; }).ok());
    // The same client still works afterwards with anonymous and password logins.
    EXPECT_TRUE(client_->listShares(QStringLiteral("127.0.0.3"), SmbCredentials::anonymous(), &shares).ok());
    EXPECT_TRUE(client_->checkLogin(QStringLiteral("127.0.0.2"), lab::alice()).ok());
}

TEST_F(SmbLabTest, FolderThatCannotBeReadIsAnError)
{
    const QHash<QString, FileInfo> top = listing(kPrivate);
    // The locked folder is visible in its parent's listing even though listing it is refused.
    EXPECT_TRUE(top.contains(QStringLiteral("locked")));
    const IoStatus status = fs_->list(kPrivate + QStringLiteral("\\locked"), [](const FileInfo&) { return true; });
    EXPECT_EQ(status.code(), EACCES);
    EXPECT_TRUE(status.message().startsWith(QStringLiteral("\\\\127.0.0.2\\private\\locked: access denied")))
        << status.message().toStdString();
}

TEST_F(SmbLabTest, ShareEnumerationWithTypes)
{
    QList<SmbShareInfo> shares;
    // Share names map to their type codes, and each expected disk share must report kShareDisk.
    ASSERT_TRUE(client_->listShares(QStringLiteral("\\\\127.0.0.2"), &shares).ok());
    QHash<QString, quint32> types;
    for (const SmbShareInfo& s : std::as_const(shares))
        types.insert(s.name, s.type);
    for (const char* disk : {"public", "private", "rw", "data$", "C$"})
        EXPECT_EQ(types.value(QString::fromUtf8(disk)), quint32(smbproto::kShareDisk)) << disk;
    EXPECT_EQ(types.value(QStringLiteral("printer1")), quint32(smbproto::kSharePrinter));
    EXPECT_EQ(types.value(QStringLiteral("IPC$")), quint32(smbproto::kShareIpc));

    // Listing a host path shows shares as folders: the five disk shares only, with printer1 and
    // IPC$ left out.
    const QHash<QString, FileInfo> asFolders = listing(QStringLiteral("\\\\127.0.0.2"));
    EXPECT_EQ(asFolders.size(), 5);
    // data$ must carry the hidden attribute.
    EXPECT_TRUE(asFolders.value(QStringLiteral("data$")).attributes & kAttrHidden);
    EXPECT_FALSE(asFolders.contains(QStringLiteral("printer1")));
    EXPECT_EQ(asFolders.value(QStringLiteral("public")).fullPath, kPublic);

    // Anonymous enumeration works on the guest-friendly host too.
    ASSERT_TRUE(client_->listShares(QStringLiteral("127.0.0.3"), SmbCredentials::anonymous(), &shares).ok());
    EXPECT_EQ(shares.size(), 3);  // docs, tree, IPC$
}

TEST_F(SmbLabTest, UnreachableServersFailQuicklyWithTheirReason)
{
    const auto start = Clock::now();
    QList<SmbShareInfo> shares;
    // Nothing listens at this address, so the call must fail with ECONNREFUSED, an exact message,
    // and within 5 seconds.
    const IoStatus status = client_->listShares(QStringLiteral("127.0.0.9"), &shares);
    EXPECT_EQ(status.code(), ECONNREFUSED) << status.message().toStdString();
    EXPECT_EQ(status.message(), QStringLiteral("\\\\127.0.0.9: connection refused (no SMB server on port 445)"));
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(SmbLabTest, KilledHelperFailsOnlyItsCallAndTheNextCallWorks)
{
    lab::SilentServer silent(kSilentHost);
    ASSERT_TRUE(silent.ok());
    IoStatus hung;
    std::thread caller([&] {
        hung = fs_->list(QStringLiteral("\\\\%1\\x").arg(QLatin1String(kSilentHost)), [](const FileInfo&) { return true; });
    });
    QList<qint64> pids;
    // Polls for up to 200 × 10 ms = 2 s until no helper is idle, meaning the hanging call holds
    // one, then records the helper pids.
    for (int i = 0; i < 200 && pids.isEmpty(); ++i) {
        std::this_thread::sleep_for(10ms);
        if (client_->pool().idleCount() == 0)
            pids = client_->pool().helperPids();
    }
    ASSERT_EQ(pids.size(), 1);
    // Gives the helper time to be inside the hanging call before it is killed.
    std::this_thread::sleep_for(100ms);
    ::kill(static_cast<pid_t>(pids.first()), SIGKILL);
    caller.join();
    // Only the call in flight fails, with EIO and the signal in the message. The next listing gets
    // all 17 entries.
    EXPECT_EQ(hung.code(), EIO);
    EXPECT_TRUE(hung.message().contains(QStringLiteral("ended unexpectedly (killed by signal 9)"))) << hung.message().toStdString();
    EXPECT_EQ(listing(kPublic).size(), 17);
}

class SmbLabShortTimeoutTest : public SmbLabTest {
protected:
    SmbClientOptions options() override
    {
        SmbClientOptions o;
        // A 1500 ms call timeout and a 300 ms idle timeout.
        o.callTimeoutMs = 1500;
        o.idleTimeoutMs = 300;
        return o;
    }
};

TEST_F(SmbLabShortTimeoutTest, HungHelperIsAbandonedAfterTheCallTimeout)
{
    lab::SilentServer silent(kSilentHost);
    ASSERT_TRUE(silent.ok());
    const auto start = Clock::now();
    const IoStatus status = fs_->list(QStringLiteral("\\\\%1\\x").arg(QLatin1String(kSilentHost)), [](const FileInfo&) { return true; });
    const auto took = Clock::now() - start;
    EXPECT_EQ(status.code(), ETIMEDOUT) << status.message().toStdString();
    // The lower bound allows 100 ms of slack below the 1500 ms timeout. The upper bound shows the
    // call was abandoned and not left to hang.
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 4s);
    // After the timeout, a fresh call to a normal host still succeeds.
    EXPECT_FALSE(listing(kPublic).isEmpty());
}

TEST_F(SmbLabShortTimeoutTest, IdleHelpersEnd)
{
    EXPECT_FALSE(listing(kPublic).isEmpty());
    EXPECT_EQ(client_->pool().helperPids().size(), 1);
    // 800 ms exceeds the 300 ms idle timeout, so the one helper left by the listing must be gone.
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(client_->pool().helperPids().isEmpty());
}

TEST_F(SmbLabTest, AbortAllReturnsAtOnceWhileCallsHangAndStopsLaterCalls)
{
    lab::SilentServer silent(kSilentHost);
    ASSERT_TRUE(silent.ok());
    std::atomic<int> cancelled{0};
    std::vector<std::thread> callers;
    // Four callers hang on the silent host while an open handle on public is held.
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            const IoStatus s = fs_->list(QStringLiteral("\\\\%1\\x").arg(QLatin1String(kSilentHost)), [](const FileInfo&) { return true; });
            if (s.code() == ECANCELED)
                ++cancelled;
        });
    }
    IoStatus status;
    auto open = fs_->open(kPublic + QStringLiteral("\\big.bin"), OpenMode::ReadOnly, &status);
    ASSERT_TRUE(open);
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    client_->abortAll();
    // abortAll must return within 100 ms even with calls hanging, and every caller must see
    // ECANCELED within 1 s.
    EXPECT_LT(Clock::now() - start, 100ms);
    for (auto& t : callers)
        t.join();
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(cancelled.load(), 4);
    char byte;
    qint64 got = 0;
    // An already open file is stopped too, and so are new calls, until reset().
    EXPECT_EQ(open->read(&byte, 1, &got).code(), ECANCELED);
    const IoStatus later = fs_->list(kPublic, [](const FileInfo&) { return true; });
    EXPECT_EQ(later.code(), ECANCELED);
    EXPECT_EQ(later.message(), QStringLiteral("\\\\127.0.0.2\\public: stopped"));
    client_->reset();
    EXPECT_FALSE(listing(kPublic).isEmpty());
}

}  // namespace
}  // namespace fendrake
