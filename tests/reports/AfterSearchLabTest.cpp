// SPDX-License-Identifier: MIT
// The after-search actions and the report writer on real SMB shares of the Samba lab.
#include <gtest/gtest.h>

#include <QProcess>
#include <QUuid>
#include <sys/stat.h>

#include "../smb/SmbLab.h"
#include "ReportTestSupport.h"
#include "platform/LocalFileSystem.h"
#include "platform/SmbFileSystem.h"
#include "results/AfterSearch.h"
#include "results/ReportWriter.h"

namespace fendrake::testing {
namespace {

const QString kHost = QStringLiteral("127.0.0.2");

bool RunTool(const QString& program, const QStringList& args, const QString& folder = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, args);
    // Success needs the process to finish within 30 seconds, exit normally and return code 0.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class AfterSearchLabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FENDRAKE_REQUIRE_LAB();
        ASSERT_TRUE(local_.isValid());
        client_ = SmbClient::create();
        // Credentials are chosen per host at connection time: alice for kHost, anonymous for any
        // other.
        client_->setCredentialsProvider([](const QString& host) {
            return host == kHost ? lab::alice() : SmbCredentials::anonymous();
        });
        smb_ = std::make_unique<SmbFileSystem>(client_);
        // fileSystems_ holds the raw pointer from smb_, and because it is declared after smb_ it
        // is destroyed before that file system.
        fileSystems_ = std::make_unique<PathFileSystems>(localFs_, smb_.get());
        // A fresh name per test keeps folders of separate runs apart on the shared shares.
        unique_ = QStringLiteral("after-") + QUuid::createUuid().toString(QUuid::Id128);
    }

    // A fresh folder on a share that the share's user may change; its UNC path.
    QString ShareFolder(const QString& share, QString* disk)
    {
        *disk = lab::shareDir(kHost, share) + u'/' + unique_;
        // disk is the share's folder on the local disk; mode 0777 lets the share's user create and
        // delete files in it.
        EXPECT_TRUE(QDir().mkpath(*disk));
        ::chmod(disk->toLocal8Bit().constData(), 0777);
        // The same folder as a UNC path, \\host\share\name.
        return QStringLiteral("\\\\%1\\%2\\%3").arg(kHost, share, unique_);
    }
    static void Put(const QString& path, const QByteArray& bytes)
    {
        // The file is made world-writable afterwards so that the share's user may replace or
        // delete it.
        ASSERT_TRUE(WriteAll(path, bytes));
        ::chmod(path.toLocal8Bit().constData(), 0666);
    }

    std::vector<LogEntry> Run(qint32 action, const QString& folder, const std::vector<ResultRecord>& records)
    {
        // The context holds pointers into records, which stays alive for the whole
        // RunAfterSearchAction call.
        std::vector<const ResultRecord*> pointers;
        for (const ResultRecord& r : records)
            pointers.push_back(&r);
        CollectingSink sink;
        // Archive members are extracted below tmp in the local temporary folder.
        AfterSearchContext context{pointers, nullptr, false, &sink, fileSystems_.get(), kEnd, {}, local_.filePath("tmp")};
        RunAfterSearchAction(context, action, folder);
        return sink.entries;
    }

    static ResultRecord Record(const QString& location, const QString& name, bool inArchive = false)
    {
        ResultRecord r;
        r.location = location;
        r.name = name;
        r.inArchive = inArchive;
        return r;
    }

    QTemporaryDir local_;
    LocalFileSystem localFs_;
    std::shared_ptr<SmbClient> client_;
    std::unique_ptr<SmbFileSystem> smb_;
    std::unique_ptr<PathFileSystems> fileSystems_;
    QString unique_;
};

TEST_F(AfterSearchLabTest, MoveFromAShareIntoALocalFolder)
{
    QString disk;
    const QString unc = ShareFolder("rw", &disk);
    Put(disk + "/a b.txt", "network file");
    Put(disk + "/m.txt", "member");
    Put(disk + "/keep.txt", "kept");
    // The archive holds m.txt and keep.txt; m.txt is then deleted from disk, so the moved member
    // can only come from the archive.
    ASSERT_TRUE(RunTool("zip", {"-q", "-X", "x.zip", "m.txt", "keep.txt"}, disk));
    ::chmod((disk + "/x.zip").toLocal8Bit().constData(), 0666);
    QFile::remove(disk + "/m.txt");
    ASSERT_TRUE(QDir().mkpath(local_.filePath("dest")));

    const std::vector<LogEntry> lines =
        Run(kActionMove, local_.filePath("dest"), {Record(unc, "a b.txt"), Record(unc + "\\x.zip", "m.txt", true)});
    QStringList texts;
    for (const LogEntry& e : lines)
        texts << e.text;
    EXPECT_EQ(texts, (QStringList{"Moving found files to " + local_.filePath("dest") + "/...",
                                  "File " + unc + "\\a b.txt moved", "Zipped file " + unc + "\\x.zip\\m.txt moved",
                                  "End of after search actions"}));
    EXPECT_EQ(ReadAll(local_.filePath("dest/a b.txt")), "network file");
    EXPECT_EQ(ReadAll(local_.filePath("dest/m.txt")), "member");
    EXPECT_FALSE(QFile::exists(disk + "/a b.txt"));
    // After the member is moved out, the archive on the share must still test as valid.
    EXPECT_TRUE(RunTool("unzip", {"-tq", disk + "/x.zip"}));
    // No extracted copy may be left in tmp.
    EXPECT_EQ(EntriesOf(local_.filePath("tmp")), QStringList());
}

