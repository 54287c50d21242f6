// SPDX-License-Identifier: MIT
#include "shell/LogLine.h"

#include <charconv>

#include "shell/LocaleTimeText.h"

namespace fendrake {

namespace {

// "(worker) " + infix + text in one allocation: a run at level 0 makes one such line per
// folder it enters.
QString WorkerLine(qint16 worker, QLatin1StringView infix, const QString& text)
{
    // Eight chars hold any qint16 in decimal, the longest being -32768 with six, so to_chars
    // cannot fail here.
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, int(worker)).ptr;
    const qsizetype digitCount = end - digits;
    QString line;
    // Three counts the '(' and the ") "; with digits, infix and text reserved, the appends need no
    // second allocation.
    line.reserve(3 + digitCount + infix.size() + text.size());
    line.append(u'(');
    line.append(QLatin1StringView(digits, digitCount));
    line.append(QLatin1StringView(") "));
    line.append(infix);
    line.append(text);
    return line;
}

}  // namespace

QString LogEntryLineText(qint16 worker, const QString& text)
{
    // A negative worker, such as -1 from a param of 0xFFFF via WorkerNumberFromParam, leaves the
    // text without a prefix.
    if (worker < 0)
        return text;
    return WorkerLine(worker, QLatin1StringView(), text);
}

QString SearchingInLineText(qint16 worker, const QString& folder)
{
    // Unlike LogEntryLineText there is no sign check: a worker of -1 gives "(-1) Searching in ".
    return WorkerLine(worker, QLatin1StringView("Searching in "), folder);
}

QString StampedLogLine(qint64 now, const QString& message, const Locale& locale)
{
    return FormatLocaleDateTime(now, locale) + QStringLiteral(" - ") + message;
}

QString StampedLogLine(qint64 now, const QString& message)
{
    // Takes CurrentLocale(), not the CurrentLocaleOfThread() that the formatters' own overloads
    // use.
    return StampedLogLine(now, message, *CurrentLocale());
}

}  // namespace fendrake
