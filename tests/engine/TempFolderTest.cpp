// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/TempFolder.h"
#include "platform/LocalFileSystem.h"

namespace fendrake {
namespace {

// An ASSERT failing here only returns from this helper, so the calling test goes on.
void writeFile(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

class TempFolderTest : public ::testing::Test {
protected:
    // The tests change TEMP and TMPDIR, so both values are kept, together with whether each was
    // set. TearDown can then tell an empty variable from one that was never set.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        savedTemp_ = qgetenv("TEMP");
        hadTemp_ = qEnvironmentVariableIsSet("TEMP");
        savedTmpDir_ = qgetenv("TMPDIR");
        hadTmpDir_ = qEnvironmentVariableIsSet("TMPDIR");
    }
    void TearDown() override {
        restore("TEMP", hadTemp_, savedTemp_);
        restore("TMPDIR", hadTmpDir_, savedTmpDir_);
    }
    static void restore(const char* name, bool had, const QByteArray& value) {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QTemporaryDir root_;
    QByteArray savedTemp_, savedTmpDir_;
    bool hadTemp_ = false, hadTmpDir_ = false;
};

// The folder is made ahead with leftovers. PrepareTempFolder must remove every file in it, hidden
// ones counted, and keep the subfolder with its file.
TEST_F(TempFolderTest, CreatesUnderTempAndEmptiesFilesOnly) {
    const QString temp = root_.filePath("deep/temp");
    qputenv("TEMP", QFile::encodeName(temp));
    const QString folder = temp + "/27749567";
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    writeFile(folder + "/left.txt");
    writeFile(folder + "/locked.txt");
    // Left readable by its owner only, to show that the file is removed even when it cannot be
    // written.
    QFile::setPermissions(folder + "/locked.txt", QFileDevice::ReadOwner);
    writeFile(folder + "/sub/kept.txt");

    IoStatus status;
    EXPECT_EQ(PrepareTempFolder(&status), folder);
    EXPECT_TRUE(status.ok()) << status.message().toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(QFile::exists(folder + "/sub/kept.txt"));
}

// Without TEMP the folder goes under TMPDIR, named with the effective user id, and must be made
// with mode 0700. lstat is used so that a link in that place is not followed.
TEST_F(TempFolderTest, WithoutTempUsesAPrivateFolderOfTheUser) {
    qunsetenv("TEMP");
    qputenv("TMPDIR", QFile::encodeName(root_.path()));
    const QString expected = root_.filePath("27749567-" + QString::number(::geteuid()));
    EXPECT_EQ(PrepareTempFolder(), expected);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A link planted where the folder belongs must make PrepareTempFolder return an empty path and an
// error, and the file behind the link must survive.
TEST_F(TempFolderTest, RefusesALinkOrAForeignFolder) {
    qunsetenv("TEMP");
    qputenv("TMPDIR", QFile::encodeName(root_.path()));
    const QString path = TempFolderPath();
    ASSERT_TRUE(QDir().mkpath(root_.filePath("elsewhere")));
    writeFile(root_.filePath("elsewhere/victim.txt"));
    ASSERT_TRUE(QFile::link(root_.filePath("elsewhere"), path));
    IoStatus status;
    EXPECT_EQ(PrepareTempFolder(&status), QString());
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(QFile::exists(root_.filePath("elsewhere/victim.txt")));

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    // Gives the folder to another user, so its owner no longer matches the one running the test.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    EXPECT_EQ(PrepareTempFolder(&status), QString());
    EXPECT_FALSE(status.ok());
}

// Passes as long as clearing a folder that does not exist returns without failing.
TEST(ClearFolderTest, MissingFolderIsHarmless) {
    LocalFileSystem fs;
    ClearFolder(fs, "/nonexistent/folder/for/fendrake");
}

}  // namespace
}  // namespace fendrake
