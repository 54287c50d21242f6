// SPDX-License-Identifier: MIT
// fendrake-cli: runs a search stated by flags or a saved one, or the scheduled search, without
// the desktop program.
#include <QCoreApplication>

#include "cli/CliArguments.h"
#include "cli/ConsoleOutput.h"
#include "cli/ScheduleCommand.h"
#include "cli/SearchCommand.h"
#include "cli/SignalWatcher.h"

using namespace fendrake;

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread of the run inherits the blocked signals.
    SignalWatcher watcher;
    QCoreApplication app(argc, argv);

    QStringList rest = QCoreApplication::arguments();
    rest.removeFirst();
    QString error;
    const std::optional<CliArguments> args = CliArguments::Parse(rest, &error);
    if (!args) {
        PrintError(error);
        return kExitBadInput;
    }
    switch (args->command) {
    case CliCommand::Help:
        WriteAll(1, CliUsage().toUtf8());
        return kExitDone;
    case CliCommand::Version:
        WriteAll(1, CliVersionText().toUtf8());
        return kExitDone;
    case CliCommand::Search:
        return RunSearchCommand(*args, watcher);
    case CliCommand::Schedule:
        return RunScheduleCommand(*args, watcher);
    case CliCommand::Show:
        return RunShowCommand(*args);
    case CliCommand::Types:
        return RunTypesCommand();
    }
    return kExitBadInput;
}
