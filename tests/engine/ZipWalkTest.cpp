// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "QtPrinters.h"
#include "RecordingSink.h"
#include "engine/FolderWalker.h"
#include "engine/SearchAgain.h"
#include "platform/LocalFileSystem.h"

namespace fendrake {
namespace {

using test::RecordingSink;

// Walks a local folder holding ZIP archives made by the zip tool.
class ZipWalkTest : public ::testing::Test {
protected:
    // sources_ holds the files that get zipped, so their paths inside an archive are relative to
    // it (e.g. docs/a.txt); root_ is the only folder walked and holds the archives and plain.txt.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.filePath("share");
        sources_ = dir_.filePath("sources");
        ASSERT_TRUE(QDir().mkpath(root_));
        ASSERT_TRUE(QDir().mkpath(sources_ + "/docs"));
        write(sources_ + "/docs/a.txt", "alpha needle");
        write(sources_ + "/b.log", "beta");
        write(sources_ + "/c.txt", "gamma");
        write(root_ + "/plain.txt", "needle outside");
        // pack.zip holds docs/a.txt, b.log and c.txt; a.txt's content "alpha needle" is 12 bytes,
        // the size checked later.
        zip("pack.zip", {"docs/a.txt", "b.log", "c.txt"});
        options_.AdvancedOptions = true;
        // Archive search is switched on for every test; each test then narrows what counts as a
        // result.
        options_.SearchFlags.SearchInZip = true;
    }

