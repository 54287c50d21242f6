// SPDX-License-Identifier: MIT
#include "engine/run/IpRange.h"

#include <QByteArray>

namespace fendrake {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Reads one part at p: decimal, octal after a leading 0, hexadecimal after 0x. Fails on an
// octal 8 or 9, on a part without digits and on values beyond 32 bits.
bool ReadPart(const char*& p, quint64* value) {
    if (!IsDigit(*p)) return false;
    int base = 10;
    bool digit = false;
    if (*p == '0') {
        ++p;
        if (*p == 'x' || *p == 'X') {
            base = 16;
            ++p;
        } else {
            base = 8;
            digit = true;
        }
    }
    quint64 v = 0;
    for (;; ++p) {
        if (IsDigit(*p) && !(base == 16)) {
            if (base == 8 && (*p == '8' || *p == '9')) return false;
            v = v * base + quint64(*p - '0');
        } else if (base == 16 && IsHexDigit(*p)) {
            v = (v << 4) | quint64(HexValue(*p));
        } else {
            break;
        }
        digit = true;
        if (v > 0xFFFFFFFFull) return false;
    }
    *value = v;
    return digit;
}

}  // namespace

std::optional<quint32> ParseInetAddr(const QString& text) {
    const QByteArray narrow = text.toUtf8();
    const char* p = narrow.constData();
    quint64 parts[4] = {};
    int count = 0;
    for (;;) {
        quint64 v = 0;
        if (!ReadPart(p, &v)) return std::nullopt;
        parts[count++] = v;
        if (*p != '.') break;
        if (count == 4 || v > 0xFF) return std::nullopt;
        ++p;
    }
    if (*p != '\0' && !IsSpace(*p)) return std::nullopt;

    // The last part fills every byte the earlier parts left.
    quint64 address = 0;
    const quint64 last = parts[count - 1];
    const quint64 lastMax = 0xFFFFFFFFull >> (8 * (count - 1));
    if (last > lastMax) return std::nullopt;
    for (int i = 0; i < count - 1; ++i) address |= parts[i] << (24 - 8 * i);
    address |= last;
    if (address == 0xFFFFFFFFull) return std::nullopt;
    return quint32(address);
}

QString DottedText(quint32 a) {
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

QString RangeToStored(const QString& display) {
    const qsizetype dash = display.indexOf(QLatin1Char('-'));
    const QString startText = dash < 0 ? QString() : display.left(qMax<qsizetype>(0, dash - 1));
    const QString endText = display.mid(dash < 0 ? 0 : dash + 2);
    const quint32 start = ParseInetAddr(startText).value_or(0xFFFFFFFFu);
    const quint32 end = ParseInetAddr(endText).value_or(0xFFFFFFFFu);
    return QStringLiteral("%1-%2").arg(start).arg(end);
}

QString RangeToDisplay(const QString& stored) {
    const qsizetype dash = stored.indexOf(QLatin1Char('-'));
    if (dash < 0) return QString();
    // Read like strtoul: leading digits, nothing if there are none.
    auto number = [](QStringView text) {
        quint64 v = 0;
        for (QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
            v = qMin<quint64>(v * 10 + quint64(c.unicode() - '0'), 0xFFFFFFFFull);
        }
        return quint32(v);
    };
    const quint32 start = number(QStringView(stored).left(dash).trimmed());
    const quint32 end = number(QStringView(stored).mid(dash + 1).trimmed());
    return DottedText(start) + QStringLiteral(" - ") + DottedText(end);
}

quint64 StoredRangeSize(const QString& stored) {
    const qsizetype dash = stored.lastIndexOf(QLatin1Char('-'));
    const auto start = ParseInetAddr(dash < 0 ? QString() : stored.left(dash));
    const auto end = ParseInetAddr(stored.mid(dash + 1));
    if (!start || !end || *start > *end) return 0;
    return quint64(*end) - *start + 1;
}

NewRangeCheck CheckNewRange(std::optional<quint32> start, std::optional<quint32> end,
                            const QStringList& displayLines) {
    NewRangeCheck check;
    if (!start || !end || *start > *end) {
        check.message = QString::fromLatin1(kInvalidRangeText);
        return check;
    }
    check.displayText = DottedText(*start) + QStringLiteral(" - ") + DottedText(*end);
    if (displayLines.contains(check.displayText, Qt::CaseSensitive)) {
        check.result = NewRangeCheck::Duplicate;
        return check;
    }
    quint64 total = quint64(*end) - *start + 1;
    for (const QString& line : displayLines) total += StoredRangeSize(RangeToStored(line));
    if (total > kMaxSearchAddresses) {
        check.message = QString::fromLatin1(kTooManyAddressesText);
        return check;
    }
    check.result = NewRangeCheck::Add;
    return check;
}

}  // namespace fendrake
