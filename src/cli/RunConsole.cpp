// SPDX-License-Identifier: MIT
#include "cli/RunConsole.h"

#include <QDateTime>

#include "cli/ConsoleOutput.h"
#include "cli/ResultLineFormat.h"
#include "engine/run/SearchEngine.h"
#include "shell/LogLine.h"

namespace fendrake {

// Drains the messages a search engine posts to its CliSink and turns them into console output.
// Matches go to standard output in the chosen line format. Log lines that pass the level filter go
// to standard error behind the progress line, and the Stop Search command is passed back to the
// engine. A polling loop on the owner thread calls pump and refreshProgress in turn. folders_
// counts every searching-in message, including those the level hides.
RunConsole::RunConsole(SearchEngine& engine, CliSink& sink, const Options& options)
    : engine_(engine), sink_(sink), options_(options), locale_(CurrentLocale()), progress_(options.progress) {}

void RunConsole::pump() {
    for (const CliSink::Message& m : sink_.take()) {
        switch (m.number) {
        case WM_RESULT_FOUND:
            if (m.record) printResult(*m.record);
            break;
        case WM_LOG_SEARCHING_IN:
            ++folders_;
            if (ShowsSearchingIn(options_.logLevel)) printLog(SearchingInLineText(m.slot, m.text));
            break;
        case WM_LOG_ENTRY:
            if (m.entry.isShownAt(options_.logLevel)) printLog(LogEntryLineText(m.slot, m.entry.text));
            break;
        case WM_COMMAND:
            // The main window's Stop Search command: ends the run and starts its report and
            // after-search action. A second one for the same run does nothing.
            engine_.Stop(true);
            stopCommandSeen_ = true;
            break;
        default:
            break;
        }
    }
}

void RunConsole::printResult(const ResultRecord& record) {
    if (outputClosed_) return;
    const QByteArray line = options_.format == ResultFormat::JsonLines
                                ? ResultJsonLine(record, *locale_) + '\n'
                                : ResultTabLine(record, *locale_).toUtf8() + '\n';
    // Once a write to fd 1 fails, outputClosed_ stays set and every later result is dropped; the
    // caller reads outputClosed() to end the run.
    if (!WriteAll(1, line)) outputClosed_ = true;
}

void RunConsole::printLog(const QString& line) {
    note(StampedLogLine(QDateTime::currentSecsSinceEpoch(), WithoutControlCharacters(line), *locale_));
}

void RunConsole::note(const QString& text) {
    // Clear, write, restore in this order, so the log line starts at column zero and the progress
    // line reappears beneath it.
    progress_.clear();
    WriteAll(2, text.toUtf8() + '\n');
    progress_.restore();
}

void RunConsole::refreshProgress() {
    // A terminal redrawn for every match would cost more than the search itself.
    if (!progress_.enabled() || (sinceDrawn_.isValid() && sinceDrawn_.elapsed() < 100)) return;
    sinceDrawn_.start();
    const TargetList& targets = engine_.targets();
    quint64 probed = 0;
    // Engine threads set the probed flags, hence the acquire loads; 3 flags set out of 10 targets
    // gives "hosts probed 3/10".
    for (std::size_t i = 0; i < targets.size(); ++i) probed += targets[i].probed.load(std::memory_order_acquire) ? 1 : 0;
    progress_.show(ProgressLine::Text(probed, targets.size(), folders_, engine_.Found()));
}

void RunConsole::finish() { progress_.clear(); }

}  // namespace fendrake
