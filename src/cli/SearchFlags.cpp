// SPDX-License-Identifier: MIT
#include "cli/SearchFlags.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <functional>

#include "engine/run/IpRange.h"

namespace fendrake {

namespace {

constexpr qint32 kMaxLastDays = 366;
constexpr qint32 kMaxLastMonths = 120;
constexpr int kMinThreads = 1;
constexpr int kMaxThreads = 100;

// Wraps a user's value in double quotes so that leading or trailing spaces, or an empty value,
// stay visible in an error line.
QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Without the decoration a user may copy from a log line ("\\PC12").
QString WithoutLeadingBackslashes(QString name) {
    while (name.startsWith(QLatin1Char('\\'))) name.remove(0, 1);
    return name;
}

// Accepts decimal text with surrounding blanks, within [min, max] inclusive. *out is written only
// on success, so on failure the caller keeps whatever it preset (0 in the flag handlers).
bool ParseCount(const QString& text, qint64 min, qint64 max, qint64* out) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < min || value > max) return false;
    *out = value;
    return true;
}

// The options file keeps 32 bits of a date, so the dates a search accepts are the days whose
// start fits in them.
std::optional<qint64> ParseDay(const QString& text) {
    // Only the ISO form YYYY-MM-DD is read. The bounds keep the start of the day, counted in UTC
    // seconds, within the 32 bits named above.
    const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid() || date < QDate(1970, 1, 1) || date > QDate(2038, 1, 19)) return std::nullopt;
    // Example: 2024-01-01 gives 1704067200. Both ends of --between are day starts, so a period
    // from D to D covers whatever the search does with that single second.
    return date.startOfDay(Qt::UTC).toSecsSinceEpoch();
}

std::optional<SizeCriterion> ParseSize(const QString& text, qint32 sizeType) {
    // One to ten digits with an optional B, KB or MB in any case, blanks allowed around them. Ten
    // digits can exceed 32 bits, which the next check refuses.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,10})\\s*(B|KB|MB)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const quint64 figure = m.captured(1).toULongLong();
    // Example: "4294967295" passes and "4294967296" is refused. The unit does not enter this
    // bound, so "4294967295MB" is accepted as that figure with measure 2.
    if (figure > 0xFFFFFFFFull) return std::nullopt;  // the options file keeps 32 bits
    const QString unit = m.captured(2).toUpper();
    SizeCriterion size;
    size.SizeType = sizeType;
    size.Size = figure;
    // No unit means bytes (0). Example: "10mb" gives Size 10 with SizeMeasure 2, and "500 KB"
    // gives Size 500 with measure 1.
    size.SizeMeasure = unit == QLatin1String("KB") ? 1 : unit == QLatin1String("MB") ? 2 : 0;
    return size;
}

std::optional<AttributeFlags> ParseAttributes(const QString& text) {
    // An empty value is refused, and so is any letter outside AHRSCDT. Repeated letters are
    // harmless because each only sets its flag again.
    if (text.isEmpty()) return std::nullopt;
    AttributeFlags flags;
    for (const QChar c : text) {
        switch (c.toUpper().unicode()) {
        case 'A': flags.Archive = true; break;
        case 'H': flags.Hidden = true; break;
        case 'R': flags.ReadOnly = true; break;
        case 'S': flags.System = true; break;
        case 'C': flags.Compressed = true; break;
        case 'D': flags.Directory = true; break;
        case 'T': flags.Temporary = true; break;
        default: return std::nullopt;
        }
    }
    return flags;
}

// The inverse of ParseAttributes, always in the fixed order AHRSCDT. For "SH" it gives "HS", so a
// round trip through text keeps the set but not the order.
QString AttributeLettersOf(const AttributeFlags& f) {
    QString letters;
    if (f.Archive) letters += QLatin1Char('A');
    if (f.Hidden) letters += QLatin1Char('H');
    if (f.ReadOnly) letters += QLatin1Char('R');
    if (f.System) letters += QLatin1Char('S');
    if (f.Compressed) letters += QLatin1Char('C');
    if (f.Directory) letters += QLatin1Char('D');
    if (f.Temporary) letters += QLatin1Char('T');
    return letters;
}

