// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include "platform/Locale.h"
#include "shell/LogEntry.h"

namespace fendrake {

// The texts of the log pane's lines, kept apart from the widget so that they can be tested.

// Worker number as a log message carries it: only the low 16 bits count, read as signed.
constexpr qint16 WorkerNumberFromParam(qint64 param) { return static_cast<qint16>(param & 0xFFFF); }

// "(%d) %s" for a worker number of 0 or more, the entry text alone for a negative one.
QString LogEntryLineText(qint16 worker, const QString& text);
// "(%d) Searching in %s".
QString SearchingInLineText(qint16 worker, const QString& folder);
// Whether "Searching in" lines are shown under the LogLevel setting: only at 0 or less.
constexpr bool ShowsSearchingIn(qint32 logLevelSetting) { return logLevelSetting <= 0; }
// Date, blank, time, " - ", message: the line as the pane shows it, stamped with now.
QString StampedLogLine(qint64 now, const QString& message, const Locale& locale);
QString StampedLogLine(qint64 now, const QString& message);  // by CurrentLocale()

}  // namespace fendrake
