// SPDX-License-Identifier: MIT
#include "shell/LocaleTimeText.h"

#include <ctime>
#include <initializer_list>
#include <cwchar>
#include <limits>

#include "platform/LocalePattern.h"

namespace fendrake {

namespace {

// Broken-down local time. When the conversion fails the date fields read 0 and the time
// fields -1, and tm carries the same values for the C library fallback.
struct LocalFields {
    qint64 year = 0;
    int month = 0;
    int day = 0;
    int weekday = 0;  // 1 = Monday .. 7 = Sunday; 0 when unknown
    int hour = -1;
    int minute = -1;
    int second = -1;
    std::tm tm{};
};

LocalFields ToLocal(qint64 t)
{
    LocalFields f;
    std::tm tm{};
    bool ok = false;
    if (t >= std::numeric_limits<time_t>::min() && t <= std::numeric_limits<time_t>::max()) {
        const time_t tt = static_cast<time_t>(t);
        ok = localtime_r(&tt, &tm) != nullptr;
    }
    if (!ok) {
        f.tm.tm_year = -1900;
        f.tm.tm_mon = -1;
        f.tm.tm_mday = 0;
        f.tm.tm_hour = f.tm.tm_min = f.tm.tm_sec = -1;
        f.tm.tm_wday = -1;
        return f;
    }
    f.tm = tm;
    f.year = qint64(tm.tm_year) + 1900;
    f.month = tm.tm_mon + 1;
    f.day = tm.tm_mday;
    f.weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    return f;
}

// Appends v in decimal, with a leading zero for 0..9 when twoDigits; negative values
// (a failed conversion shows -1) as they are. Appends in place: the results list formats
// two date texts per found file.
void AppendNumber(QString* out, qint64 v, bool twoDigits)
{
    if (v >= 0 && v < 100) {
        if (v >= 10 || twoDigits)
            out->append(QChar(u'0' + int(v / 10)));
        out->append(QChar(u'0' + int(v % 10)));
        return;
    }
    out->append(QString::number(v));
}

void AppendDateRun(QString* out, QChar c, qsizetype n, const LocalFields& f, const Locale& locale)
{
    if (c == u'M') {
        if (n <= 2)
            AppendNumber(out, f.month, n == 2);
        else if (n <= 4)
            out->append(locale.monthName(f.month, n == 3));
    } else if (c == u'd') {
        if (n <= 2)
            AppendNumber(out, f.day, n == 2);
        else if (n <= 4)
            out->append(locale.dayName(f.weekday, n == 3));
    } else if (n == 1) {
        AppendNumber(out, f.year % 10, false);
    } else if (n == 2) {
        AppendNumber(out, f.year % 100, true);
    } else if (n == 4) {
        AppendNumber(out, f.year, false);
    }
}

void AppendTimeRun(QString* out, QChar c, qsizetype n, const LocalFields& f, const Locale& locale)
{
    if (n > 2)
        return;
    const bool two = n == 2;
    if (c == u'H') {
        AppendNumber(out, f.hour, two);
    } else if (c == u'h') {
        AppendNumber(out, f.hour % 12 == 0 ? 12 : f.hour % 12, two);
    } else if (c == u'm') {
        AppendNumber(out, f.minute, two);
    } else if (c == u's') {
        AppendNumber(out, f.second, two);
    } else {
        const QString designator = f.hour >= 0 && f.hour <= 11 ? locale.amDesignator() : locale.pmDesignator();
        // "t" is the first character, which may take two UTF-16 units.
        const qsizetype first = designator.size() > 1 && designator[0].isHighSurrogate() ? 2 : 1;
        out->append(two ? designator : designator.left(first));
    }
}

template <typename IsField, typename AppendRun>
QString Render(const QString& pattern, IsField isField, AppendRun appendRun)
{
    QString out;
    out.reserve(pattern.size() + 16);
    VisitPattern(
        pattern, isField, [&](QChar c, qsizetype n) { appendRun(&out, c, n); },
        [&](QChar c) { out.append(c); });
    return out;
}

void AppendFields(QString* out, std::initializer_list<qint64> fields, QChar separator)
{
    for (qint64 v : fields) {
        if (!out->isEmpty())
            out->append(separator);
        AppendNumber(out, v, true);
    }
}

QString Strftime(const wchar_t* format, const std::tm& tm)
{
    wchar_t buffer[128];
    const size_t n = std::wcsftime(buffer, sizeof buffer / sizeof buffer[0], format, &tm);
    return QString::fromWCharArray(buffer, qsizetype(n));
}

QString DateFrom(const LocalFields& f, const Locale& locale)
{
    QString text = Render(
        locale.shortDatePattern(), [](QChar c) { return c == u'M' || c == u'd' || c == u'y'; },
        [&](QString* out, QChar c, qsizetype n) { AppendDateRun(out, c, n, f, locale); });
    if (text.isEmpty())
        text = Strftime(L"%x", f.tm);
    // The C library may have no date form either; an ISO date keeps the promise of a text.
    if (text.isEmpty())
        AppendFields(&text, {f.year, f.month, f.day}, u'-');
    return text;
}

QString TimeFrom(const LocalFields& f, const Locale& locale)
{
    QString text = Render(
        locale.timePattern(),
        [](QChar c) { return c == u'H' || c == u'h' || c == u'm' || c == u's' || c == u't'; },
        [&](QString* out, QChar c, qsizetype n) { AppendTimeRun(out, c, n, f, locale); });
    if (text.isEmpty())
        text = Strftime(L"%X", f.tm);
    if (text.isEmpty())
        AppendFields(&text, {f.hour, f.minute, f.second}, u':');
    return text;
}

}  // namespace

QString FormatLocaleDate(qint64 t, const Locale& locale)
{
    return DateFrom(ToLocal(t), locale);
}

QString FormatLocaleTime(qint64 t, const Locale& locale)
{
    return TimeFrom(ToLocal(t), locale);
}

QString FormatLocaleDateTime(qint64 t, const Locale& locale)
{
    const LocalFields f = ToLocal(t);
    return DateFrom(f, locale) + u' ' + TimeFrom(f, locale);
}

QString FormatLocaleDate(qint64 t)
{
    return FormatLocaleDate(t, *CurrentLocale());
}

QString FormatLocaleTime(qint64 t)
{
    return FormatLocaleTime(t, *CurrentLocale());
}

QString FormatLocaleDateTime(qint64 t)
{
    return FormatLocaleDateTime(t, *CurrentLocale());
}

}  // namespace fendrake