const char* const kRangeForms = "use A.B.C.D-E.F.G.H or A.B.C.D/NN";

// One --range value into ranges (stored form), under the range rules of the search pane:
// start not above end, and all ranges together within kMaxSearchAddresses.
bool AddRangeFlag(const QString& text, QStringList& ranges, QString* error) {
    std::optional<quint32> start, end;
    // A slash selects the network form A.B.C.D/NN. Otherwise the text must be the dash form
    // A.B.C.D-E.F.G.H.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const auto address = ParseInetAddr(text.left(slash).trimmed());
        qint64 prefix = 0;
        if (!address || !ParseCount(text.mid(slash + 1), 0, 32, &prefix)) {
            *error = QStringLiteral("--range: %1 is not a network; %2 (NN from 16 to 32)").arg(Quoted(text), QLatin1String(kRangeForms));
            return false;
        }
        // The address count of the prefix, computed in 64 bits because /0 gives 1 << 32. Example:
        // /24 gives 256.
        const quint64 count = quint64(1) << (32 - prefix);
        if (count > kMaxSearchAddresses) {
            *error = QStringLiteral("--range: %1 covers %2 addresses; a search covers at most %3 (a /16)")
                         .arg(text).arg(count).arg(kMaxSearchAddresses);
            return false;
        }
        // Host bits given with the prefix name the network they belong to, as in routing tables.
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        start = *address & mask;
        end = *start | ~mask;
    } else {
        const qsizetype dash = text.indexOf(QLatin1Char('-'));
        if (dash > 0) {
            start = ParseInetAddr(text.left(dash).trimmed());
            end = ParseInetAddr(text.mid(dash + 1).trimmed());
        }
        if (!start || !end) {
            *error = QStringLiteral("--range: %1 is not a range; %2").arg(Quoted(text), QLatin1String(kRangeForms));
            return false;
        }
        if (*start > *end) {
            *error = QStringLiteral("--range: %1 is reversed; the first address must not be above the last").arg(text);
            return false;
        }
    }
    QStringList lines;
    // CheckNewRange is given the list in display form, so each stored entry is converted before
    // the new range is judged against all of them together.
    for (const QString& stored : ranges) lines << RangeToDisplay(stored);
    const NewRangeCheck check = CheckNewRange(start, end, lines);
    if (check.result == NewRangeCheck::Refused) {
        *error = QStringLiteral("--range: the ranges cover more than %1 addresses (a /16), the most one search covers")
                     .arg(kMaxSearchAddresses);
        return false;
    }
    // Any result other than Refused or Add accepts the flag but leaves the list unchanged. Added
    // ranges are stored as the two addresses as unsigned numbers joined by a dash.
    if (check.result == NewRangeCheck::Add) ranges << QStringLiteral("%1-%2").arg(*start).arg(*end);
    return true;
}

// Reads "--between FROM TO" (two arguments) or "--between=FROM,TO".
bool TakeBetween(const QStringList& args, qsizetype& i, SearchFlagValues& v, QString* error) {
    QString from, to;
    const QString& arg = args[i];
    if (arg.startsWith(QLatin1String("--between="))) {
        // Ten is the length of "--between=". The value must split on commas into exactly two
        // parts; otherwise from and to stay empty and ParseDay refuses them.
        const QStringList parts = arg.mid(10).split(QLatin1Char(','));
        if (parts.size() == 2) {
            from = parts[0];
            to = parts[1];
        }
    } else if (i + 2 < args.size()) {
        from = args[++i];
        to = args[++i];
    }
    const auto f = ParseDay(from), t = ParseDay(to);
    if (!f || !t) {
        *error = QStringLiteral("--between needs two dates YYYY-MM-DD from 1970-01-01 to 2038-01-19, "
                                "as in --between 2024-01-01 2024-03-31");
        return false;
    }
    if (*f > *t) {
        *error = QStringLiteral("--between: %1 is after %2; give the earlier date first").arg(from, to);
        return false;
    }
    // Period 2 is the fixed-dates period, beside 0 for --last-days and 1 for --last-months. The
    // conflict between the three is checked by the caller before this runs.
    v.datePeriod = 2;
    v.dateFrom = *f;
    v.dateTo = *t;
    return true;
}