TEST_F(AfterSearchLabTest, CopyBetweenTwoServers)
{
    QString disk;
    const QString target = ShareFolder("rw", &disk);
    const QString name = unique_ + ".txt";
    // The source lies on the third host and is read anonymously; the target is on kHost.
    Put(lab::shareDir("127.0.0.3", "tree") + u'/' + name, "from the third host");
    const std::vector<LogEntry> lines = Run(kActionCopy, target, {Record("\\\\127.0.0.3\\tree", name)});
    // Three lines: the opening line, the file's line and the closing line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].text, "File \\\\127.0.0.3\\tree\\" + name + " copied");
    EXPECT_EQ(ReadAll(disk + u'/' + name), "from the third host");
    // The target folder holds only the copied file, with no temporary file beside it.
    EXPECT_EQ(EntriesOf(disk), QStringList{name});
}

// Names of 253 and 255 bytes (the server's limit) reach a folder on a share, from the same host
// and from another, and no temporary file stays behind. A copy that the target refuses names
// the target.
TEST_F(AfterSearchLabTest, LongNamesReachAFolderOnAShare)
{
    QString disk, otherDisk;
    const QString unc = ShareFolder("rw", &disk);
    ASSERT_TRUE(QDir().mkpath(disk + "/into"));
    ::chmod((disk + "/into").toLocal8Bit().constData(), 0777);
    // 249 + 4 gives a 253-character name; 251 + 4 gives 255.
    const QString name253 = QString(249, u'a') + ".txt";
    const QString name255 = QString(251, u'b') + ".txt";
    Put(disk + u'/' + name253, "two hundred fifty-three");
    Put(disk + u'/' + name255, "two hundred fifty-five");
    // unique_ is padded with 'c' so that, with ".txt", the name is exactly 255 characters.
    const QString other = unique_ + QString(255 - unique_.size() - 4, u'c') + ".txt";
    Put(lab::shareDir("127.0.0.3", "tree") + u'/' + other, "from the third host");

    const std::vector<LogEntry> moved = Run(kActionMove, unc + "\\into", {Record(unc, name253), Record(unc, name255)});
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved[1].text, "File " + unc + "\\" + name253 + " moved");
    EXPECT_EQ(moved[2].text, "File " + unc + "\\" + name255 + " moved");
    const std::vector<LogEntry> copied = Run(kActionCopy, unc + "\\into", {Record("\\\\127.0.0.3\\tree", other)});
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(copied[1].text, "File \\\\127.0.0.3\\tree\\" + other + " copied");
    EXPECT_EQ(ReadAll(disk + "/into/" + name253), "two hundred fifty-three");
    EXPECT_EQ(ReadAll(disk + "/into/" + name255), "two hundred fifty-five");
    EXPECT_EQ(ReadAll(disk + "/into/" + other), "from the third host");
    // After the moves only the into folder is left at the top level.
    EXPECT_EQ(EntriesOf(disk), QStringList{"into"});
    // Exactly three entries in into, so no temporary file stayed there.
    EXPECT_EQ(EntriesOf(disk + "/into").size(), 3);

    // The private share is read-only for this user: the copy fails at the target.
    const QString refused = QStringLiteral("\\\\%1\\private").arg(kHost);
    Put(disk + "/again.txt", "again");
    const std::vector<LogEntry> failed = Run(kActionCopy, refused, {Record(unc, "again.txt")});
    ASSERT_EQ(failed.size(), 3u);
    // The failure line gives the source, then the target path it could not write, then the reason.
    EXPECT_TRUE(failed[1].text.startsWith("File " + unc + "\\again.txt not copied: " + refused + "\\again.txt: "))
        << failed[1].text.toStdString();
}

TEST_F(AfterSearchLabTest, FilesOnAReadOnlyShareAreReportedNotDeleted)
{
    QString disk;
    // The folder is on the private share, where this user cannot delete.
    const QString unc = ShareFolder("private", &disk);
    Put(disk + "/stays.txt", "stays");
    const std::vector<LogEntry> lines = Run(kActionDelete, QString(), {Record(unc, "stays.txt")});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].text.startsWith("File " + unc + "\\stays.txt not deleted: ")) << lines[1].text.toStdString();
    // A failed delete is logged with the failure image, and the file stays.
    EXPECT_EQ(lines[1].image, kLogImageFailure);
    EXPECT_EQ(ReadAll(disk + "/stays.txt"), "stays");
}

TEST_F(AfterSearchLabTest, ReportOnAShareAppearsWhole)
{
    UseFixedClockTexts();
    QString disk;
    const QString unc = ShareFolder("rw", &disk);
    Put(disk + "/r.htm", "earlier");
    const ResultRecord record = Record("\\\\HOST\\share", "a.txt");
    IoStatus status;
    // The report replaces r.htm, which already exists on the share.
    ASSERT_TRUE(WriteReport(*smb_, unc + "\\r.htm", kReportHtml, {&record}, {kEnd, "00:00:01"}, &status))
        << status.message().toStdString();
    const QByteArray bytes = ReadAll(disk + "/r.htm");
    // The file starts with the UTF-16LE byte order mark FF FE followed by "<html>" in UTF-16LE.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE<\0h\0t\0m\0l\0>\0"));
    // The whole report arrived, down to its closing tags and CRLF.
    EXPECT_TRUE(bytes.endsWith(Utf16Le("</table></body></html>\r\n")));
    // Only r.htm remains in the folder, so no temporary file was left.
    EXPECT_EQ(EntriesOf(disk), QStringList{"r.htm"});
    SetCurrentLocale(nullptr);
}

}  // namespace
}  // namespace fendrake::testing
