// SPDX-License-Identifier: MIT
#include "cli/CliArguments.h"

namespace fendrake {

namespace {

// Accepts only a whole number from 0 to 3: "2" stores 2, while "4", "-1" or "two" return false and
// leave *level as it was.
bool ParseLogLevel(const QString& text, qint32* level) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 3) return false;
    *level = value;
    return true;
}

}  // namespace

// One pass sorts every argument into options, applied to result as they come, or positional words;
// only after the loop is the first positional word taken as the command and the rest checked
// against it, which is why options may stand before or after the command. Any refusal returns at
// once with *error set, so nothing later on the line is looked at.
std::optional<CliArguments> CliArguments::Parse(const QStringList& args, QString* error) {
    CliArguments result;
    QStringList positional;
    // help and version only record the request here, so a bad option anywhere on the line is still
    // reported before help or version is answered.
    bool help = false, version = false, optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Positional: anything after "--", anything not starting with "-", and a lone "-". For
        // "search --name x a.so" the positional list ends as ["search", "a.so"].
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        // value and missing are fresh for each argument, so a value from one option never leaks
        // into the next.
        QString value;
        bool missing = false;
        // "--" itself is not kept; every later argument, even "--json", goes to the positional
        // list.
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-V")) {
            version = true;
        } else if (arg == QLatin1String("--json")) {
            // --json and --no-progress take no value and simply set their field; repeating them
            // changes nothing.
            result.format = ResultFormat::JsonLines;
        } else if (arg == QLatin1String("--no-progress")) {
            result.progress = false;
        } else if (TakeOptionValue(QStringLiteral("--log-level"), args, i, &value, &missing)) {
            qint32 level = 0;
            if (missing || !ParseLogLevel(value, &level)) {
                *error = QStringLiteral("--log-level needs a number from 0 (everything) to 3 (nothing)");
                return std::nullopt;
            }
            // A repeated option overwrites the earlier value, so the last one on the line counts.
            result.logLevel = level;
        } else if (TakeOptionValue(QStringLiteral("--settings"), args, i, &value, &missing)) {
            // An empty value is refused like a missing one, so settingsFile stays empty only when
            // --settings was not given.
            if (missing || value.isEmpty()) {
                *error = QStringLiteral("--settings needs the path of a settings file");
                return std::nullopt;
            }
            result.settingsFile = value;
        } else if (TakeOptionValue(QStringLiteral("--coverage"), args, i, &value, &missing)) {
            if (missing || value.isEmpty()) {
                *error = QStringLiteral("--coverage needs the path of a file for the coverage, as in --coverage run.jsonl");
                return std::nullopt;
            }
            result.coverageFile = value;
        } else if (const FlagParse flag = ParseSearchFlag(args, i, result.search, error); flag == FlagParse::Refused) {
            return std::nullopt;
        } else if (flag == FlagParse::NotMine) {
            *error = QStringLiteral("unknown option %1 (see --help)").arg(arg);
            return std::nullopt;
        }
    }
    // Help is checked before version, so "-V -h" prints help, and both are answered before any
    // command checks, so "types extra --help" still prints help.
    if (help) {
        result.command = CliCommand::Help;
        return result;
    }
    if (version) {
        result.command = CliCommand::Version;
        return result;
    }
    // Reached only without -h or -V; a line of options alone has no command.
    if (positional.isEmpty()) {
        *error = QStringLiteral("no command given (see --help)");
        return std::nullopt;
    }
    // The first positional word is the command; from here on positional holds only its arguments.
    const QString command = positional.takeFirst();
    // Search flags and --coverage belong to search alone: "show a.so --name x" is refused here,
    // while --json, --log-level, --settings and --no-progress pass with any command.
    if (command != QLatin1String("search") && (result.search.any() || !result.coverageFile.isEmpty())) {
        *error = QStringLiteral("the search flags (--name, --range, ...) go with the command search");
        return std::nullopt;
    }
    if (command == QLatin1String("search")) {
        // An explicitly empty file argument ("") is refused rather than read as no file.
        if (positional.size() > 1 || (positional.size() == 1 && positional[0].isEmpty())) {
            *error = QStringLiteral("search takes at most one search options file (FILE.so); the criteria go in flags");
            return std::nullopt;
        }
        // Without a file the hosts must come from flags; a file may name them itself, so this test
        // is skipped when one is given.
        if (positional.isEmpty() && !result.search.computers && !result.search.ranges) {
            *error = QStringLiteral("search needs a search options file (FILE.so) or the hosts to search: "
                                    "--computers NAME,... or --range A.B.C.D-E.F.G.H or A.B.C.D/NN");
            return std::nullopt;
        }
        // CheckSearchFlags judges the flags as a whole, only for search, after every argument has
        // been read.
        if (!CheckSearchFlags(result.search, error)) return std::nullopt;
        result.command = CliCommand::Search;
        // value(0) yields an empty string when no file was given, which is how optionsFile marks a
        // search built from flags alone.
        result.optionsFile = positional.value(0);
    } else if (command == QLatin1String("show")) {
        // show needs exactly one non-empty file; "show" alone or "show a.so b.so" is refused.
        if (positional.size() != 1 || positional[0].isEmpty()) {
            *error = QStringLiteral("show needs one search options file (FILE.so)");
            return std::nullopt;
        }
        result.command = CliCommand::Show;
        result.optionsFile = positional[0];
    } else if (command == QLatin1String("types")) {
        if (!positional.isEmpty()) {
            *error = QStringLiteral("types takes no argument");
            return std::nullopt;
        }
        result.command = CliCommand::Types;
    } else if (command == QLatin1String("schedule")) {
        if (!positional.isEmpty()) {
            *error = QStringLiteral("schedule takes no file: it runs the file named in the settings");
            return std::nullopt;
        }
        result.command = CliCommand::Schedule;
    } else if (command == QLatin1String("help")) {
        // "help" as a command ignores any further positional words, so "help search" prints the
        // general help.
        result.command = CliCommand::Help;
    } else {
        *error = QStringLiteral("unknown command \"%1\" (see --help)").arg(command);
        return std::nullopt;
    }
    return result;
}

