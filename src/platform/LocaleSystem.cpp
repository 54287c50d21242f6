// SPDX-License-Identifier: MIT
#include "platform/LocaleSystem.h"

#include <vector>

#include "platform/LocalePattern.h"

namespace fendrake {

namespace {

// One piece of a Qt date/time format: literal text, or a run of one ASCII letter.
struct Piece {
    // False only for a run of one letter, whose text is then the whole run, e.g. "MM".
    bool literal = true;
    QString text;
};

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Consecutive literal characters collect in one string that is flushed before each letter run and
// at the end. Quotes are already resolved, so "dd 'de' MMM" gives run "dd", literal " de ", run
// "MMM".
std::vector<Piece> SplitQtFormat(const QString& f)
{
    std::vector<Piece> pieces;
    QString literal;
    VisitPattern(
        f, IsAsciiLetter,
        [&](QChar c, qsizetype n) {
            if (!literal.isEmpty())
                pieces.push_back({true, literal});
            literal.clear();
            pieces.push_back({false, QString(n, c)});
        },
        [&](QChar c) { literal.append(c); });
    if (!literal.isEmpty())
        pieces.push_back({true, literal});
    return pieces;
}

// Literal text in our pattern syntax: letters would read as fields, so the text is quoted
// when it holds any; a quote character is doubled.
QString QuoteLiteral(const QString& text)
{
    // Quotes are doubled first, but the letter test reads the original text: "." stays ".", "de"
    // becomes "'de'", and "o'c" becomes "'o''c'".
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("''"));
    for (QChar c : text) {
        if (IsAsciiLetter(c))
            return u'\'' + escaped + u'\'';
    }
    return escaped;
}

// Adjacent literals are merged first: two quoted texts side by side would read as one
// with an escaped quote between them.
QString Join(const std::vector<Piece>& pieces)
{
    // Literal pieces only accumulate until the next field. A field pushes the quoted text gathered
    // so far, then its own letters.
    QString out;
    QString literal;
    for (const Piece& p : pieces) {
        if (p.literal) {
            literal += p.text;
            continue;
        }
        out += QuoteLiteral(literal) + p.text;
        literal.clear();
    }
    // The text after the last field is added here; an empty literal quotes to an empty string, so
    // nothing is appended then.
    return out + QuoteLiteral(literal);
}

void ChopTrailingSpace(std::vector<Piece>* out)
{
    // Whitespace is stripped from the end of the last literal pieces, and pieces left empty are
    // removed. It stops at the first field piece or at text that is not blank, so "HH:mm " + " "
    // loses both blanks.
    while (!out->empty() && out->back().literal) {
        QString& t = out->back().text;
        while (!t.isEmpty() && t.back().isSpace())
            t.chop(1);
        if (!t.isEmpty())
            return;
        out->pop_back();
    }
}

void TrimLeadingSpace(std::vector<Piece>* out)
{
    // This mirrors ChopTrailingSpace at the front: blank literal pieces go, and a partly blank one
    // loses only its leading spaces.
    while (!out->empty() && out->front().literal) {
        QString& t = out->front().text;
        qsizetype n = 0;
        while (n < t.size() && t[n].isSpace())
            ++n;
        t.remove(0, n);
        if (!t.isEmpty())
            return;
        out->erase(out->begin());
    }
}

bool IsDesignatorLetter(QChar c)
{
    return c == u'a' || c == u'A';
}

// p is null when no P run follows the A. "A" or "AP" gives Upper, "a" or "ap" gives Lower, and
// mixed "Ap" or "aP" keeps the locale's own casing.
LocaleSystem::DesignatorCase CaseOf(QChar a, QChar p)
{
    const bool upperA = a == u'A';
    if (p.isNull())
        return upperA ? LocaleSystem::DesignatorCase::Upper : LocaleSystem::DesignatorCase::Lower;
    const bool upperP = p == u'P';
    if (upperA == upperP)
        return upperA ? LocaleSystem::DesignatorCase::Upper : LocaleSystem::DesignatorCase::Lower;
    return LocaleSystem::DesignatorCase::AsLocale;
}

QString Applied(const QString& text, LocaleSystem::DesignatorCase c)
{
    // For AsLocale the switch breaks and the text is returned as the locale gives it.
    switch (c) {
    case LocaleSystem::DesignatorCase::Upper:
        return text.toUpper();
    case LocaleSystem::DesignatorCase::Lower:
        return text.toLower();
    case LocaleSystem::DesignatorCase::AsLocale:
        break;
    }
    return text;
}

}  // namespace

