// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "cli/CliArguments.h"
#include "cli/CliSink.h"
#include "cli/ProgressLine.h"
#include "platform/Locale.h"

namespace fendrake {

class SearchEngine;

// The console side of one search engine: takes what the engine posts to the CliSink and
// prints it (matches on standard output, log lines filtered by the log level and the
// progress line on standard error), and runs the Stop Search command the engine asks for.
// Thread safety: one owner thread (the main thread).
class RunConsole {
public:
    struct Options {
        ResultFormat format = ResultFormat::Tabs;
        qint32 logLevel = 0;
        bool progress = false;  // draw the live line (standard error is a terminal)
    };

    // engine must outlive this object; sink is the engine's main window.
    RunConsole(SearchEngine& engine, CliSink& sink, const Options& options);

    // Handles every waiting message. Results go to fd 1; a failed write there (the reader has
    // gone) sets outputClosed() and later results are dropped.
    void pump();
    // Redraws the progress line from the engine's counters, at most ten times a second.
    void refreshProgress();
    // Prints one line of the tool's own on standard error, pushing the progress line aside.
    void note(const QString& text);
    // Removes the progress line for good (at the end).
    void finish();

    bool outputClosed() const { return outputClosed_; }
    // The engine's Stop Search command has been carried out: from then on the engine stays
    // busy until its after-search work is done.
    bool stopCommandSeen() const { return stopCommandSeen_; }
    quint64 folders() const { return folders_; }

private:
    void printResult(const ResultRecord& record);
    void printLog(const QString& line);

    SearchEngine& engine_;
    CliSink& sink_;
    const Options options_;
    const std::shared_ptr<const Locale> locale_;
    ProgressLine progress_;
    QElapsedTimer sinceDrawn_;
    quint64 folders_ = 0;
    bool outputClosed_ = false;
    bool stopCommandSeen_ = false;
};

}  // namespace fendrake
