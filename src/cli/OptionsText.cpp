// SPDX-License-Identifier: MIT
#include "cli/OptionsText.h"

#include <QDateTime>
#include <QRegularExpression>

#include "cli/SearchFlags.h"
#include "engine/run/IpRange.h"

namespace fendrake {

namespace {

// Formats the UTC calendar day of a time in seconds since the epoch, as YYYY-MM-DD.
QString Day(qint64 t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).date().toString(Qt::ISODate); }

QString Targets(const SearchOptions& o) {
    // A non-empty ComputersList wins when ComputersSearch is set, else the IP ranges are shown;
    // when it is not set, the ranges are shown unless there are none. Example: ComputersSearch off
    // with both lists empty gives "none".
    const bool computers = o.ComputersSearch ? !o.ComputersList.isEmpty() : o.IpRanges.isEmpty();
    if (computers)
        return o.ComputersList.isEmpty() ? QStringLiteral("none") : QStringLiteral("computers ") + o.ComputersList.join(QStringLiteral(", "));
    QStringList lines;
    for (const QString& stored : o.IpRanges) lines << RangeToDisplay(stored);
    return QStringLiteral("IP ranges ") + lines.join(QStringLiteral(", "));
}

QString Advanced(const SearchOptions& o) {
    // With AdvancedOptions off the stored flags are ignored and a default-constructed SearchFlags
    // is described.
    const SearchFlags f = o.AdvancedOptions ? o.SearchFlags : SearchFlags{};
    QStringList parts;
    parts << (f.SearchSubFolders ? QStringLiteral("subfolders") : QStringLiteral("no subfolders"));
    parts << (f.SearchInZip ? (f.OnlyArchives ? QStringLiteral("only inside ZIP archives") : QStringLiteral("inside ZIP archives too"))
                            : QStringLiteral("not inside ZIP archives"));
    return parts.join(QStringLiteral(", "));
}

QString Date(const SearchOptions& o) {
    if (!o.SearchDate) return QStringLiteral("any");
    const DateCriterion& d = o.DateCriterion;
    static const char* const kTypes[] = {"created", "changed", "opened"};
    // The clamp keeps a DateType outside 0..2 within the table: -1 reads as created, 7 as opened.
    const QString type = QLatin1String(kTypes[std::clamp(d.DateType, 0, 2)]);
    // DatePeriod 0 is days, 1 is months, and any other value the from-to range.
    if (d.DatePeriod == 0) return QStringLiteral("%1 in the last %2 days").arg(type).arg(d.LastDays);
    if (d.DatePeriod == 1) return QStringLiteral("%1 in the last %2 months").arg(type).arg(d.LastMonths);
    return QStringLiteral("%1 from %2 to %3").arg(type, Day(d.DateFrom), Day(d.DateTo));
}

QString Size(const SearchOptions& o) {
    if (!o.SearchSize) return QStringLiteral("any");
    static const char* const kUnits[] = {"B", "KB", "MB"};
    const SizeCriterion& s = o.SizeCriterion;
    // SizeType 0 means at least and any other value at most; a SizeMeasure above 2 is shown as MB.
    // Example: SizeType 0, Size 10, SizeMeasure 2 gives "at least 10 MB".
    return QStringLiteral("%1 %2 %3")
        .arg(s.SizeType != 0 ? QStringLiteral("at most") : QStringLiteral("at least"))
        .arg(s.Size)
        .arg(QLatin1String(kUnits[std::min<quint32>(s.SizeMeasure, 2)]));
}

QString Attributes(const SearchOptions& o) {
    if (!o.Attributes) return QStringLiteral("any");
    const AttributeFlags& f = o.AttributeFlags;
    QStringList names;
    if (f.Archive) names << QStringLiteral("archive");
    if (f.Hidden) names << QStringLiteral("hidden");
    if (f.ReadOnly) names << QStringLiteral("read-only");
    if (f.System) names << QStringLiteral("system");
    if (f.Compressed) names << QStringLiteral("compressed");
    if (f.Directory) names << QStringLiteral("directory");
    if (f.Temporary) names << QStringLiteral("temporary");
    return names.isEmpty() ? QStringLiteral("none ticked (nothing matches)") : QStringLiteral("any of ") + names.join(QStringLiteral(", "));
}

QString Report(const SearchOptions& o) {
    if (!o.AfterSearchResults) return QStringLiteral("none");
    static const char* const kFormats[] = {"text", "CSV", "HTML"};
    // AfterSearchFormat is clamped like DateType: a value below 0 reads as text and one above 2 as
    // HTML.
    return QStringLiteral("%1 file in %2")
        .arg(QLatin1String(kFormats[std::clamp(o.AfterSearchFormat, 0, 2)]),
             o.AfterSearchResultsDir.isEmpty() ? QStringLiteral("(no folder)") : o.AfterSearchResultsDir);
}

QString Action(const SearchOptions& o) {
    // Values other than 1, 2 and 3 read as no action.
    switch (o.AfterSearchAction) {
    case 1: return QStringLiteral("copy the found files to ") + o.AfterSearchFilesDir;
    case 2: return QStringLiteral("move the found files to ") + o.AfterSearchFilesDir;
    case 3: return QStringLiteral("DELETE the found files");
    default: return QStringLiteral("none");
    }
}

}  // namespace

QString ShellQuoted(const QStringList& args) {
    // Arguments made only of these characters are left bare. Any other, including an empty one
    // (the + needs one character), is wrapped in single quotes, and each ' inside becomes '\''
    // (close, escaped quote, reopen): it's gives 'it'\''s', *.txt gives '*.txt'.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    QStringList out;
    for (const QString& arg : args) {
        if (plain.match(arg).hasMatch())
            out << arg;
        else
            out << QLatin1Char('\'') + QString(arg).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    }
    return out.join(QLatin1Char(' '));
}

QString DescribeSearchOptions(const SearchOptions& o) {
    // Case sensitivity counts only when AdvancedOptions is on, matching how Advanced() ignores the
    // flags otherwise.
    const QList<QPair<QString, QString>> lines = {
        {QStringLiteral("Name"), o.FileName.isEmpty() ? QStringLiteral("*") : o.FileName},
        {QStringLiteral("Containing"),
         o.ContainingText ? QLatin1Char('"') + o.ContainingStrings + QLatin1Char('"') +
                                (o.AdvancedOptions && o.SearchFlags.CaseSensitiveSearch ? QStringLiteral(" (case sensitive)")
                                                                                        : QStringLiteral(" (any case)"))
                          : QStringLiteral("any")},
        {QStringLiteral("Where"), Targets(o)},
        {QStringLiteral("Walk"), Advanced(o)},
        {QStringLiteral("Date"), Date(o)},
        {QStringLiteral("Size"), Size(o)},
        {QStringLiteral("Attributes"), Attributes(o)},
        {QStringLiteral("Type"), o.Type && !o.FileType.isEmpty() ? o.FileType : QStringLiteral("any")},
        {QStringLiteral("Report"), Report(o)},
        {QStringLiteral("After search"), Action(o)},
    };
    QString text;
    // leftJustified(14) pads "Label:" to 14 columns so every value starts in the same column as
    // after "As flags:     ".
    for (const auto& [label, value] : lines) text += (label + QLatin1Char(':')).leftJustified(14) + value + QLatin1Char('\n');
    // SearchOptionsAsFlags gives the flags as separate arguments; ShellQuoted joins them so the
    // line can be pasted into a shell.
    text += QStringLiteral("As flags:     ") + ShellQuoted(SearchOptionsAsFlags(o)) + QLatin1Char('\n');
    return text;
}

}  // namespace fendrake
