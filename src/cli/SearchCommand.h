// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

#include "cli/CliArguments.h"
#include "engine/run/SearchEngine.h"
#include "settings/IniSettingsStore.h"
#include "settings/ProgramSettings.h"

namespace fendrake {

class SignalWatcher;
class SearchOptions;

// Exit codes of fendrake-cli.
inline constexpr int kExitDone = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitStopped = 2;
// The search ran to its end but could not search something (a host, share, folder, file or
// archive): a cron job can tell a partial search from a complete one.
inline constexpr int kExitPartial = 3;

// The settings a command runs with: the user's store or the file of --settings, loaded.
struct LoadedSettings {
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ProgramSettings> settings;
};
// Opens and loads the settings. --settings must name an existing file (a mistyped path
// would otherwise quietly give an empty store); *error says why it failed.
std::optional<LoadedSettings> LoadCliSettings(const CliArguments& args, QString* error);

// Reads a search options file for a command-line run. False with *error set when the file
// cannot be read or names nothing to search. An empty FileName becomes "*", as the search
// pane does before it starts a search.
bool LoadCliOptions(const QString& path, SearchOptions& options, QString* error);

// The record of "fendrake-cli search [FILE.so] FLAGS": the file when one is given (else the
// reset record), the flags on top, then checked for something to search. An empty FileName
// becomes "*". --type names a group of the built catalogue; its name is taken as the catalogue
// spells it (the parentheses of "(Pictures)" may be left out). False with *error otherwise.
bool BuildCliSearchOptions(const CliArguments& args, SearchOptions& options, QString* error);

// fendrake-cli show FILE.so and fendrake-cli types: exit code 0, or 1 when the file cannot be read.
int RunShowCommand(const CliArguments& args);
int RunTypesCommand();

// fendrake-cli search [FILE.so] FLAGS: one interactive run, printed as it goes, stopped by a signal,
// followed by the report and the after-search action and the coverage summary line. Returns the
// exit code: 0, 1 when the input was bad or the report the file asks for (or the --coverage
// file) could not be written, 2 when a signal (or a closed standard output) stopped the run, 3
// when the run ended but could not search everything.
int RunSearchCommand(const CliArguments& args, SignalWatcher& watcher);

// Writes "fendrake-cli: " + message + "\n" on standard error.
void PrintError(const QString& message);

}  // namespace fendrake