// A flag that takes no value: set records it in the values. Exclusion rules, such as
// --delete-found against the other actions, are checked in ParseSearchFlag before set runs.
struct SwitchFlag {
    const char* name;
    std::function<void(SearchFlagValues&)> set;
};

struct ValueFlag {
    const char* name;
    // Returns an empty text when the value was taken, else the line for the user.
    std::function<QString(const QString& value, SearchFlagValues&)> take;
};

// Built once on first use. Each handler only sets a field, so giving a switch twice has the same
// effect as giving it once.
const std::vector<SwitchFlag>& SwitchFlags() {
    static const std::vector<SwitchFlag> flags = {
        {"--case-sensitive", [](SearchFlagValues& v) { v.caseSensitive = true; }},
        {"--no-subfolders", [](SearchFlagValues& v) { v.noSubfolders = true; }},
        {"--in-zip", [](SearchFlagValues& v) { v.inZip = true; }},
        {"--only-archives", [](SearchFlagValues& v) { v.onlyArchives = true; }},
        {"--delete-found", [](SearchFlagValues& v) { v.action = 3; }},
        {"--yes", [](SearchFlagValues& v) { v.yes = true; }},
    };
    return flags;
}

// Returns an empty text on success. On failure *out is left as the caller preset it.
QString TakeCount(const char* flag, const QString& value, qint64 min, qint64 max, qint64* out) {
    if (ParseCount(value, min, max, out)) return {};
    return QStringLiteral("%1 needs a whole number from %2 to %3").arg(QLatin1String(flag)).arg(min).arg(max);
}

QString TakeFolder(const char* flag, const QString& value, QString* out) {
    // Only an empty value is refused here. The folder is not checked for existence.
    if (value.isEmpty()) return QStringLiteral("%1 needs a folder, as in %1 /srv/found").arg(QLatin1String(flag));
    *out = value;
    return {};
}

