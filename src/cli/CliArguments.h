// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "cli/SearchFlags.h"

namespace fendrake {

enum class CliCommand { Search, Schedule, Show, Types, Help, Version };
enum class ResultFormat { Tabs, JsonLines };

// The command line of fendrake-cli, parsed. Options may stand before or after the command;
// "--" ends the options. A value may follow its option as the next argument or after "=".
struct CliArguments {
    CliCommand command = CliCommand::Help;
    QString optionsFile;  // search: the search options file (may be empty); show: the file shown
    SearchFlagValues search;  // search: the criteria stated by flags
    ResultFormat format = ResultFormat::Tabs;
    std::optional<qint32> logLevel;  // --log-level, 0..3; overrides the LogLevel setting
    QString settingsFile;            // --settings; empty: the user's settings store
    QString coverageFile;            // --coverage (search): where the coverage goes as JSON lines
    bool progress = true;            // --no-progress turns the live line off

    // Parses the arguments after the program name. On failure returns nothing and sets
    // *error to a message for the user (without the program name).
    static std::optional<CliArguments> Parse(const QStringList& args, QString* error);
};

// The text of --help.
QString CliUsage();
// The text of --version.
QString CliVersionText();

}  // namespace fendrake