// Each d or M run is capped at four letters ("ddddd" becomes "dddd"). A y run becomes "yyyy" for
// four or more letters and "yy" for two or three. Any other letter run is kept as literal text,
// which Join then quotes.
QString LocaleSystem::datePatternFromQt(const QString& qtFormat)
{
    std::vector<Piece> out;
    for (const Piece& p : SplitQtFormat(qtFormat)) {
        if (p.literal) {
            out.push_back(p);
            continue;
        }
        const QChar c = p.text[0];
        const qsizetype n = p.text.size();
        if (c == u'd' || c == u'M') {
            out.push_back({false, QString(qMin<qsizetype>(n, 4), c)});
        } else if (c == u'y') {
            // Qt knows "yy" and "yyyy"; a lone "y" is literal text there.
            if (n >= 4)
                out.push_back({false, QStringLiteral("yyyy")});
            else if (n >= 2)
                out.push_back({false, QStringLiteral("yy")});
            else
                out.push_back({true, p.text});
        } else {
            // Qt letters this pattern syntax has no field for, e.g. "t" in a date format, become
            // quoted literal text.
            out.push_back({true, p.text});
        }
    }
    return Join(out);
}

QString LocaleSystem::timePatternFromQt(const QString& qtFormat, DesignatorCase* designatorCase)
{
    const std::vector<Piece> pieces = SplitQtFormat(qtFormat);
    // The whole format is scanned first because the AM/PM letter usually follows the hour: in
    // "h:mm AP" the h must already know it is the 12-hour clock.
    bool twelveHour = false;
    for (const Piece& p : pieces)
        twelveHour = twelveHour || (!p.literal && IsDesignatorLetter(p.text[0]));

    DesignatorCase foundCase = DesignatorCase::AsLocale;
    std::vector<Piece> out;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        if (p.literal) {
            out.push_back(p);
            continue;
        }
        const QChar c = p.text[0];
        // Runs are capped at two letters, so "hhh" becomes "hh".
        const qsizetype n2 = qMin<qsizetype>(p.text.size(), 2);
        if (c == u'h') {
            // Without AM/PM Qt's "h" is the 24-hour clock.
            out.push_back({false, QString(n2, twelveHour ? u'h' : u'H')});
        } else if (c == u'H' || c == u'm' || c == u's') {
            out.push_back({false, QString(n2, c)});
        } else if (IsDesignatorLetter(c)) {
            // SplitQtFormat yields "AP" as two runs because the letters differ. A following
            // one-letter p/P run is consumed here by advancing k, so it is not turned into literal
            // text. "h:mm:ss AP" thus gives "h:mm:ss tt" with Upper.
            QChar p2;
            if (k + 1 < pieces.size() && !pieces[k + 1].literal && pieces[k + 1].text.size() == 1
                && pieces[k + 1].text[0].toLower() == u'p') {
                p2 = pieces[++k].text[0];
            }
            // When a format holds several designators, the case of the last one wins.
            foundCase = CaseOf(c, p2);
            out.push_back({false, QStringLiteral("tt")});
        } else if (c == u'z') {
            // Milliseconds go with their separator.
            if (!out.empty() && out.back().literal
                && (out.back().text.endsWith(u'.') || out.back().text.endsWith(u','))) {
                // Only one separator character is removed: "HH:mm:ss.zzz" becomes "HH:mm:ss", and
                // the z run itself is dropped.
                out.back().text.chop(1);
            }
        } else if (c == u't') {
            // The time zone goes with the blank before it.
            ChopTrailingSpace(&out);
        } else {
            // Letters with no counterpart, e.g. a "d" inside a time format, stay as quoted literal
            // text.
            out.push_back({true, p.text});
        }
    }
    // Dropping the zone or the milliseconds can leave blanks at either end, e.g. "t HH:mm" would
    // otherwise start with a space.
    TrimLeadingSpace(&out);
    ChopTrailingSpace(&out);
    if (designatorCase)
        *designatorCase = foundCase;
    return Join(out);
}

// The locale is read once into LocaleFixed's data; later changes to the QLocale or the system
// settings are not seen by this object.
LocaleSystem::LocaleSystem(const QLocale& locale) : LocaleFixed(dataFrom(locale)) {}

LocaleFixed::Data LocaleSystem::dataFrom(const QLocale& locale)
{
    Data d;
    d.shortDatePattern = datePatternFromQt(locale.dateFormat(QLocale::ShortFormat));
    DesignatorCase designatorCase = DesignatorCase::AsLocale;
    // The long time format is used because it carries seconds; its zone and milliseconds are
    // removed by timePatternFromQt.
    d.timePattern = timePatternFromQt(locale.timeFormat(QLocale::LongFormat), &designatorCase);
    for (int m = 1; m <= 12; ++m) {
        // Qt numbers months 1..12 and days 1 = Monday .. 7 = Sunday, so index m - 1 lines up with
        // Data's Monday-first arrays.
        d.months[m - 1] = locale.monthName(m, QLocale::LongFormat);
        d.abbreviatedMonths[m - 1] = locale.monthName(m, QLocale::ShortFormat);
    }
    for (int day = 1; day <= 7; ++day) {
        d.days[day - 1] = locale.dayName(day, QLocale::LongFormat);
        d.abbreviatedDays[day - 1] = locale.dayName(day, QLocale::ShortFormat);
    }
    // The casing asked for by the time format is applied to the locale's texts: a locale giving
    // "am" with the format "AP" stores "AM".
    d.am = Applied(locale.amText(), designatorCase);
    d.pm = Applied(locale.pmText(), designatorCase);
    return d;
}

}  // namespace fendrake
