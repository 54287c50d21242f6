// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "cli/CliArguments.h"

namespace fendrake {
namespace {

// Splits on single spaces and drops empty pieces, so "" gives an empty list. No argument made this
// way can hold a blank, which is why the path test below builds its list by hand.
QStringList Split(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// One accepted command line and the fields it must parse to.
struct GoodCase {
    const char* args;
    CliCommand command;
    const char* optionsFile;
    ResultFormat format;
    int logLevel;  // -1: not given
    const char* settings;
    bool progress;
};

TEST(CliArgumentsTest, AcceptsCommandsAndOptionsInAnyOrder) {
    // The cases show options before and after the command, both "--opt value" and "--opt=value",
    // "--" turning "-odd.so" into a file name, -h making Help even after a search file, and -V
    // winning over a command.
    const GoodCase cases[] = {
        {"search a.so", CliCommand::Search, "a.so", ResultFormat::Tabs, -1, "", true},
        {"--json search a.so", CliCommand::Search, "a.so", ResultFormat::JsonLines, -1, "", true},
        {"search a.so --json --log-level 2", CliCommand::Search, "a.so", ResultFormat::JsonLines, 2, "", true},
        {"--log-level=0 --settings=/x/s.ini search a.so", CliCommand::Search, "a.so", ResultFormat::Tabs, 0, "/x/s.ini", true},
        {"--settings s.ini --no-progress search a.so", CliCommand::Search, "a.so", ResultFormat::Tabs, -1, "s.ini", false},
        {"search -- -odd.so", CliCommand::Search, "-odd.so", ResultFormat::Tabs, -1, "", true},
        {"schedule --log-level 3", CliCommand::Schedule, "", ResultFormat::Tabs, 3, "", true},
        {"--help", CliCommand::Help, "", ResultFormat::Tabs, -1, "", true},
        {"search a.so -h", CliCommand::Help, "", ResultFormat::Tabs, -1, "", true},
        {"help", CliCommand::Help, "", ResultFormat::Tabs, -1, "", true},
        {"--version", CliCommand::Version, "", ResultFormat::Tabs, -1, "", true},
        {"-V schedule", CliCommand::Version, "", ResultFormat::Tabs, -1, "", true},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.args);
        QString error;
        const std::optional<CliArguments> args = CliArguments::Parse(Split(c.args), &error);
        ASSERT_TRUE(args.has_value()) << error.toStdString();
        EXPECT_EQ(args->command, c.command);
        // Only search takes an options file, so the field is compared just for it.
        if (c.command == CliCommand::Search) {
            EXPECT_EQ(args->optionsFile, QString::fromUtf8(c.optionsFile));
        }
        EXPECT_EQ(args->format, c.format);
        // value_or(-1) maps an absent log level to the table's -1.
        EXPECT_EQ(args->logLevel.value_or(-1), c.logLevel);
        EXPECT_EQ(args->settingsFile, QString::fromUtf8(c.settings));
        EXPECT_EQ(args->progress, c.progress);
    }
}

TEST(CliArgumentsTest, KeepsBlanksAndNonAsciiInPaths) {
    QString error;
    // Passed as a list rather than through Split, so the blanks stay inside one argument.
    const auto args = CliArguments::Parse({QStringLiteral("search"), QStringLiteral("/tmp/Grüße dir/a b.so")}, &error);
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->optionsFile, QStringLiteral("/tmp/Grüße dir/a b.so"));
}

TEST(CliArgumentsTest, RefusesBadInputWithAClearMessage) {
    // Each failing line comes with a fragment the error text must contain. The log level cases,
    // with 0, 2 and 3 accepted above and -1 and 4 refused here, bound it to 0..3. "--settings="
    // with nothing after it counts as a missing path.
    const struct {
        const char* args;
        const char* messagePart;
    } cases[] = {
        {"", "no command given"},
        {"--json", "no command given"},
        {"search", "needs a search options file"},
        {"search a.so b.so", "at most one"},
        {"schedule a.so", "takes no file"},
        {"find a.so", "unknown command \"find\""},
        {"--log-level 4 search a.so", "--log-level needs a number from 0"},
        {"--log-level -1 search a.so", "--log-level needs a number from 0"},
        {"--log-level x search a.so", "--log-level needs a number from 0"},
        {"search a.so --log-level", "--log-level needs a number from 0"},
        {"--settings", "--settings needs the path"},
        {"--settings= search a.so", "--settings needs the path"},
        {"--jsn search a.so", "unknown option --jsn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        QString error;
        EXPECT_FALSE(CliArguments::Parse(Split(c.args), &error).has_value());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.messagePart))) << error.toStdString();
    }
}

TEST(CliArgumentsTest, HelpAndVersionTexts) {
    // The whole version line is pinned, trailing newline included.
    EXPECT_EQ(CliVersionText(), QStringLiteral("fendrake-cli 2.0.1.0\n"));
    const QString usage = CliUsage();
    for (const char* part : {"search [FILE.so]", "schedule", "show FILE.so", "types", "--json", "--log-level",
                             "--settings", "--no-progress", "Exit status: 0 done, 1 bad input"})
        EXPECT_TRUE(usage.contains(QString::fromUtf8(part))) << part;
}

// Every flag --help names is one the parser knows, and the manual page and the bash completion
// name it too, so the three cannot drift apart.
TEST(CliArgumentsTest, HelpManualPageAndCompletionNameTheSameFlags) {
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a lambda that returns a
    // value. An unreadable file reads as empty text, so every check below then fails.
    const auto read = [](const char* path) {
        QFile f(QString::fromUtf8(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        return QString::fromUtf8(f.readAll());
    };
    const QString manual = read(FENDRAKE_CLI_MANUAL);
    const QString completion = read(FENDRAKE_CLI_COMPLETION);
    QStringList flags;
    // Captures "--" followed by lowercase letters and hyphens; short flags such as -h are not
    // collected.
    static const QRegularExpression flag(QStringLiteral("(--[a-z][a-z-]*)"));
    for (auto it = flag.globalMatch(CliUsage()); it.hasNext();) flags << it.next().captured(1);
    flags.removeDuplicates();
    // At least 33 distinct flags must be found, so an empty usage text or a regex matching nothing
    // cannot pass.
    EXPECT_GE(flags.size(), 33);
    for (const QString& f : flags) {
        SCOPED_TRACE(f.toStdString());
        QString error;
        // Each flag is parsed alone and the result is ignored. Parsing may still fail, for a
        // missing value or command; only "unknown option" counts as a failure here.
        CliArguments::Parse({f}, &error);
        EXPECT_FALSE(error.contains(QStringLiteral("unknown option"))) << error.toStdString();
        // The manual page writes each hyphen as "\-", so "--json" is looked for as "\-\-json".
        EXPECT_TRUE(manual.contains(QString(f).replace(QLatin1Char('-'), QStringLiteral("\\-"))));
        // The flag must be followed by a space, newline, quote, "|" or ")", so one found only as
        // the start of a longer flag does not count.
        EXPECT_TRUE(completion.contains(f + QLatin1Char(' ')) || completion.contains(f + QLatin1Char('\n')) ||
                    completion.contains(f + QLatin1Char('"')) || completion.contains(f + QLatin1Char('|')) ||
                    completion.contains(f + QLatin1Char(')')));
    }
}

}  // namespace
}  // namespace fendrake
