// SPDX-License-Identifier: MIT
#include "results/AfterSearch.h"

#include <cerrno>
#include <ctime>
#include <exception>
#include <memory>

#include "engine/MessageSink.h"
#include "options/SearchOptions.h"
#include "results/FoundFileAction.h"
#include "results/ReportWriter.h"
#include "shell/LogEntry.h"

namespace fendrake {

namespace {

// The image of the scheduled search's "saved" line: a colour value, not an icon index, so
// the line shows no icon.
constexpr qint32 kScheduledSavedImage = 0x404040;

// Posts nothing without a sink, so callers can log unconditionally.
void post(const AfterSearchContext& context, qint32 level, const QString& text, qint32 image)
{
    if (context.sink)
        context.sink->postLogEntry(std::make_unique<LogEntry>(level, text, image, kLogColourDefault));
}

AutomaticReport saveReport(const AfterSearchContext& context, const SearchOptions& options)
{
    AutomaticReport report;
    // Set before any check, so a failed attempt, even one with no folder and an empty path,
    // differs from a save that was never requested.
    report.wanted = true;
    const QString& folder = options.AfterSearchResultsDir;
    // An empty folder would otherwise put the report at the top of the file system.
    if (folder.isEmpty()) {
        report.status = IoStatus(EINVAL, QStringLiteral("Search results not saved: no folder is set for them"));
        post(context, kLogLevelNotice, report.status.message(), kLogImageFailure);
        return report;
    }
    report.path = PathFileSystems::JoinPath(folder, AutomaticReportName(context.now, options.AfterSearchFormat));
    FileSystem* fs = context.fileSystems ? context.fileSystems->For(report.path) : nullptr;
    // Preset because WriteReport is skipped when no file system serves the path; in that case this
    // message is the one logged and returned.
    report.status = IoStatus(ENOTSUP, QStringLiteral("No file system serves \"%1\"").arg(report.path));
    const ReportInfo info{context.now, context.elapsedText, context.coverage};
    report.written = fs && WriteReport(*fs, report.path, options.AfterSearchFormat, context.records, info, &report.status);
    // Failures are logged the same way for scheduled and interactive searches; only a successful
    // save gets the scheduled search's own line and level.
    if (!report.written)
        post(context, kLogLevelNotice,
             QStringLiteral("Search results could not be saved in %1: %2").arg(report.path, report.status.message()),
             kLogImageFailure);
    else if (context.scheduled)
        post(context, kLogLevelDetail, QStringLiteral("Scheduled search results saved in %1").arg(report.path),
             kScheduledSavedImage);
    else
        post(context, kLogLevelNotice, QStringLiteral("Search results saved in %1").arg(report.path),
             kLogImageResultsSaved);
    return report;
}

}  // namespace

QString AutomaticReportName(qint64 now, qint32 format)
{
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm local {};
    char text[32] = {};
    // If the time cannot be converted or formatted, an all-zero stamp still yields a name with the
    // right extension; the 32-byte buffer fits the 15-character stamp of a four-digit year and its
    // terminator.
    if (!localtime_r(&t, &local) || std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local) == 0)
        return QStringLiteral("00000000_000000") + ReportExtension(format);
    return QString::fromLatin1(text) + ReportExtension(format);
}

AutomaticReport SaveReportAfterSearch(const AfterSearchContext& context)
{
    AutomaticReport report;
    // Without options nothing is saved and no action runs; the report keeps wanted false.
    if (!context.options)
        return report;
    const SearchOptions& options = *context.options;
    // Only saving is inside the try, so the action below runs after a successful save and after a
    // caught exception alike.
    try {
        if (options.AfterSearchResults)
            report = saveReport(context, options);
    } catch (const std::exception& e) {
        // Out of memory for a huge report: the after-search action still runs.
        report.written = false;
        report.status = IoStatus(ENOMEM, QString::fromLocal8Bit(e.what()));
        post(context, kLogLevelNotice, QStringLiteral("Search results could not be saved: %1").arg(report.status.message()),
             kLogImageFailure);
    }
    if (options.AfterSearchAction != kActionNone)
        RunAfterSearchAction(context, options.AfterSearchAction, options.AfterSearchFilesDir);
    return report;
}

void RunAfterSearchAction(const AfterSearchContext& context, qint32 action, const QString& folder)
{
    QString opening;
    // The opening line is built first so that an unknown action returns before anything is logged.
    switch (action) {
    case kActionCopy: opening = QStringLiteral("Copying found files to %1...").arg(PathFileSystems::WithSeparator(folder)); break;
    case kActionMove: opening = QStringLiteral("Moving found files to %1...").arg(PathFileSystems::WithSeparator(folder)); break;
    case kActionDelete: opening = QStringLiteral("Deleting found files..."); break;
    default: return;
    }
    // Delete needs no folder; copy or move without one returns before the opening line is posted.
    if (action != kActionDelete && folder.isEmpty())
        return;
    // Without file systems no path can be resolved, so nothing is logged either.
    if (!context.fileSystems)
        return;
    post(context, kLogLevelNotice, opening, kLogImageConnected);
    const FoundFileAction act(action, *context.fileSystems, folder, context.tempFolder);
    for (const ResultRecord* record : context.records) {
        // Null entries are skipped without a log line.
        if (!record)
            continue;
        const ActionOutcome outcome = act.apply(*record);
        // An empty outcome text posts nothing; otherwise the outcome's flag picks the failure or
        // the working image.
        if (!outcome.text.isEmpty())
            post(context, kLogLevelNotice, outcome.text, outcome.failed ? kLogImageFailure : kLogImageWorking);
    }
    // Posted after the last record even when every record failed.
    post(context, kLogLevelNotice, QStringLiteral("End of after search actions"), kLogImageActionsEnded);
}

}  // namespace fendrake