const std::vector<ValueFlag>& ValueFlags() {
    static const std::vector<ValueFlag> flags = {
        {"--computers",
         [](const QString& value, SearchFlagValues& v) -> QString {
             // Repeated --computers flags accumulate: each adds its comma-separated names to those
             // already taken.
             QStringList names = v.computers.value_or(QStringList());
             for (const QString& item : value.split(QLatin1Char(','))) {
                 const QString name = WithoutLeadingBackslashes(item.trimmed());
                 // Entries are trimmed and stripped, so "PC12, ,x" is refused because of the blank
                 // middle entry.
                 if (name.isEmpty())
                     return QStringLiteral("--computers needs computer names separated by commas, as in "
                                           "--computers PC12,fileserver");
                 names << name;
             }
             v.computers = names;
             return {};
         }},
        {"--range",
         [](const QString& value, SearchFlagValues& v) -> QString {
             // The working copy is written back only when AddRangeFlag succeeds, so a refused
             // range leaves earlier ranges intact.
             QStringList ranges = v.ranges.value_or(QStringList());
             QString error;
             if (!AddRangeFlag(value, ranges, &error)) return error;
             v.ranges = ranges;
             return {};
         }},
        {"--name",
         [](const QString& value, SearchFlagValues& v) -> QString {
             QStringList names = v.names.value_or(QStringList());
             // Masks are split on "/" and kept untrimmed. Only all-blank masks are refused, and
             // later --name flags append to earlier ones.
             for (const QString& mask : value.split(QLatin1Char('/'))) {
                 if (mask.trimmed().isEmpty())
                     return QStringLiteral("--name needs file name masks, as in --name '*.doc' or --name '*.doc/*.xls'");
                 names << mask;
             }
             v.names = names;
             return {};
         }},
        {"--text",
         [](const QString& value, SearchFlagValues& v) -> QString {
             if (value.isEmpty()) return QStringLiteral("--text needs the text to look for, as in --text invoice");
             v.text = value;
             return {};
         }},
        {"--last-days",
         [](const QString& value, SearchFlagValues& v) -> QString {
             qint64 n = 0;
             // The count is stored even when TakeCount fails, but a non-empty error makes the
             // caller refuse the flag, so the run does not go ahead.
             QString error = TakeCount("--last-days", value, 0, kMaxLastDays, &n);
             v.datePeriod = 0;
             v.lastDays = qint32(n);
             return error;
         }},
        {"--last-months",
         [](const QString& value, SearchFlagValues& v) -> QString {
             qint64 n = 0;
             QString error = TakeCount("--last-months", value, 0, kMaxLastMonths, &n);
             v.datePeriod = 1;
             v.lastMonths = qint32(n);
             return error;
         }},
        {"--min-size",
         [](const QString& value, SearchFlagValues& v) -> QString {
             // One SizeCriterion holds a single bound, so a --min-size after --max-size is
             // refused. Repeating --min-size replaces the earlier value.
             if (v.size && v.size->SizeType != 0)
                 return QStringLiteral("--min-size and --max-size: a search has one size bound; give one of them");
             v.size = ParseSize(value, 0);
             return v.size ? QString()
                           : QStringLiteral("--min-size needs a size: a whole number with B, KB or MB, as in --min-size 10MB");
         }},
        {"--max-size",
         [](const QString& value, SearchFlagValues& v) -> QString {
             if (v.size && v.size->SizeType != 1)
                 return QStringLiteral("--min-size and --max-size: a search has one size bound; give one of them");
             v.size = ParseSize(value, 1);
             return v.size ? QString()
                           : QStringLiteral("--max-size needs a size: a whole number with B, KB or MB, as in --max-size 500KB");
         }},
        {"--attr",
         [](const QString& value, SearchFlagValues& v) -> QString {
             // A refused value leaves attributes empty, and the non-empty message stops the parse.
             v.attributes = ParseAttributes(value);
             return v.attributes ? QString()
                                 : QStringLiteral("--attr needs attribute letters from AHRSCDT (archive, hidden, "
                                                  "read-only, system, compressed, directory, temporary), as in --attr HS");
         }},
        {"--type",
         [](const QString& value, SearchFlagValues& v) -> QString {
             if (value.trimmed().isEmpty())
                 return QStringLiteral("--type needs a file type group, as in --type Pictures (fendrake-cli types lists them)");
             v.fileType = value.trimmed();
             return {};
         }},
        {"--report",
         [](const QString& value, SearchFlagValues& v) -> QString {
             const qsizetype colon = value.indexOf(QLatin1Char(':'));
             // Example: "html:/srv/reports" gives format "html" at index 2 and folder
             // "/srv/reports". "csv" alone gives index 1 with no folder, and ApplySearchFlags then
             // needs a folder kept in the options file.
             const QString format = (colon < 0 ? value : value.left(colon)).toLower();
             const QStringList formats = {QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("html")};
             // A colon with nothing after it ("html:") is refused. A missing folder is accepted
             // here and judged later.
             if (!formats.contains(format) || (colon >= 0 && colon + 1 == value.size()))
                 return QStringLiteral("--report needs txt, csv or html and a folder, as in --report html:/srv/reports");
             v.reportFormat = qint32(formats.indexOf(format));
             v.reportDir = colon < 0 ? QString() : value.mid(colon + 1);
             return {};
         }},
        {"--copy-to",
         [](const QString& value, SearchFlagValues& v) -> QString {
             // Copy (1), move (2) and delete (3) share one action field, so any earlier different
             // action refuses this flag. Repeating the same flag is allowed and replaces the
             // folder.
             if (v.action && *v.action != 1) return QStringLiteral("--copy-to: give one of --copy-to, --move-to and --delete-found");
             v.action = 1;
             return TakeFolder("--copy-to", value, &v.filesDir);
         }},
        {"--move-to",
         [](const QString& value, SearchFlagValues& v) -> QString {
             if (v.action && *v.action != 2) return QStringLiteral("--move-to: give one of --copy-to, --move-to and --delete-found");
             v.action = 2;
             return TakeFolder("--move-to", value, &v.filesDir);
         }},
        {"--threads",
         [](const QString& value, SearchFlagValues& v) -> QString {
             qint64 n = 0;
             QString error = TakeCount("--threads", value, kMinThreads, kMaxThreads, &n);
             v.threads = int(n);
             return error;
         }},
        {"--wins",
         [](const QString& value, SearchFlagValues& v) -> QString {
             // normalWinsServer gives the form stored; an empty result is taken to mean the value
             // is not a usable address.
             v.wins = ProgramSettings::normalWinsServer(value);
             if (v.wins->isEmpty())
                 return QStringLiteral("--wins needs the IPv4 address of the WINS server (A.B.C.D)");
             return {};
         }},
        {"--stop-after",
         [](const QString& value, SearchFlagValues& v) -> QString {
             qint64 n = 0;
             // The upper bound is the largest qint32, so the value always fits stopAfter.
             QString error = TakeCount("--stop-after", value, 1, 2147483647, &n);
             v.stopAfter = qint32(n);
             return error;
         }},
        {"--user",
         [](const QString& value, SearchFlagValues& v) -> QString {
             const qsizetype slash = value.indexOf(QLatin1Char('\\'));
             // Refuses an empty or blank account and a domain with no name after its backslash, as
             // in "OFFICE\\".
             if (value.trimmed().isEmpty() || slash == value.size() - 1)
                 return QStringLiteral("--user needs an account, as in --user alice or --user 'OFFICE\\alice'");
             v.user = value;
             return {};
         }},
        {"--password-file",
         [](const QString& value, SearchFlagValues& v) -> QString {
             if (value.isEmpty()) return QStringLiteral("--password-file needs the path of a file holding the password");
             v.passwordFile = value;
             return {};
         }},
        {"--save",
         [](const QString& value, SearchFlagValues& v) -> QString {
             if (value.isEmpty()) return QStringLiteral("--save needs the path of a search options file, as in --save weekly.so");
             v.saveFile = value;
             return {};
         }},
    };
    return flags;
}

}  // namespace

