// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include "platform/Locale.h"

namespace fendrake {

// The local date of t (seconds since 1970-01-01 UTC) by the locale's short date pattern:
// d dd M MM yy yyyy as numbers, ddd dddd MMM MMMM as names, y the last digit of the year;
// yyy and runs of five or more give nothing. Text between single quotes is literal and
// '' is one quote. When the pattern is missing or gives nothing, the C library's "%x".
// Always returns a text. Safe on any thread; a change of TZ needs tzset() first. Each thread
// remembers the last few local days it converted (their midnights and date texts), so most
// times need no call into the C library.
QString FormatLocaleDate(qint64 t, const Locale& locale);
QString FormatLocaleDate(qint64 t);  // by CurrentLocaleOfThread()

// The local time of t by the locale's time pattern: H HH h hh m mm s ss as numbers (h on the
// 12-hour clock, 0 showing as 12), t/tt the first letter / whole of the AM or PM designator;
// three or more of a letter give nothing. Fallback "%X". Same guarantees as the date.
QString FormatLocaleTime(qint64 t, const Locale& locale);
QString FormatLocaleTime(qint64 t);  // by CurrentLocaleOfThread()

// FormatLocaleDate + " " + FormatLocaleTime, with one conversion to local time.
QString FormatLocaleDateTime(qint64 t, const Locale& locale);
QString FormatLocaleDateTime(qint64 t);  // by CurrentLocaleOfThread()

}  // namespace fendrake
