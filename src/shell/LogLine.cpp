// SPDX-License-Identifier: MIT
#include "shell/LogLine.h"

#include "shell/LocaleTimeText.h"

namespace fendrake {

QString LogEntryLineText(qint16 worker, const QString& text)
{
    if (worker < 0)
        return text;
    return u'(' + QString::number(worker) + QStringLiteral(") ") + text;
}

QString SearchingInLineText(qint16 worker, const QString& folder)
{
    return u'(' + QString::number(worker) + QStringLiteral(") Searching in ") + folder;
}

QString StampedLogLine(qint64 now, const QString& message, const Locale& locale)
{
    return FormatLocaleDateTime(now, locale) + QStringLiteral(" - ") + message;
}

QString StampedLogLine(qint64 now, const QString& message)
{
    return StampedLogLine(now, message, *CurrentLocale());
}

}  // namespace fendrake