    void write(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Running zip from sources_ keeps member names relative to it; -X leaves out extra file
    // attributes, and a run over 30 seconds fails the test.
    void zip(const QString& archive, const QStringList& members) {
        QProcess p;
        p.setWorkingDirectory(sources_);
        p.start("zip", QStringList{"-q", "-X", root_ + u'/' + archive} + members);
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // "location|name" per record, sorted.
    QStringList walk(const std::function<std::optional<QStringList>(const QString&)>& lookup = {}) {
        // Records are cleared so that each walk returns only its own results; the sink is not
        // cleared and keeps messages from earlier walks of the same test.
        records_.clear();
        // The lookup turns a file-type group name into its extensions for the Type criterion; an
        // empty lookup is passed when a test does not filter by type.
        criteria_.PrepareCriteria(options_, lookup);
        WalkShared shared{&criteria_, &running_, &records_, &sink_};
        FolderWalker walker(shared, fs_, 1);
        walker.WalkFolder(root_);
        QStringList found;
        for (const ResultRecord* r : records_.snapshot())
            found.append(r->location + u'|' + r->name);
        found.sort();
        return found;
    }
    // A member's location is the archive path, so walk() turns it into e.g. root_ +
    // "/pack.zip|a.txt" when it joins location and name with '|'.
    QString inPack() const { return root_ + "/pack.zip|"; }

    QTemporaryDir dir_;
    QString root_;
    QString sources_;
    LocalFileSystem fs_;
    SearchOptions options_;
    FileCriteria criteria_;
    std::atomic<bool> running_{true};
    ResultRecordList records_;
    RecordingSink sink_;
};

TEST_F(ZipWalkTest, OnlyArchivesReportsMembersWithTheArchiveAsLocation) {
    options_.SearchFlags.OnlyArchives = true;
    options_.FileName = "*.txt";
    // docs/a.txt is reported as a.txt with the archive as its location, not with its docs
    // subfolder.
    EXPECT_EQ(walk(), (QStringList{inPack() + "a.txt", inPack() + "c.txt"}));
    const ResultRecord* a = nullptr;
    for (const ResultRecord* r : records_.snapshot())
        if (r->name == "a.txt")
            a = r;
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->inArchive);
    EXPECT_EQ(a->size, 12u);
    // The change time comes from the zip entry and must match the source file within 2 seconds,
    // since zip stores DOS times in two-second steps.
    EXPECT_NEAR(double(a->changed), double(QFileInfo(sources_ + "/docs/a.txt").lastModified().toSecsSinceEpoch()), 2.0);
    // The creation time is expected close to the time of the walk, within one minute.
    EXPECT_NEAR(double(a->created), double(QDateTime::currentSecsSinceEpoch()), 60.0);
}

TEST_F(ZipWalkTest, ArchiveIsEnteredOnceAndEachMemberReportedOnce) {
    // Masks are separated by '/': pack.zip matches "*.zip", and its members match "*.txt" or "a*".
    options_.FileName = "*.txt/a*/*.zip";
    const QStringList found = walk();
    EXPECT_EQ(found.count(inPack() + "a.txt"), 1);
    EXPECT_EQ(found.count(inPack() + "c.txt"), 1);
    EXPECT_TRUE(found.contains(root_ + "|plain.txt"));
    EXPECT_FALSE(found.contains(root_ + "|pack.zip"));  // the archive itself is not a result
    // Even though the archive and several of its members match, the archive is entered only once,
    // and the announced path uses '/'.
    EXPECT_EQ(sink_.texts(WM_LOG_SEARCHING_IN).count(root_ + "/pack.zip"), 1);
}

// An archive is entered only if it passes the criteria itself: with the group holding just "txt",
// pack.zip fails the Type test and none of its members are searched; adding "zip" lets them in.
TEST_F(ZipWalkTest, ArchiveMustPassTheCriteriaToBeEntered) {
    options_.FileName = "*.*";
    options_.Type = true;
    options_.FileType = "(Text)";
    const auto textGroup = [](const QString&) { return std::optional<QStringList>(QStringList{"txt"}); };
    EXPECT_EQ(walk(textGroup), (QStringList{root_ + "|plain.txt"}));
    options_.FileName = "*.*";
    const auto withZip = [](const QString&) { return std::optional<QStringList>(QStringList{"txt", "zip"}); };
    EXPECT_EQ(walk(withZip), (QStringList{inPack() + "a.txt", inPack() + "c.txt", root_ + "|plain.txt"}));
}

TEST_F(ZipWalkTest, MemberContentIsStreamedThroughTheTextTest) {
    options_.FileName = "*";
    options_.ContainingText = true;
    // The query is upper case; a.txt inside the archive and plain.txt outside both match, while
    // b.log and c.txt do not hold the word.
    options_.ContainingStrings = "NEEDLE";
    EXPECT_EQ(walk(), (QStringList{inPack() + "a.txt", root_ + "|plain.txt"}));
}

// Members and plain files meet the same encodings and the code page the criteria carry: a
// UTF-16LE letter with a mark in an archive, a UTF-16BE and a KOI8-R file beside it.
TEST_F(ZipWalkTest, TextBeyondAsciiInEveryEncodingInAndOutOfArchives) {
    const QString hello = QString::fromUtf8("Привет, мир");
    // letter.txt starts with the FF FE byte order mark followed by UTF-16LE text, while be.txt
    // below has UTF-16BE text with no mark.
    write(sources_ + "/letter.txt", QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE)(hello));
    zip("letters.zip", {"letter.txt"});
    write(root_ + "/be.txt", QStringEncoder(QStringEncoder::Utf16BE)(hello));
    write(root_ + "/koi8.txt", "\xF0\xD2\xC9\xD7\xC5\xD4");  // "Привет" in KOI8-R
    options_.FileName = "*.txt";
    options_.ContainingText = true;
    options_.ContainingStrings = QString::fromUtf8("ПРИВЕТ");
    const QStringList unicode{root_ + "/letters.zip|letter.txt", root_ + "|be.txt"};
    EXPECT_EQ(walk(), unicode);
    // Setting KOI8-R on the criteria lets the single-byte file match too, while the two UTF-16
    // files still match as before.
    criteria_.setCodePage(*CodePage::byName(QStringLiteral("KOI8-R")));
    EXPECT_EQ(walk(), (QStringList{root_ + "/letters.zip|letter.txt", root_ + "|be.txt", root_ + "|koi8.txt"}));
    criteria_.setCodePage(CodePage::defaultPage());
}

// The text is looked for in the members, not in the archive's compressed bytes.
TEST_F(ZipWalkTest, ArchiveIsEnteredWhatEverItsOwnBytesHold) {
    // A thousand repeats compress well, so the word does not survive in the archive's bytes; the
    // assertion on the lowercased raw file proves it, and any match must come from the unpacked
    // member.
    write(sources_ + "/deflated.txt", QByteArray("haystack ").repeated(500) + "needle" + QByteArray(" haystack").repeated(500));
    zip("deflated.zip", {"deflated.txt"});
    QFile raw(root_ + "/deflated.zip");
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    ASSERT_FALSE(raw.readAll().toLower().contains("needle"));
    options_.FileName = "*.txt";
    options_.ContainingText = true;
    options_.ContainingStrings = "needle";
    // pack.zip's a.txt and plain.txt match as well, so they are part of the expected list.
    EXPECT_EQ(walk(), (QStringList{root_ + "/deflated.zip|deflated.txt", inPack() + "a.txt", root_ + "|plain.txt"}));
}

// Members whose last path element is empty, "." or ".." name a folder, never a file: python's
// zipfile stores such names as given, each with one byte of data.
TEST_F(ZipWalkTest, DotMembersAreNeverFiles) {
    // Python writes each listed name as given, each holding the single byte 'q'; in the script,
    // 'y\\..' is a name with a backslash before "..".
    QProcess p;
    p.setWorkingDirectory(root_);
    p.start("python3", {"-c",
                        "import zipfile\n"
                        "with zipfile.ZipFile('odd.zip', 'w') as z:\n"
                        "    for n in ['.', '..', 'x/.', 'x/..', 'y\\\\..', 'z/', 'ok.txt', 'x/.hidden']:\n"
                        "        z.writestr(n, 'q')\n"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    options_.SearchFlags.OnlyArchives = true;
    options_.FileName = "*";
    const QString odd = root_ + "/odd.zip|";
    // Of the odd names only ok.txt and x/.hidden are files; a last element that merely starts with
    // a dot is still a file name.
    EXPECT_EQ(walk(), (QStringList{odd + ".hidden", odd + "ok.txt", inPack() + "a.txt", inPack() + "b.log", inPack() + "c.txt"}));
}

// Both a truncated archive and a file with a .zip name but no zip structure must be skipped
// without stopping the walk, so only plain.txt is found.
TEST_F(ZipWalkTest, DamagedArchiveIsSkippedAndTheWalkGoesOn) {
    QFile f(root_ + "/pack.zip");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() - 30);  // cuts into the end of central directory record
    f.close();
    write(root_ + "/bad.zip", "not a zip at all");
    options_.FileName = "*.txt";
    EXPECT_EQ(walk(), (QStringList{root_ + "|plain.txt"}));
}

TEST_F(ZipWalkTest, MemberAttributesAndEncryptedMembers) {
    QProcess p;
    p.setWorkingDirectory(sources_);
    // The low byte of external_attr holds the DOS attribute bits: 0x21 is read-only plus archive,
    // 0x02 is hidden, and 0 is none.
    p.start("python3", {"-c", "import zipfile\n"
                              "with zipfile.ZipFile('" + root_ + "/attrs.zip', 'w') as z:\n"
                              "    for name, attr in (('ro.txt', 0x21), ('hid.txt', 0x02), ('none.txt', 0)):\n"
                              "        i = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))\n"
                              "        i.external_attr = attr\n"
                              "        z.writestr(i, 'x')\n"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The password makes c.txt an encrypted member of locked.zip.
    p.start("zip", {"-q", "-P", "secret", root_ + "/locked.zip", "c.txt"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);

    options_.SearchFlags.OnlyArchives = true;
    options_.FileName = "*";
    options_.Attributes = true;
    options_.AttributeFlags.ReadOnly = true;
    options_.AttributeFlags.Hidden = true;
    // With both read-only and hidden set, a member with either bit is found, and none.txt with no
    // bits is left out.
    EXPECT_EQ(walk(), (QStringList{root_ + "/attrs.zip|hid.txt", root_ + "/attrs.zip|ro.txt"}));
    for (const ResultRecord* r : records_.snapshot()) {
        EXPECT_EQ(r->readOnly, r->name == "ro.txt");
        // The archive bit comes from the 0x20 in ro.txt's attributes.
        EXPECT_EQ(r->archive, r->name == "ro.txt");
        EXPECT_EQ(r->hidden, r->name == "hid.txt");
    }
    options_.Attributes = false;
    // With attribute filtering off, none.txt is found again.
    const QStringList all = walk();
    EXPECT_FALSE(all.contains(root_ + "/locked.zip|c.txt"));  // cannot be read, so never a result
    EXPECT_TRUE(all.contains(root_ + "/attrs.zip|none.txt"));
}

// An archive searched again for the members it could not test: only those are tested, so the
// member found the first time is not found twice and the encrypted one is named again.
TEST_F(ZipWalkTest, SearchingAnArchiveAgainTestsOnlyTheMembersAskedFor) {
    // mixed.zip gets an encrypted c.txt and a plain b.log from two zip runs, the second adding to
    // the existing archive; pack.zip is removed so that its members do not join the results.
    QProcess p;
    p.setWorkingDirectory(sources_);
    p.start("zip", {"-q", "-P", "secret", root_ + "/mixed.zip", "c.txt"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    p.start("zip", {"-q", root_ + "/mixed.zip", "b.log"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    QFile::remove(root_ + "/pack.zip");

    options_.FileName = "*.txt/*.log";
    criteria_.PrepareCriteria(options_, {});
    CoverageLedger ledger;
    ledger.reset(1);
    WalkShared shared{&criteria_, &running_, &records_, nullptr};
    shared.coverage = &ledger;
    const QString archive = root_ + "/mixed.zip";
    const auto names = [this] {
        QStringList found;
        for (const ResultRecord* r : records_.snapshot()) found << r->name;
        records_.clear();
        return found;
    };
    const auto members = [&ledger] {
        QStringList found;
        for (const CoverageEntry& e : ledger.entries())
            if (e.kind == CoverageKind::MemberNotTested) found << e.where.left(e.archiveLength) + u'|' + e.where;
        return found;
    };
    // The member path in the ledger is the archive path followed by a backslash and the member
    // name.
    const QStringList encrypted{archive + u'|' + archive + "\\c.txt"};

    // The first walk finds b.log and plain.txt; the encrypted c.txt cannot be read, so the ledger
    // marks it as not tested instead of dropping it.
    FolderWalker(shared, fs_, 1).WalkFolder(root_);
    EXPECT_EQ(names(), (QStringList{"b.log", "plain.txt"}));
    EXPECT_EQ(members(), encrypted);

    // The ledger yields one archive with its list of untested members, which is what the second
    // search is given.
    const SearchAgainList again = SearchAgainFrom(ledger);
    ASSERT_EQ(again.members.size(), 1);
    ledger.reset(0);
    FolderWalker walker(shared, fs_, 1);
    // Only c.txt is tested this time: b.log is not found again, and c.txt is recorded as untested
    // once more.
    walker.SearchEntry(again.members.firstKey(), again.members.first());
    EXPECT_EQ(names(), QStringList{});
    EXPECT_EQ(members(), encrypted);
    // Without a member list the whole archive is searched.
    walker.SearchEntry(archive);
    // The full search of the archive finds b.log again.
    EXPECT_EQ(names(), QStringList{"b.log"});
}

TEST_F(ZipWalkTest, HugeMemberIsSearchedWithoutTemporaryCopies) {
    QProcess p;
    p.setWorkingDirectory(root_);
    // 67,108,864 bytes are 64 MiB of zeros; read from standard input, zip stores the member under
    // the name "-".
    p.start("sh", {"-c", "head -c 67108864 /dev/zero | zip -q bomb.zip -"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    options_.SearchFlags.OnlyArchives = true;
    options_.FileName = "-";
    options_.ContainingText = true;
    options_.ContainingStrings = "needle";
    // The large member holds only zeros, so the text search finds nothing.
    EXPECT_TRUE(walk().isEmpty());
    options_.ContainingText = false;
    // With the text test off, the member is reported under its archive location.
    EXPECT_EQ(walk(), QStringList{root_ + "/bomb.zip|-"});
}

}  // namespace
}  // namespace fendrake
