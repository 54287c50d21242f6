// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QString>

#include "platform/LocaleFixed.h"

namespace fendrake {

// The conventions of a Qt locale, by default the user's (QLocale::system()), read once at
// construction: the short date format and the long time format without its time zone and
// milliseconds, both turned into d/M/y and h/H/m/s/t patterns.
class LocaleSystem : public LocaleFixed {
public:
    explicit LocaleSystem(const QLocale& locale = QLocale::system());

    // How the designators of a Qt time format are cased.
    enum class DesignatorCase { AsLocale, Upper, Lower };
    // A Qt date format as a d/M/y pattern.
    static QString datePatternFromQt(const QString& qtFormat);
    // A Qt time format as an h/H/m/s/t pattern: "h" without AM/PM becomes "H", AM/PM
    // markers become "tt", the time zone and milliseconds are dropped with their separator.
    // *designatorCase, when given, receives the casing the format asks for.
    static QString timePatternFromQt(const QString& qtFormat, DesignatorCase* designatorCase = nullptr);

private:
    static Data dataFrom(const QLocale& locale);
};

}  // namespace fendrake