bool SearchFlagValues::any() const {
    // A flag counts as given when its optional is set, its switch is on, or its path text is
    // non-empty. reportDir, filesDir and the date values are absent because they are only set
    // together with a flag listed here.
    return computers || ranges || names || text || caseSensitive || noSubfolders || inZip || onlyArchives || dateType ||
           datePeriod || size || attributes || fileType || reportFormat || action || yes || threads || wins || stopAfter ||
           user || !passwordFile.isEmpty() || !saveFile.isEmpty();
}

bool TakeOptionValue(const QString& name, const QStringList& args, qsizetype& i, QString* value, bool* missing) {
    const QString& arg = args[i];
    if (arg == name) {
        // The bare name as the last argument is still this option: the caller gets true with
        // *missing set, and i stays put.
        if (i + 1 >= args.size()) {
            *missing = true;
            return true;
        }
        *value = args[++i];
        return true;
    }
    // "--name=" yields an empty value, not a missing one, so the flag's own handler judges it.
    if (arg.startsWith(name + QLatin1Char('='))) {
        *value = arg.mid(name.size() + 1);
        return true;
    }
    return false;
}

FlagParse ParseSearchFlag(const QStringList& args, qsizetype& i, SearchFlagValues& values, QString* error) {
    const QString& arg = args[i];
    // The index in this list is the stored date type: --created 0, --changed 1, --opened 2.
    static const QStringList dateTypes = {QStringLiteral("--created"), QStringLiteral("--changed"),
                                          QStringLiteral("--opened")};
    if (const qsizetype type = dateTypes.indexOf(arg); type >= 0) {
        // Repeating the same date type is allowed; a different one is refused.
        if (values.dateType && *values.dateType != type) {
            *error = QStringLiteral("%1: give one of --created, --changed and --opened").arg(arg);
            return FlagParse::Refused;
        }
        values.dateType = qint32(type);
        return FlagParse::Taken;
    }
    for (const SwitchFlag& flag : SwitchFlags()) {
        if (arg == QLatin1String(flag.name)) {
            // The only switch with a conflict check: --delete-found sets action 3, which would
            // otherwise overwrite a --copy-to or --move-to given earlier.
            if (arg == QLatin1String("--delete-found") && values.action && *values.action != 3) {
                *error = QStringLiteral("--delete-found: give one of --copy-to, --move-to and --delete-found");
                return FlagParse::Refused;
            }
            flag.set(values);
            return FlagParse::Taken;
        }
    }
    // Checked before the value-flag table because --between takes two values, which
    // TakeOptionValue cannot read.
    if (arg == QLatin1String("--between") || arg.startsWith(QLatin1String("--between="))) {
        if (values.datePeriod && *values.datePeriod != 2) {
            *error = QStringLiteral("--between: give one of --last-days, --last-months and --between");
            return FlagParse::Refused;
        }
        return TakeBetween(args, i, values, error) ? FlagParse::Taken : FlagParse::Refused;
    }
    // Refused whether or not a value follows, so the password never reaches the values.
    if (arg == QLatin1String("--password") || arg.startsWith(QLatin1String("--password="))) {
        *error = QStringLiteral("--password is not accepted: a password in the arguments shows in the process list; "
                                "use --password-file FILE, the variable FENDRAKE_PASSWORD or the prompt");
        return FlagParse::Refused;
    }
    for (const ValueFlag& flag : ValueFlags()) {
        QString value;
        bool missing = false;
        // TakeOptionValue moves i past a separate value only when the name matches, so flags that
        // do not match leave i unchanged.
        if (!TakeOptionValue(QLatin1String(flag.name), args, i, &value, &missing)) continue;
        // The period conflict is checked here rather than in the two handlers. periodOf is
        // meaningful only when period is true.
        const bool period = !qstrcmp(flag.name, "--last-days") || !qstrcmp(flag.name, "--last-months");
        const qint32 periodOf = !qstrcmp(flag.name, "--last-days") ? 0 : 1;
        if (period && values.datePeriod && *values.datePeriod != periodOf) {
            *error = QStringLiteral("%1: give one of --last-days, --last-months and --between").arg(QLatin1String(flag.name));
            return FlagParse::Refused;
        }
        // A missing value is judged like an empty one, so the message shows the accepted form.
        QString why = flag.take(missing ? QString() : value, values);
        // A handler that accepts an empty value would otherwise let a missing value pass, so a
        // generic message is used instead.
        if (missing && why.isEmpty()) why = QStringLiteral("%1 needs a value (see --help)").arg(QLatin1String(flag.name));
        if (!why.isEmpty()) {
            *error = why;
            return FlagParse::Refused;
        }
        return FlagParse::Taken;
    }
    // The caller may try its own flags for args[i]. i is unchanged on this path.
    return FlagParse::NotMine;
}

