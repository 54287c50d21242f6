// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "cli/SearchCommand.h"
#include "options/SearchOptions.h"
#include "options/SearchOptionsFile.h"

namespace fendrake {
namespace {

class CliInputTest : public ::testing::Test {
protected:
    // Writes the bytes into the temporary folder and returns the path. A failed open is recorded
    // by the EXPECT, yet the path is still returned.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Each test gets its own fixture, so files never carry over between tests.
    QTemporaryDir dir;
};

TEST_F(CliInputTest, OptionsFileThatCanBeSearched) {
    SearchOptions saved;
    // The file name is emptied to check that loading turns it into "*".
    saved.FileName.clear();
    saved.ComputersList = {QStringLiteral("127.0.0.2")};
    const QString path = write(QStringLiteral("ok.so"), SearchOptionsFile::Serialize(saved));
    SearchOptions loaded;
    QString error;
    ASSERT_TRUE(LoadCliOptions(path, loaded, &error)) << error.toStdString();
    EXPECT_EQ(loaded.FileName, QStringLiteral("*"));  // as the search pane fills an empty box
    EXPECT_EQ(loaded.ComputersList, saved.ComputersList);
}

TEST_F(CliInputTest, OptionsFilesThatCannotBeSearchedAreExplained) {
    SearchOptions noTargets;
    noTargets.FileName = QStringLiteral("*.txt");
    // A missing file and a folder both report "does not exist". A file with no computers reports
    // "names no computers", whether it is a serialized options file or plain text.
    const struct {
        QString path;
        const char* messagePart;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.so")), "does not exist"},
        {dir.path(), "does not exist"},  // a folder names no file
        {write(QStringLiteral("empty.so"), SearchOptionsFile::Serialize(noTargets)), "names no computers"},
        {write(QStringLiteral("text.so"), "just some text\n"), "names no computers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        SearchOptions options;
        QString error;
        EXPECT_FALSE(LoadCliOptions(c.path, options, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.messagePart))) << error.toStdString();
    }
}

TEST_F(CliInputTest, SettingsFileMustExistAndIsRead) {
    CliArguments args;
    // This path in the temporary folder is never written.
    args.settingsFile = dir.filePath(QStringLiteral("typo.ini"));
    QString error;
    EXPECT_FALSE(LoadCliSettings(args, &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist")));
    // A failed load must not create the file it was given.
    EXPECT_FALSE(QFile::exists(args.settingsFile));  // a mistyped path creates nothing

    // Both values live under [Performance] and must come back unchanged.
    args.settingsFile = write(QStringLiteral("s.ini"), "[Performance]\nLogLevel=2\nMaxThreads=7\n");
    const auto loaded = LoadCliSettings(args, &error);
    ASSERT_TRUE(loaded.has_value()) << error.toStdString();
    EXPECT_EQ(loaded->settings->performance.LogLevel, 2);
    EXPECT_EQ(loaded->settings->performance.MaxThreads, 7);
}

}  // namespace
}  // namespace fendrake
