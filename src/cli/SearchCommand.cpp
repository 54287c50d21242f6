// SPDX-License-Identifier: MIT
#include "cli/SearchCommand.h"

#include <poll.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSaveFile>

#include "cli/CliAfterSearch.h"
#include "cli/CliSink.h"
#include "cli/ConsoleOutput.h"
#include "cli/CoverageText.h"
#include "cli/OptionsText.h"
#include "cli/PasswordInput.h"
#include "cli/ResultLineFormat.h"
#include "cli/RunConsole.h"
#include "cli/SignalWatcher.h"
#include "filetypes/FileTypeCatalogue.h"
#include "options/SearchOptions.h"
#include "options/SearchOptionsFile.h"
#include "shell/LogEntry.h"

namespace fendrake {

namespace {

// Provides the search-related commands of fendrake-cli: loading settings and search options files,
// building the search record from a file plus flags, the show and types listings, and the
// interactive search run. RunSearchCommand loads the settings, builds and optionally saves the
// options, and reads a password for --user. It then starts the engine and polls the sink and
// signal descriptors every kTickMs, pumping messages into a RunConsole until the engine is idle
// after a stop. Afterwards it derives the exit code from the report outcome, the stop and the
// coverage ledger, and writes the coverage output and summary line.
constexpr int kTickMs = 200;

int FinalExitCode(const AfterSearchOutcome& outcome, qint32 logLevel, bool stopped) {
    // A report was wanted but not written: this error outranks everything else, though a stopped
    // run still returns 2 rather than 1.
    if (outcome.reportWanted() && !outcome.reportWritten()) {
        PrintError(outcome.reportPath().isEmpty()
                       ? QStringLiteral("the report was not saved: the search options name no folder for it")
                       : QStringLiteral("the report could not be saved in %1").arg(outcome.reportPath()));
        return stopped ? kExitStopped : kExitBadInput;
    }
    // The "saved in" log line has level 2; below that filter the path would go unseen.
    if (outcome.reportWritten() && logLevel > kLogLevelNotice)
        WriteAll(2, QStringLiteral("Search results saved in %1\n").arg(outcome.reportPath()).toUtf8());
    return stopped ? kExitStopped : kExitDone;
}

bool WriteCoverageFile(const QString& path, const CoverageLedger& coverage) {
    QSaveFile file(path);
    // QSaveFile replaces path only on commit, so a failed write leaves an earlier file in place;
    // the steps short-circuit, so errorString describes the first that failed.
    if (file.open(QIODevice::WriteOnly) && file.write(CoverageJsonLines(coverage)) >= 0 && file.commit()) return true;
    PrintError(QStringLiteral("--coverage: cannot write %1: %2").arg(path, file.errorString()));
    return false;
}

}  // namespace

void PrintError(const QString& message) { WriteAll(2, QStringLiteral("fendrake-cli: %1\n").arg(message).toUtf8()); }

std::optional<LoadedSettings> LoadCliSettings(const CliArguments& args, QString* error) {
    LoadedSettings loaded;
    if (args.settingsFile.isEmpty()) {
        // Without --settings the user's own store is opened; nothing here checks that it exists.
        loaded.store = IniSettingsStore::openUserStore();
    } else {
        const QFileInfo info(args.settingsFile);
        if (!info.isFile()) {
            *error = QStringLiteral("settings file %1 does not exist").arg(args.settingsFile);
            return std::nullopt;
        }
        loaded.store = std::make_unique<IniSettingsStore>(info.absoluteFilePath());
    }
    loaded.settings = std::make_unique<ProgramSettings>(*loaded.store);
    loaded.settings->loadAll();
    return loaded;
}

namespace {

bool ReadOptionsFile(const QString& path, SearchOptions& options, QString* error) {
    IoStatus status;
    if (SearchOptionsFile::Load(options, path, &status)) return true;
    *error = status.code() == ENOENT ? QStringLiteral("search options file %1 does not exist").arg(path)
                                     : QStringLiteral("cannot read search options file %1: %2").arg(path, status.message());
    return false;
}

bool ResolveFileType(SearchOptions& options, QString* error) {
    FileTypeCatalogue& catalogue = FileTypeCatalogue::global();
    if (catalogue.groups().isEmpty()) catalogue.build();
    const FileTypeGroup* group = catalogue.findByName(options.FileType);
    // A name given without parentheses is tried again wrapped in them, so "Pictures" finds
    // "(Pictures)".
    if (!group) group = catalogue.findByName(QLatin1Char('(') + options.FileType + QLatin1Char(')'));
    if (!group) {
        *error = QStringLiteral("--type: no file type group \"%1\" (fendrake-cli types lists them)").arg(options.FileType);
        return false;
    }
    // The catalogue's own spelling replaces what was typed, so the record, and a --save file, hold
    // the exact group name.
    options.FileType = group->Name;
    return true;
}

}  // namespace

bool BuildCliSearchOptions(const CliArguments& args, SearchOptions& options, QString* error) {
    // The file loads first, the flags then override it, --type is resolved against the merged
    // value, and the emptiness check sees the final record.
    if (!args.optionsFile.isEmpty() && !ReadOptionsFile(args.optionsFile, options, error)) return false;
    if (!ApplySearchFlags(args.search, options, error)) return false;
    if (args.search.fileType && !ResolveFileType(options, error)) return false;
    if (options.ComputersList.isEmpty() && options.IpRanges.isEmpty()) {
        *error = QStringLiteral("%1 names no computers and no IP ranges to search; add --computers or --range")
                     .arg(args.optionsFile);
        return false;
    }
    return true;
}

int RunShowCommand(const CliArguments& args) {
    SearchOptions options;
    QString error;
    if (!ReadOptionsFile(args.optionsFile, options, &error)) {
        PrintError(error);
        return kExitBadInput;
    }
    // A failed write to standard output, such as a closed pipe, makes the exit code 1.
    return WriteAll(1, DescribeSearchOptions(options).toUtf8()) ? kExitDone : kExitBadInput;
}

int RunTypesCommand() {
    FileTypeCatalogue& catalogue = FileTypeCatalogue::global();
    // Built on every call here, while the other callers build it only when it is empty.
    catalogue.build();
    QString text;
    for (const FileTypeGroup& group : catalogue.groups())
        text += WithoutControlCharacters(group.Name) + QLatin1Char('\t') + group.Extensions.join(QLatin1Char(' ')) +
                QLatin1Char('\n');
    return WriteAll(1, text.toUtf8()) ? kExitDone : kExitBadInput;
}

bool LoadCliOptions(const QString& path, SearchOptions& options, QString* error) {
    if (!ReadOptionsFile(path, options, error)) return false;
    if (options.ComputersList.isEmpty() && options.IpRanges.isEmpty()) {
        *error = QStringLiteral("%1 names no computers and no IP ranges to search "
                                "(is it a search options file?)")
                     .arg(path);
        return false;
    }
    if (options.FileName.isEmpty()) options.FileName = QStringLiteral("*");
    return true;
}

int RunSearchCommand(const CliArguments& args, SignalWatcher& watcher) {
    QString error;
    std::optional<LoadedSettings> loaded = LoadCliSettings(args, &error);
    if (!loaded) {
        PrintError(error);
        return kExitBadInput;
    }
    SearchOptions options;
    if (!BuildCliSearchOptions(args, options, &error)) {
        PrintError(error);
        return kExitBadInput;
    }
    if (!args.search.saveFile.isEmpty()) {
        // The record is saved with every flag and the type name resolved, before any run; a failed
        // save ends the command with 1 and no search.
        if (const IoStatus saved = SearchOptionsFile::Save(options, args.search.saveFile); !saved.ok()) {
            PrintError(QStringLiteral("--save: %1").arg(saved.message()));
            return kExitBadInput;
        }
    }
    if (options.Type && FileTypeCatalogue::global().groups().isEmpty()) FileTypeCatalogue::global().build();
    // Run-only flags are applied to the loaded performance settings before the engine is created
    // with them.
    ApplyRunFlags(args.search, loaded->settings->performance);

    std::optional<AccountSettings> login;
    if (args.search.user) {
        QString warning;
        const std::optional<QString> password =
            ReadCliPassword(*args.search.user, args.search.passwordFile, watcher.fd(), &error, &warning);
        if (!warning.isEmpty()) PrintError(QStringLiteral("warning: ") + warning);
        if (!password) {
            PrintError(error);
            // A signal that cut the prompt short is still pending, so take() returns it and the
            // code is 2; otherwise no source gave a password and it is 1.
            return watcher.take() != 0 ? kExitStopped : kExitBadInput;
        }
        // Every host of this run with this account; the stored accounts stay as they are.
        login.emplace();
        login->UseDefault = true;
        login->DefAccount = *args.search.user;
        login->DefPassword = *password;
    }

    CliSink sink;
    SearchEngine engine(&sink, false, loaded->settings.get());
    engine.setAccountsOverride(std::move(login));
    // Shared with the after-search work, and read by FinalExitCode after the loop.
    const auto outcome = std::make_shared<AfterSearchOutcome>();
    engine.setAfterSearchWork(MakeCliAfterSearchWork(&sink, outcome));

    RunConsole::Options consoleOptions;
    consoleOptions.format = args.format;
    consoleOptions.logLevel = args.logLevel.value_or(loaded->settings->performance.LogLevel);
    // The progress line is drawn only when it is asked for and fd 2 is a terminal.
    consoleOptions.progress = args.progress && ::isatty(2);
    RunConsole console(engine, sink, consoleOptions);

    engine.Start(&options);
    bool stopped = false;
    for (;;) {
        pollfd fds[2] = {{sink.wakeFd(), POLLIN, 0}, {watcher.fd(), POLLIN, 0}};
        ::poll(fds, watcher.fd() >= 0 ? 2 : 1, kTickMs);
        // Stays zero when the watcher has no descriptor, because poll then looks only at the sink.
        if (fds[1].revents & POLLIN) {
            // The first signal stops the search and names it; sigabbrev_np(SIGINT) gives "INT", so
            // the note says SIGINT.
            if (const int signo = watcher.take(); signo != 0 && !stopped) {
                stopped = true;
                console.note(QStringLiteral("Stopping the search (SIG%1); the report and the after-search action "
                                            "still run...")
                                 .arg(QString::fromLatin1(sigabbrev_np(signo))));
                engine.Stop(true);
            } else if (signo != 0) {
                // Cutting the after-search work short could leave a file half moved; it ends
                // by itself, bounded by the network's time-outs.
                console.note(QStringLiteral("Still finishing the report and the after-search action..."));
            }
        }
        console.pump();
        if (console.outputClosed() && !stopped) {
            // Nobody reads the matches any more (a pipe into head, say): end the run as a
            // stop, which keeps the report and the after-search action.
            stopped = true;
            engine.Stop(true);
        }
        // The search thread is gone a moment before its Stop Search command is carried out,
        // and only that command starts the after-search work: idle counts only after it.
        if ((stopped || console.stopCommandSeen()) && !engine.IsSearching()) break;
        // Drawn after the exit check, so the pass that breaks draws no frame just before finish()
        // removes the line.
        console.refreshProgress();
    }
    // Prints what was posted between the last poll and the break, such as the final log lines.
    console.pump();
    console.finish();

    // Decided before coverage is handled, so a report failure or a stop outranks a coverage file
    // error and a partial search.
    const int code = FinalExitCode(*outcome, consoleOptions.logLevel, stopped);
    const CoverageLedger& coverage = engine.coverage();
    // In JSON-lines mode one coverage object follows the matches, unless standard output was found
    // closed.
    if (args.format == ResultFormat::JsonLines && !console.outputClosed()) WriteAll(1, CoverageJsonObject(coverage) + '\n');
    const bool coverageWritten = args.coverageFile.isEmpty() || WriteCoverageFile(args.coverageFile, coverage);
    WriteAll(2, CoverageSummaryLine(coverage.totals()).toUtf8() + '\n');  // the last line
    // Precedence: a report failure or stop (1 or 2), then a failed --coverage file (1), then a
    // partial search (3), else 0. A run that ends normally but missed one host and has no
    // --coverage returns 3.
    if (code != kExitDone) return code;
    if (!coverageWritten) return kExitBadInput;
    return coverage.partial() ? kExitPartial : kExitDone;
}

}  // namespace fendrake