bool CheckSearchFlags(const SearchFlagValues& v, QString* error) {
    // Both may come from the command line. ApplySearchFlags would let ranges win, so the pair is
    // refused here.
    if (v.computers && v.ranges) {
        *error = QStringLiteral("--computers and --range: a search covers either computers or IP ranges, not both");
        return false;
    }
    if (v.action && *v.action == 3 && !v.yes) {
        *error = QStringLiteral("--delete-found deletes every file found; add --yes to confirm");
        return false;
    }
    // A date type alone has no period to apply to. A period without a type is allowed, and
    // ApplySearchFlags then keeps the file's type or the reset one.
    if (v.dateType && !v.datePeriod) {
        *error = QStringLiteral("--created, --changed and --opened need a period: --last-days N, --last-months N "
                                "or --between DATE DATE");
        return false;
    }
    if (!v.passwordFile.isEmpty() && !v.user) {
        *error = QStringLiteral("--password-file needs --user NAME");
        return false;
    }
    return true;
}

bool ApplySearchFlags(const SearchFlagValues& v, SearchOptions& o, QString* error) {
    if (v.computers) {
        o.ComputersSearch = true;
        o.ComputersList = *v.computers;
    }
    if (v.ranges) {
        o.ComputersSearch = false;
        o.IpRanges = *v.ranges;
    }
    if (v.names) o.FileName = v.names->join(QLatin1Char('/'));
    if (v.text) {
        o.ContainingText = true;
        o.ContainingStrings = *v.text;
    }
    if (v.caseSensitive || v.noSubfolders || v.inZip || v.onlyArchives) {
        // When the record had advanced options off, every flag starts from its reset value, so
        // switches kept in the file come back only when asked for.
        if (!o.AdvancedOptions) o.SearchFlags = SearchFlags{};
        o.AdvancedOptions = true;
        if (v.caseSensitive) o.SearchFlags.CaseSensitiveSearch = true;
        if (v.noSubfolders) o.SearchFlags.SearchSubFolders = false;
        // --only-archives also turns on searching inside archives. Example: --only-archives alone
        // sets both SearchInZip and OnlyArchives.
        if (v.inZip || v.onlyArchives) o.SearchFlags.SearchInZip = true;
        if (v.onlyArchives) o.SearchFlags.OnlyArchives = true;
    }
    if (v.datePeriod) {
        // Same rule as the advanced options: a date criterion that was off starts from its reset
        // values. Only the fields of the chosen period are written; the others keep their values.
        if (!o.SearchDate) o.DateCriterion = DateCriterion{};
        o.SearchDate = true;
        if (v.dateType) o.DateCriterion.DateType = *v.dateType;
        o.DateCriterion.DatePeriod = *v.datePeriod;
        if (*v.datePeriod == 0) o.DateCriterion.LastDays = v.lastDays;
        if (*v.datePeriod == 1) o.DateCriterion.LastMonths = v.lastMonths;
        if (*v.datePeriod == 2) {
            o.DateCriterion.DateFrom = v.dateFrom;
            o.DateCriterion.DateTo = v.dateTo;
        }
    }
    if (v.size) {
        o.SearchSize = true;
        o.SizeCriterion = *v.size;
    }
    if (v.attributes) {
        o.Attributes = true;
        o.AttributeFlags = *v.attributes;
    }
    if (v.fileType) {
        o.Type = true;
        o.FileType = *v.fileType;
    }
    if (v.reportFormat) {
        o.AfterSearchResults = true;
        o.AfterSearchFormat = *v.reportFormat;
        // Without a --report folder, the folder kept in the record is used. The run is refused
        // only when neither gives one.
        if (!v.reportDir.isEmpty()) o.AfterSearchResultsDir = v.reportDir;
        if (o.AfterSearchResultsDir.isEmpty()) {
            *error = QStringLiteral("--report needs a folder for the report, as in --report html:/srv/reports");
            return false;
        }
    }
    if (v.action) {
        o.AfterSearchAction = *v.action;
        // Delete needs no destination, so a folder kept in the record stays as it is.
        if (*v.action != 3) o.AfterSearchFilesDir = v.filesDir;
    }
    // An empty name mask means every file, so the record always leaves here with a mask.
    if (o.FileName.isEmpty()) o.FileName = QStringLiteral("*");
    return true;
}

