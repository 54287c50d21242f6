// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "options/SearchOptions.h"
#include "settings/ProgramSettings.h"

namespace fendrake {

// The search stated by flags on the command line of "fendrake-cli search", parsed but not yet
// applied. A member is set only when its flag was given, so that applying the values on top of
// a search options file changes exactly what the command line names (the flag wins).
struct SearchFlagValues {
    std::optional<QStringList> computers;  // --computers, without leading backslashes
    std::optional<QStringList> ranges;     // --range, in the stored form "%lu-%lu"
    std::optional<QStringList> names;      // --name, one mask per item
    std::optional<QString> text;           // --text
    bool caseSensitive = false;
    bool noSubfolders = false;
    bool inZip = false;
    bool onlyArchives = false;
    std::optional<qint32> dateType;  // --created 0, --changed 1, --opened 2
    std::optional<qint32> datePeriod;
    qint32 lastDays = 0;
    qint32 lastMonths = 0;
    qint64 dateFrom = 0;
    qint64 dateTo = 0;
    std::optional<SizeCriterion> size;
    std::optional<AttributeFlags> attributes;
    std::optional<QString> fileType;
    std::optional<qint32> reportFormat;  // 0 text, 1 CSV, 2 HTML
    QString reportDir;
    std::optional<qint32> action;  // 1 copy, 2 move, 3 delete
    QString filesDir;
    bool yes = false;
    std::optional<int> threads;
    std::optional<QString> wins;  // dotted IPv4 address of the WINS server
    std::optional<qint32> stopAfter;
    std::optional<QString> user;  // [DOMAIN\]NAME
    QString passwordFile;
    QString saveFile;

    // True when any flag that only "search" takes was given.
    bool any() const;
};

// An option that takes a value: "--name VALUE" or "--name=VALUE". Returns false when args[i]
// is not this option; *missing is set when the value is absent. Moves i past the value.
bool TakeOptionValue(const QString& name, const QStringList& args, qsizetype& i, QString* value, bool* missing);

enum class FlagParse { NotMine, Taken, Refused };

// Takes the search flag at args[i] (and its values) into values. Refused sets *error to one
// line naming the flag and the forms it accepts.
FlagParse ParseSearchFlag(const QStringList& args, qsizetype& i, SearchFlagValues& values, QString* error);

// The checks that need every flag: one size bound, one after-search action, --delete-found
// only with --yes, a date type only with a period, computers or ranges but not both.
bool CheckSearchFlags(const SearchFlagValues& values, QString* error);

// Puts the flags into the record. Turning a criterion on that the record had off starts from
// that criterion's reset values, so values a file kept for a switched-off criterion do not
// come back unasked. False with *error when the result cannot run (a report without a folder,
// a copy or move without a destination).
bool ApplySearchFlags(const SearchFlagValues& values, SearchOptions& options, QString* error);

// --threads, --stop-after and --wins, for this run only (the settings file is not written).
void ApplyRunFlags(const SearchFlagValues& values, PerformanceSettings& performance);

// The command-line flags that state the criteria, targets and after-search choices in force in
// options (what "show" prints and what --save would write back).
QStringList SearchOptionsAsFlags(const SearchOptions& options);

}  // namespace fendrake
