// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <array>

#include "platform/Locale.h"

namespace fendrake {

// A locale given field by field: for tests, for a program that wants fixed texts, and as the
// form LocaleSystem reads the user's conventions into.
class LocaleFixed : public Locale {
public:
    struct Data {
        QString shortDatePattern;
        QString timePattern;
        std::array<QString, 12> months;
        std::array<QString, 12> abbreviatedMonths;
        std::array<QString, 7> days;  // Monday first
        std::array<QString, 7> abbreviatedDays;
        QString am;
        QString pm;
    };

    explicit LocaleFixed(Data data);
    // English names and AM/PM designators with the given patterns.
    static LocaleFixed english(const QString& shortDatePattern, const QString& timePattern);

    QString shortDatePattern() const override { return data_.shortDatePattern; }
    QString timePattern() const override { return data_.timePattern; }
    QString monthName(int month, bool abbreviated) const override;
    QString dayName(int weekday, bool abbreviated) const override;
    QString amDesignator() const override { return data_.am; }
    QString pmDesignator() const override { return data_.pm; }

private:
    Data data_;
};

}  // namespace fendrake