void ApplyRunFlags(const SearchFlagValues& v, PerformanceSettings& performance) {
    // Only flags that were given change the settings, so the rest keep their configured values.
    if (v.threads) performance.MaxThreads = *v.threads;
    if (v.wins) performance.WinsServer = *v.wins;
    if (v.stopAfter) {
        performance.StopIf = true;
        performance.StopCount = *v.stopAfter;
    }
}

QStringList SearchOptionsAsFlags(const SearchOptions& o) {
    QStringList flags;
    if (!o.FileName.isEmpty() && o.FileName != QLatin1String("*")) flags << QStringLiteral("--name") << o.FileName;
    if (o.ContainingText && !o.ContainingStrings.isEmpty()) flags << QStringLiteral("--text") << o.ContainingStrings;
    // The list the search uses, by the rule of the target list: the chosen one if it has
    // entries, else the other.
    const bool computers = o.ComputersSearch ? !o.ComputersList.isEmpty() : o.IpRanges.isEmpty();
    if (computers && !o.ComputersList.isEmpty()) flags << QStringLiteral("--computers") << o.ComputersList.join(QLatin1Char(','));
    if (!computers) {
        for (const QString& stored : o.IpRanges) {
            const qsizetype dash = stored.lastIndexOf(QLatin1Char('-'));
            // Stored ranges split at the last dash. With no dash, left(0) is empty and the entry
            // fails to parse and is skipped, as is any entry either of whose ends fails to parse.
            const auto start = ParseInetAddr(stored.left(std::max<qsizetype>(dash, 0)));
            const auto end = ParseInetAddr(stored.mid(dash + 1));
            if (start && end) flags << QStringLiteral("--range") << DottedText(*start) + QLatin1Char('-') + DottedText(*end);
        }
    }
    if (o.AdvancedOptions) {
        // --case-sensitive is emitted only with a text, since it only concerns the text search.
        if (o.ContainingText && o.SearchFlags.CaseSensitiveSearch) flags << QStringLiteral("--case-sensitive");
        if (!o.SearchFlags.SearchSubFolders) flags << QStringLiteral("--no-subfolders");
        // --only-archives implies --in-zip when read back (see ApplySearchFlags), so only one of
        // the two is emitted.
        if (o.SearchFlags.SearchInZip) flags << (o.SearchFlags.OnlyArchives ? QStringLiteral("--only-archives") : QStringLiteral("--in-zip"));
    }
    if (o.SearchDate) {
        const DateCriterion& d = o.DateCriterion;
        static const char* const kTypes[] = {"--created", "--changed", "--opened"};
        // Out-of-range stored values are clamped to a valid index so the table is never read
        // outside its bounds. Every other period value is shown as --between.
        flags << QLatin1String(kTypes[std::clamp(d.DateType, 0, 2)]);
        if (d.DatePeriod == 0) {
            flags << QStringLiteral("--last-days") << QString::number(d.LastDays);
        } else if (d.DatePeriod == 1) {
            flags << QStringLiteral("--last-months") << QString::number(d.LastMonths);
        } else {
            // Dates are printed as UTC days, matching ParseDay, so a saved day reads back as the
            // same second.
            const auto day = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).date().toString(Qt::ISODate); };
            flags << QStringLiteral("--between") << day(d.DateFrom) << day(d.DateTo);
        }
    }
    if (o.SearchSize) {
        static const char* const kUnits[] = {"B", "KB", "MB"};
        const SizeCriterion& s = o.SizeCriterion;
        // Any SizeType other than 0 is shown as the maximum bound. The size is printed right next
        // to its unit, as in "10MB", a form ParseSize accepts.
        flags << (s.SizeType != 0 ? QStringLiteral("--max-size") : QStringLiteral("--min-size"))
              << QString::number(s.Size) + QLatin1String(kUnits[std::min<quint32>(s.SizeMeasure, 2)]);
    }
    // Attributes that are on with no letter set produce no flag, since --attr refuses an empty
    // value.
    if (o.Attributes && !AttributeLettersOf(o.AttributeFlags).isEmpty())
        flags << QStringLiteral("--attr") << AttributeLettersOf(o.AttributeFlags);
    if (o.Type && !o.FileType.isEmpty()) flags << QStringLiteral("--type") << o.FileType;
    if (o.AfterSearchResults) {
        static const char* const kFormats[] = {"txt", "csv", "html"};
        flags << QStringLiteral("--report")
              << QLatin1String(kFormats[std::clamp(o.AfterSearchFormat, 0, 2)]) + QLatin1Char(':') + o.AfterSearchResultsDir;
    }
    if (o.AfterSearchAction == 1) flags << QStringLiteral("--copy-to") << o.AfterSearchFilesDir;
    if (o.AfterSearchAction == 2) flags << QStringLiteral("--move-to") << o.AfterSearchFilesDir;
    // --yes is added so the printed flags pass CheckSearchFlags when given back to "search".
    if (o.AfterSearchAction == 3) flags << QStringLiteral("--delete-found") << QStringLiteral("--yes");
    return flags;
}

}  // namespace fendrake
