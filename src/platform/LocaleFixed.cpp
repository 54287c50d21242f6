// SPDX-License-Identifier: MIT
#include "platform/LocaleFixed.h"

#include <utility>

namespace fendrake {

// The data is moved in whole; nothing is checked, so empty patterns or names pass through to the
// getters unchanged.
LocaleFixed::LocaleFixed(Data data) : data_(std::move(data)) {}

// The patterns are stored as given; only the names and designators are fixed, with the days Monday
// first to match dayName's 1 = Monday numbering.
LocaleFixed LocaleFixed::english(const QString& shortDatePattern, const QString& timePattern)
{
    Data d;
    d.shortDatePattern = shortDatePattern;
    d.timePattern = timePattern;
    d.months = {"January", "February", "March",     "April",   "May",      "June",
                "July",    "August",   "September", "October", "November", "December"};
    d.abbreviatedMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    d.days = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    d.abbreviatedDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    d.am = QStringLiteral("AM");
    d.pm = QStringLiteral("PM");
    return LocaleFixed(std::move(d));
}

QString LocaleFixed::monthName(int month, bool abbreviated) const
{
    // Month 1 reads index 0 and 12 reads index 11; 0, negatives and 13 upwards return an empty
    // string instead of indexing outside the arrays.
    if (month < 1 || month > 12)
        return {};
    return abbreviated ? data_.abbreviatedMonths[month - 1] : data_.months[month - 1];
}

QString LocaleFixed::dayName(int weekday, bool abbreviated) const
{
    // Weekday 7 (Sunday) reads index 6; anything outside 1..7 returns empty.
    if (weekday < 1 || weekday > 7)
        return {};
    return abbreviated ? data_.abbreviatedDays[weekday - 1] : data_.days[weekday - 1];
}

}  // namespace fendrake
