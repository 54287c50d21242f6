// SPDX-License-Identifier: MIT
#include "shell/LocaleTimeText.h"

#include <ctime>
#include <cwchar>
#include <limits>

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

QString Number(qint64 v)
{
    return QString::number(v);
}

// Two digits for 0..9; other values as they are (a failed conversion shows -1).
QString Number2(qint64 v)
{
    QString s = QString::number(v);
    if (v >= 0 && v < 10)
        s.prepend(u'0');
    return s;
}

QString DateRun(QChar c, qsizetype n, const LocalFields& f, const Locale& locale)
{
    if (c == u'M') {
        switch (n) {
        case 1: return Number(f.month);
        case 2: return Number2(f.month);
        case 3: return locale.monthName(f.month, true);
        case 4: return locale.monthName(f.month, false);
        }
    } else if (c == u'd') {
        switch (n) {
        case 1: return Number(f.day);
        case 2: return Number2(f.day);
        case 3: return locale.dayName(f.weekday, true);
        case 4: return locale.dayName(f.weekday, false);
        }
    } else if (c == u'y') {
        switch (n) {
        case 1: return Number(f.year % 10);
        case 2: return Number2(f.year % 100);
        case 4: return Number(f.year);
        }
    }
    return {};
}

QString TimeRun(QChar c, qsizetype n, const LocalFields& f, const Locale& locale)
{
    if (n > 2)
        return {};
    const bool two = n == 2;
    if (c == u'H')
        return two ? Number2(f.hour) : Number(f.hour);
    if (c == u'h') {
        const int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
        return two ? Number2(h12) : Number(h12);
    }
    if (c == u'm')
        return two ? Number2(f.minute) : Number(f.minute);
    if (c == u's')
        return two ? Number2(f.second) : Number(f.second);
    const QString designator = f.hour >= 0 && f.hour <= 11 ? locale.amDesignator() : locale.pmDesignator();
    return two ? designator : designator.left(1);
}

// Copies quoted text that starts after the opening quote at *i; '' inside is one quote.
void CopyQuoted(const QString& pattern, qsizetype* i, QString* out)
{
    while (*i < pattern.size()) {
        if (pattern[*i] == u'\'') {
            if (*i + 1 < pattern.size() && pattern[*i + 1] == u'\'') {
                out->append(u'\'');
                *i += 2;
                continue;
            }
            ++*i;
            return;
        }
        out->append(pattern[(*i)++]);
    }
}

template <typename IsField, typename RunText>
QString Render(const QString& pattern, IsField isField, RunText runText)
{
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                out.append(u'\'');
                i += 2;
            } else {
                ++i;
                CopyQuoted(pattern, &i, &out);
            }
        } else if (isField(c)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            out += runText(c, j - i);
            i = j;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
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
        [&](QChar c, qsizetype n) { return DateRun(c, n, f, locale); });
    if (text.isEmpty())
        text = Strftime(L"%x", f.tm);
    // The C library may have no date form either; an ISO date keeps the promise of a text.
    if (text.isEmpty())
        text = Number(f.year) + u'-' + Number2(f.month) + u'-' + Number2(f.day);
    return text;
}

QString TimeFrom(const LocalFields& f, const Locale& locale)
{
    QString text = Render(
        locale.timePattern(),
        [](QChar c) { return c == u'H' || c == u'h' || c == u'm' || c == u's' || c == u't'; },
        [&](QChar c, qsizetype n) { return TimeRun(c, n, f, locale); });
    if (text.isEmpty())
        text = Strftime(L"%X", f.tm);
    if (text.isEmpty())
        text = Number2(f.hour) + u':' + Number2(f.minute) + u':' + Number2(f.second);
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
