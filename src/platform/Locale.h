// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

namespace fendrake {

// The user's regional date and time conventions as picture patterns and names.
// Patterns use the letters d M y (date) and h H m s t (time); text between single quotes is
// literal and two single quotes stand for one quote character.
// Thread safety: implementations are immutable after construction and safe for concurrent use.
class Locale {
public:
    Locale();
    virtual ~Locale() = default;

    // Unique to this locale among all made in the process (a copy shares it: same texts), so
    // that a cache of texts can tell a new locale from one that merely took a freed address.
    quint64 serial() const { return serial_; }

    // Short date pattern, e.g. "dd/MM/yyyy"; empty when the locale has none.
    virtual QString shortDatePattern() const = 0;
    // Time pattern with seconds, e.g. "h:mm:ss tt"; empty when the locale has none.
    virtual QString timePattern() const = 0;
    // Month 1..12; empty when the locale has no such name or the month is out of range.
    virtual QString monthName(int month, bool abbreviated) const = 0;
    // Weekday 1 = Monday .. 7 = Sunday; empty when unknown or out of range.
    virtual QString dayName(int weekday, bool abbreviated) const = 0;
    // Designators for hours 0..11 and 12..23; empty when the locale uses none.
    virtual QString amDesignator() const = 0;
    virtual QString pmDesignator() const = 0;

private:
    quint64 serial_;
};

// The locale the program formats times with: the system's unless replaced.
// Safe to call from any thread.
std::shared_ptr<const Locale> CurrentLocale();
// Replaces the locale for every later CurrentLocale() call; null returns to the system's.
void SetCurrentLocale(std::shared_ptr<const Locale> locale);
// CurrentLocale() as this thread last saw it, checked against a counter of replacements
// instead of a lock: threads that format a text per found file would otherwise all queue for
// the one lock. The reference stays valid until this thread's next call.
const Locale& CurrentLocaleOfThread();

}  // namespace fendrake
