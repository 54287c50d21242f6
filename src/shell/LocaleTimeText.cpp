// SPDX-License-Identifier: MIT
#include "shell/LocaleTimeText.h"

#include <array>
#include <ctime>
#include <initializer_list>
#include <cwchar>
#include <limits>
#include <vector>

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

bool ToTm(qint64 t, std::tm* tm)
{
    if (t < std::numeric_limits<time_t>::min() || t > std::numeric_limits<time_t>::max())
        return false;
    const time_t tt = static_cast<time_t>(t);
    return localtime_r(&tt, tm) != nullptr;
}

LocalFields FieldsOf(const std::tm& tm)
{
    LocalFields f;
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

LocalFields Failed()
{
    LocalFields f;
    f.tm.tm_year = -1900;
    f.tm.tm_mon = -1;
    f.tm.tm_mday = 0;
    f.tm.tm_hour = f.tm.tm_min = f.tm.tm_sec = -1;
    f.tm.tm_wday = -1;
    return f;
}

// What tzset() last read from TZ: a change of zone makes every remembered day invalid.
struct Zone {
    long offset = 0;
    int daylight = 0;
    const char* standardName = nullptr;
    const char* daylightName = nullptr;
    bool operator==(const Zone&) const = default;
};

Zone CurrentZone()
{
    return {::timezone, ::daylight, ::tzname[0], ::tzname[1]};
}

// A local day with one offset from UTC all through it, and its date text in one locale. The
// results list converts two times per found file and the files of a folder mostly share their
// days; the C library's conversion takes a lock that every formatting thread shares.
struct Day {
    qint64 start = 0;  // UTC seconds of the local midnight; the day is [start, start + 86400)
    qint64 end = 0;    // empty (end <= start) while unused
    Zone zone;
    std::tm tm{};  // of the midnight
    quint64 localeSerial = 0;  // of dateText; 0: none yet
    QString dateText;
};

struct DayMemo {
    static constexpr int kDays = 4;  // created and changed dates, each of a few days
    std::array<Day, kDays> days;
    int next = 0;
};

DayMemo& ThisThreadsDays()
{
    thread_local DayMemo memo;
    return memo;
}

// The day of t, remembered or made; null when t cannot be converted or its day has a change
// of offset (a change of summer time): such a day is converted time by time.
Day* DayOf(qint64 t, const Zone& zone)
{
    DayMemo& memo = ThisThreadsDays();
    for (Day& day : memo.days)
        if (t >= day.start && t < day.end && day.zone == zone)
            return &day;
    std::tm tm{};
    if (!ToTm(t, &tm))
        return nullptr;
    const qint64 start = t - (qint64(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec);
    std::tm first{}, last{};
    if (!ToTm(start, &first) || !ToTm(start + 86399, &last))
        return nullptr;
    const bool oneOffset = first.tm_gmtoff == tm.tm_gmtoff && last.tm_gmtoff == tm.tm_gmtoff;
    const bool wholeDay = first.tm_hour == 0 && first.tm_min == 0 && first.tm_sec == 0 && last.tm_mday == tm.tm_mday
                          && last.tm_hour == 23 && last.tm_min == 59 && last.tm_sec == 59;
    if (!oneOffset || !wholeDay)
        return nullptr;
    Day& day = memo.days[std::size_t(memo.next)];
    memo.next = (memo.next + 1) % DayMemo::kDays;
    day.start = start;
    day.end = start + 86400;
    day.zone = zone;
    day.tm = first;
    day.localeSerial = 0;
    day.dateText.clear();
    return &day;
}

LocalFields FieldsInDay(const Day& day, qint64 t)
{
    std::tm tm = day.tm;
    const qint64 second = t - day.start;
    tm.tm_hour = int(second / 3600);
    tm.tm_min = int(second / 60 % 60);
    tm.tm_sec = int(second % 60);
    return FieldsOf(tm);
}

LocalFields ToLocal(qint64 t)
{
    if (const Day* day = DayOf(t, CurrentZone()))
        return FieldsInDay(*day, t);
    std::tm tm{};
    if (!ToTm(t, &tm))
        return Failed();
    return FieldsOf(tm);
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
void Render(QString* out, const QString& pattern, IsField isField, AppendRun appendRun)
{
    VisitPattern(
        pattern, isField, [&](QChar c, qsizetype n) { appendRun(out, c, n); }, [&](QChar c) { out->append(c); });
}

void AppendFields(QString* out, std::initializer_list<qint64> fields, QChar separator)
{
    bool first = true;
    for (qint64 v : fields) {
        if (!first)
            out->append(separator);
        first = false;
        AppendNumber(out, v, true);
    }
}

void AppendStrftime(QString* out, const wchar_t* format, const std::tm& tm)
{
    wchar_t buffer[128];
    const size_t n = std::wcsftime(buffer, sizeof buffer / sizeof buffer[0], format, &tm);
    out->append(QString::fromWCharArray(buffer, qsizetype(n)));
}

void AppendDate(QString* out, const LocalFields& f, const Locale& locale, const QString& pattern)
{
    const qsizetype before = out->size();
    Render(
        out, pattern, [](QChar c) { return c == u'M' || c == u'd' || c == u'y'; },
        [&](QString* to, QChar c, qsizetype n) { AppendDateRun(to, c, n, f, locale); });
    if (out->size() == before)
        AppendStrftime(out, L"%x", f.tm);
    // The C library may have no date form either; an ISO date keeps the promise of a text.
    if (out->size() == before)
        AppendFields(out, {f.year, f.month, f.day}, u'-');
}

void AppendTime(QString* out, const LocalFields& f, const Locale& locale, const QString& pattern)
{
    const qsizetype before = out->size();
    Render(
        out, pattern, [](QChar c) { return c == u'H' || c == u'h' || c == u'm' || c == u's' || c == u't'; },
        [&](QString* to, QChar c, qsizetype n) { AppendTimeRun(to, c, n, f, locale); });
    if (out->size() == before)
        AppendStrftime(out, L"%X", f.tm);
    if (out->size() == before)
        AppendFields(out, {f.hour, f.minute, f.second}, u':');
}

// The locale's time pattern as this thread renders it: the pattern itself, and where it has
// only numbers and literal characters (no AM/PM designator), the runs of it in a form that
// renders into a small buffer with no look-ups: a found file's two times are rendered on the
// threads that find them.
struct TimeForm {
    quint64 serial = 0;
    QString pattern;
    struct Step {
        char16_t field = 0;  // H h m s, or 0 for the literal character
        char16_t literal = 0;
        bool twoDigits = false;
    };
    std::vector<Step> steps;
    bool plain = false;  // steps render the pattern; else it is rendered run by run
    bool empty = false;  // renders nothing (then the C library's form is used)
};

const TimeForm& TimeFormOf(const Locale& locale)
{
    thread_local TimeForm form;
    if (form.serial == locale.serial())
        return form;
    form.serial = locale.serial();
    form.pattern = locale.timePattern();
    form.steps.clear();
    form.plain = true;
    VisitPattern(
        form.pattern, [](QChar c) { return c == u'H' || c == u'h' || c == u'm' || c == u's' || c == u't'; },
        [&](QChar c, qsizetype n) {
            if (c == u't')
                form.plain = false;
            else if (n <= 2)
                form.steps.push_back({c.unicode(), 0, n == 2});
        },
        [&](QChar c) { form.steps.push_back({0, c.unicode(), false}); });
    // Each step writes at most two units; a longer pattern is rendered the general way.
    if (form.steps.size() > 64)
        form.plain = false;
    form.empty = form.plain && form.steps.empty();
    return form;
}

void AppendTwo(char16_t* buffer, qsizetype* at, int v, bool twoDigits)
{
    if (v >= 10 || twoDigits)
        buffer[(*at)++] = char16_t(u'0' + v / 10);
    buffer[(*at)++] = char16_t(u'0' + v % 10);
}

// Renders a plain form into a small buffer, appended at once.
void AppendPlainTime(QString* out, const TimeForm& form, const LocalFields& f)
{
    char16_t buffer[128];
    qsizetype at = 0;
    for (const TimeForm::Step& step : form.steps) {
        switch (step.field) {
        case 0: buffer[at++] = step.literal; break;
        case u'H': AppendTwo(buffer, &at, f.hour, step.twoDigits); break;
        case u'h': AppendTwo(buffer, &at, f.hour % 12 == 0 ? 12 : f.hour % 12, step.twoDigits); break;
        case u'm': AppendTwo(buffer, &at, f.minute, step.twoDigits); break;
        default: AppendTwo(buffer, &at, f.second, step.twoDigits); break;
        }
    }
    out->append(QStringView(buffer, at));
}

void AppendTimeOf(QString* out, const LocalFields& f, const Locale& locale)
{
    const TimeForm& form = TimeFormOf(locale);
    if (!form.plain || form.empty || f.hour < 0)
        AppendTime(out, f, locale, form.pattern);
    else
        AppendPlainTime(out, form, f);
}

// The date of a remembered day in locale: made once per day and locale.
const QString& DateTextOf(Day* day, const Locale& locale)
{
    if (day->localeSerial != locale.serial()) {
        day->dateText.clear();
        AppendDate(&day->dateText, FieldsInDay(*day, day->start), locale, locale.shortDatePattern());
        day->localeSerial = locale.serial();
    }
    return day->dateText;
}

// FormatLocaleDate + " " + FormatLocaleTime appended to out, with one conversion to local time.
void AppendLocaleDateTime(QString* out, qint64 t, const Locale& locale)
{
    if (Day* day = DayOf(t, CurrentZone())) {
        out->append(DateTextOf(day, locale));
        out->append(u' ');
        AppendTimeOf(out, FieldsInDay(*day, t), locale);
        return;
    }
    const LocalFields f = ToLocal(t);
    AppendDate(out, f, locale, locale.shortDatePattern());
    out->append(u' ');
    AppendTimeOf(out, f, locale);
}

}  // namespace

QString FormatLocaleDate(qint64 t, const Locale& locale)
{
    QString text;
    if (Day* day = DayOf(t, CurrentZone()))
        return DateTextOf(day, locale);
    AppendDate(&text, ToLocal(t), locale, locale.shortDatePattern());
    return text;
}

QString FormatLocaleTime(qint64 t, const Locale& locale)
{
    QString text;
    AppendTimeOf(&text, ToLocal(t), locale);
    return text;
}

QString FormatLocaleDateTime(qint64 t, const Locale& locale)
{
    QString text;
    text.reserve(32);
    AppendLocaleDateTime(&text, t, locale);
    return text;
}

QString FormatLocaleDate(qint64 t)
{
    return FormatLocaleDate(t, CurrentLocaleOfThread());
}

QString FormatLocaleTime(qint64 t)
{
    return FormatLocaleTime(t, CurrentLocaleOfThread());
}

QString FormatLocaleDateTime(qint64 t)
{
    return FormatLocaleDateTime(t, CurrentLocaleOfThread());
}

}  // namespace fendrake
