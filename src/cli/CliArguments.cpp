// SPDX-License-Identifier: MIT
#include "cli/CliArguments.h"

namespace fendrake {

namespace {

// An option that takes a value: "--name VALUE" or "--name=VALUE". Returns false when arg is
// not this option; *missing is set when the value is absent.
bool TakeValue(const QString& name, const QStringList& args, qsizetype& i, QString* value, bool* missing) {
    const QString& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            *missing = true;
            return true;
        }
        *value = args[++i];
        return true;
    }
    if (arg.startsWith(name + QLatin1Char('='))) {
        *value = arg.mid(name.size() + 1);
        return true;
    }
    return false;
}

bool ParseLogLevel(const QString& text, qint32* level) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 3) return false;
    *level = value;
    return true;
}

}  // namespace

std::optional<CliArguments> CliArguments::Parse(const QStringList& args, QString* error) {
    CliArguments result;
    QStringList positional;
    bool help = false, version = false, optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        QString value;
        bool missing = false;
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-V")) {
            version = true;
        } else if (arg == QLatin1String("--json")) {
            result.format = ResultFormat::JsonLines;
        } else if (arg == QLatin1String("--no-progress")) {
            result.progress = false;
        } else if (TakeValue(QStringLiteral("--log-level"), args, i, &value, &missing)) {
            qint32 level = 0;
            if (missing || !ParseLogLevel(value, &level)) {
                *error = QStringLiteral("--log-level needs a number from 0 (everything) to 3 (nothing)");
                return std::nullopt;
            }
            result.logLevel = level;
        } else if (TakeValue(QStringLiteral("--settings"), args, i, &value, &missing)) {
            if (missing || value.isEmpty()) {
                *error = QStringLiteral("--settings needs the path of a settings file");
                return std::nullopt;
            }
            result.settingsFile = value;
        } else {
            *error = QStringLiteral("unknown option %1 (see --help)").arg(arg);
            return std::nullopt;
        }
    }
    if (help) {
        result.command = CliCommand::Help;
        return result;
    }
    if (version) {
        result.command = CliCommand::Version;
        return result;
    }
    if (positional.isEmpty()) {
        *error = QStringLiteral("no command given (see --help)");
        return std::nullopt;
    }
    const QString command = positional.takeFirst();
    if (command == QLatin1String("search")) {
        if (positional.size() != 1 || positional[0].isEmpty()) {
            *error = positional.isEmpty() ? QStringLiteral("search needs a search options file (FILE.so)")
                                          : QStringLiteral("search takes exactly one search options file");
            return std::nullopt;
        }
        result.command = CliCommand::Search;
        result.optionsFile = positional[0];
    } else if (command == QLatin1String("schedule")) {
        if (!positional.isEmpty()) {
            *error = QStringLiteral("schedule takes no file: it runs the file named in the settings");
            return std::nullopt;
        }
        result.command = CliCommand::Schedule;
    } else if (command == QLatin1String("help")) {
        result.command = CliCommand::Help;
    } else {
        *error = QStringLiteral("unknown command \"%1\" (see --help)").arg(command);
        return std::nullopt;
    }
    return result;
}

QString CliUsage() {
    return QStringLiteral(
        "Usage: fendrake-cli [OPTIONS] search FILE.so\n"
        "       fendrake-cli [OPTIONS] schedule\n"
        "\n"
        "Finds files on the SMB shares of a local network.\n"
        "\n"
        "Commands:\n"
        "  search FILE.so    Run the search of a search options file (as the desktop program\n"
        "                    saves it) with the stored settings and accounts. Each match is\n"
        "                    printed as it is found: name, location, size in bytes, type,\n"
        "                    created, changed and attributes, separated by tabs. The report\n"
        "                    and the after-search action the file asks for follow the search.\n"
        "  schedule          Run the scheduled search of the settings, checking the schedule\n"
        "                    every 5 seconds until stopped (for a terminal or a user service).\n"
        "                    Never starts a run that the desktop program has already started.\n"
        "\n"
        "Options:\n"
        "  --json            Print each match as one JSON object per line.\n"
        "  --log-level N     Show log lines of level N and above on standard error:\n"
        "                    0 everything, 1, 2, 3 nothing but start and end (default: the\n"
        "                    LogLevel setting).\n"
        "  --settings FILE   Read the settings and accounts from FILE instead of the user's\n"
        "                    settings file (~/.config/Veltrask/Fendrake.ini).\n"
        "  --no-progress     No live progress line (shown only when standard error is a\n"
        "                    terminal).\n"
        "  -h, --help        Show this help.\n"
        "  -V, --version     Show the version.\n"
        "\n"
        "Ctrl+C or SIGTERM stops a search cleanly: what was found is kept, printed and\n"
        "written to the report.\n"
        "\n"
        "Exit status: 0 done, 1 bad input (the message says why), 2 stopped by a signal.\n");
}

QString CliVersionText() { return QStringLiteral("fendrake-cli %1\n").arg(QStringLiteral(FENDRAKE_VERSION)); }

}  // namespace fendrake
