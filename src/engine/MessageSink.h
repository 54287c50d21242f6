// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

namespace fendrake {

class SearchEngine;
struct ResultRecord;
struct LogEntry;

// Message numbers the search run posts to the main window (WM_USER + offset). They are
// kept as numbers because the queue that carries them, the log and the tests refer to them.
inline constexpr int WM_RESULT_FOUND = 1475;
inline constexpr int WM_LOG_SEARCHING_IN = 1476;
inline constexpr int WM_SEARCH_STATUS = 1477;
inline constexpr int WM_LOG_ENTRY = 1480;
// The command message and the "Stop Search" command id the search thread posts at the end
// of a run (and the dispatcher when a stopped run gives a share up).
inline constexpr int WM_COMMAND = 0x0111;
inline constexpr int ID_STOP_SEARCH = 32776;

// The queue from the search run's threads to the user-interface thread. Every call posts:
// it returns at once and never waits for the receiver, so no engine thread ever waits for
// the user-interface thread.
//
// Ownership follows the message table: heap payloads (the folder text, the log entry) are
// handed over with the call and belong to the receiver from then on; the ResultRecord of
// postResultFound stays owned by the engine until its next Start (or its destruction) and
// the receiver only reads it and copies what it shows.
//
// Thread safety: implementations must be safe for concurrent calls from any thread.
class MessageSink {
public:
    virtual ~MessageSink() = default;

    // WM_RESULT_FOUND: wParam = slot, lParam = the record (borrowed, never freed by the receiver).
    virtual void postResultFound(qint16 slot, const ResultRecord* record) = 0;
    // WM_LOG_SEARCHING_IN: wParam = slot, lParam = a folder or ZIP archive the worker starts on.
    virtual void postSearchingIn(qint16 slot, std::unique_ptr<QString> path) = 0;
    // WM_SEARCH_STATUS: wParam = the engine, whose found counter and times the receiver reads.
    virtual void postSearchStatus(const SearchEngine* engine) = 0;
    // WM_LOG_ENTRY: wParam = -1, lParam = the entry.
    virtual void postLogEntry(std::unique_ptr<LogEntry> entry) = 0;
    // WM_COMMAND with ID_STOP_SEARCH: the receiver runs its Stop Search command.
    virtual void postStopSearch() = 0;
};

}  // namespace fendrake