// The text is fixed and nothing ties it to Parse: a new option, command or limit needs its line
// written here by hand.
QString CliUsage() {
    return QStringLiteral(
        "Usage: fendrake-cli [OPTIONS] search [FILE.so] [SEARCH FLAGS]\n"
        "       fendrake-cli [OPTIONS] schedule\n"
        "       fendrake-cli show FILE.so\n"
        "       fendrake-cli types\n"
        "\n"
        "Finds files on the SMB shares of a local network.\n"
        "\n"
        "Commands:\n"
        "  search [FILE.so]  Run a search. The criteria come from the search flags below, on\n"
        "                    top of the search options file when one is given (as the desktop\n"
        "                    program saves it; a flag wins over the file). Each match is\n"
        "                    printed as it is found: name, location, size in bytes, type,\n"
        "                    created, changed and attributes, separated by tabs. The report\n"
        "                    and the after-search action follow the search.\n"
        "  schedule          Run the scheduled search of the settings, checking the schedule\n"
        "                    every 5 seconds until stopped (for a terminal or a user service).\n"
        "                    Never starts a run that the desktop program has already started.\n"
        "  show FILE.so      Print the criteria of a search options file, and the same search\n"
        "                    as flags.\n"
        "  types             List the file type groups that --type accepts.\n"
        "\n"
        "Where (one of them, unless FILE.so names the hosts):\n"
        "  --computers NAME,...    Computers by name or address; repeatable.\n"
        "  --range A.B.C.D-E.F.G.H | A.B.C.D/NN\n"
        "                          IPv4 addresses; repeatable; at most 65536 in all (a /16).\n"
        "      fendrake-cli search --range 192.168.1.0/24 --name '*.pst'\n"
        "\n"
        "What:\n"
        "  --name MASK             File name mask (* and ?); repeatable, or joined with \"/\".\n"
        "  --text TEXT             Only files that contain TEXT (any case)...\n"
        "  --case-sensitive        ...in exactly this case.\n"
        "  --no-subfolders         Only the top folder of each share.\n"
        "  --in-zip                Look inside ZIP archives too.\n"
        "  --only-archives         Look only inside ZIP archives.\n"
        "      fendrake-cli search --computers fs1 --name '*.txt/*.doc' --text invoice --in-zip\n"
        "\n"
        "When, how big, which kind:\n"
        "  --created | --changed | --opened\n"
        "                          Which time stamp the period tests (needs a period).\n"
        "  --last-days N           Within the last N days (0 to 366).\n"
        "  --last-months N         Within the last N months (0 to 120).\n"
        "  --between DATE DATE     From the first to the second day, YYYY-MM-DD (UTC).\n"
        "  --min-size SIZE         At least SIZE: a number with B, KB or MB (no unit: B).\n"
        "  --max-size SIZE         At most SIZE (one of --min-size and --max-size).\n"
        "  --attr LETTERS          Any of these attributes: A archive, H hidden, R read-only,\n"
        "                          S system, C compressed, D directory, T temporary.\n"
        "  --type GROUP            A file type group (see: fendrake-cli types).\n"
        "      fendrake-cli search --computers fs1 --changed --last-days 7 --min-size 10MB\n"
        "\n"
        "After the search:\n"
        "  --report FORMAT:DIR     Save a report: txt, csv or html, into folder DIR.\n"
        "  --copy-to DIR           Copy the found files to DIR.\n"
        "  --move-to DIR           Move the found files to DIR.\n"
        "  --delete-found --yes    Delete the found files (only with --yes).\n"
        "  --save FILE.so          Also save the search as a search options file (the desktop\n"
        "                          program loads it; the schedule can run it).\n"
        "      fendrake-cli search --range 10.1.0.0/16 --name '*.iso' --report csv:/srv/reports\n"
        "\n"
        "How (this run only; not saved):\n"
        "  --user [DOMAIN\\]NAME    Log in to every host as NAME instead of the stored accounts.\n"
        "                          The password comes from --password-file, else from the\n"
        "                          variable FENDRAKE_PASSWORD, else from a prompt on the\n"
        "                          terminal; never from an argument (the process list shows\n"
        "                          those to every user).\n"
        "  --password-file FILE    The first line of FILE is the password of --user.\n"
        "  --threads N             Shares searched at once (1 to 100; default: the settings).\n"
        "  --stop-after N          End the search once N files are found.\n"
        "  --wins A.B.C.D          Ask this WINS server for computer names that neither the\n"
        "                          system's resolver nor DNS knows, before the NetBIOS\n"
        "                          broadcast (default: the WinsServer setting, else none).\n"
        "      fendrake-cli search --computers fs1 --user 'OFFICE\\alice' --password-file ~/.fk-pw --name '*.key'\n"
        "\n"
        "Options:\n"
        "  --json            Print each match as one JSON object per line, and at the end one\n"
        "                    object {\"coverage\": ...} with what was and was not searched.\n"
        "  --coverage FILE   Write what was and was not searched, and why, to FILE as JSON\n"
        "                    lines (one per thing not searched, then the totals).\n"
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
        "A value may follow its flag after \"=\" too (--name=*.txt). Ctrl+C or SIGTERM stops a\n"
        "search cleanly: what was found is kept, printed and written to the report.\n"
        "\n"
        "The last line on standard error sums up what was searched and what was not (hosts\n"
        "offline, logins failed, folders not listed, files unreadable, archives damaged, ...).\n"
        "\n"
        "Exit status: 0 done, 1 bad input (the message says why), 2 stopped by a signal,\n"
        "3 done, but something could not be searched (see the last line; not for shares left\n"
        "out by the hidden and administrative share settings).\n"
        "See fendrake-cli(1) for more.\n");
}

// FENDRAKE_VERSION has to be a string literal defined at build time, since QStringLiteral takes
// only a literal.
QString CliVersionText() { return QStringLiteral("fendrake-cli %1\n").arg(QStringLiteral(FENDRAKE_VERSION)); }

}  // namespace fendrake
