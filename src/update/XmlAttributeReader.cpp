// SPDX-License-Identifier: MIT
#include "update/XmlAttributeReader.h"

#include "update/XmlNodeScanner.h"

namespace fendrake {

namespace {

struct Token {
    QStringView text;
    bool quoted = false;
};

// Splits a start tag after its name into tokens: quoted values, single separator
// characters, and runs up to a blank or separator. Stops at ">", "/" or "?".
class TagTokenizer {
public:
    TagTokenizer(QStringView tag, qsizetype from) : doc_(tag), pos_(from) {}

    bool Next(Token& token)
    {
        while (pos_ < doc_.size() && XmlNodeScanner::IsBlank(doc_[pos_]))
            ++pos_;
        if (pos_ >= doc_.size())
            return false;
        const QChar c = doc_[pos_];
        if (c == u'>' || c == u'/' || c == u'?')
            return false;
        if (c == u'"' || c == u'\'') {
            qsizetype close = doc_.indexOf(c, pos_ + 1);
            if (close < 0)
                close = doc_.size();
            token = {doc_.sliced(pos_ + 1, close - pos_ - 1), true};
            pos_ = close + 1;
            return true;
        }
        qsizetype end = pos_ + 1;
        if (!XmlNodeScanner::IsTokenEnd(c)) {
            while (end < doc_.size() && !XmlNodeScanner::IsTokenEnd(doc_[end]))
                ++end;
        }
        token = {doc_.sliced(pos_, end - pos_), false};
        pos_ = end;
        return true;
    }

private:
    QStringView doc_;
    qsizetype pos_;
};

bool IsDecimal(QChar c) { return c >= u'0' && c <= u'9'; }

int HexValue(QChar c)
{
    if (IsDecimal(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The semicolon of a numeric reference must come within this many characters after the
// "#" or the "x", which also bounds the number of digits.
constexpr qsizetype kNumericReach = 7;

// Decodes a numeric reference whose digits start at from (just after "#" or "#x").
// Returns the characters and the length consumed from the "&", or 0 when it is not one.
qsizetype DecodeNumeric(QStringView raw, qsizetype amp, qsizetype from, int base, QString& out)
{
    const qsizetype marker = from - 1;
    char32_t value = 0;
    qsizetype i = from;
    for (; i < raw.size() && i - marker < kNumericReach; ++i) {
        const int digit = base == 16 ? HexValue(raw[i]) : (IsDecimal(raw[i]) ? raw[i].unicode() - u'0' : -1);
        if (digit < 0)
            break;
        value = value * base + digit;
    }
    if (i == from || i >= raw.size() || raw[i] != u';')
        return 0;
    // Zero, surrogate halves and values beyond the last code point name no character;
    // copying them through keeps the value a valid string.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out += QString::fromUcs4(&value, 1);
    return i + 1 - amp;
}

qsizetype DecodeNamed(QStringView raw, qsizetype amp, QString& out)
{
    static const struct {
        QStringView name;
        QChar ch;
    } kEntities[] = {
        {u"lt;", u'<'}, {u"amp;", u'&'}, {u"gt;", u'>'}, {u"apos;", u'\''}, {u"quot;", u'"'},
    };
    const QStringView rest = raw.sliced(amp + 1);
    for (const auto& entity : kEntities) {
        if (rest.startsWith(entity.name)) {
            out += entity.ch;
            return entity.name.size() + 1;
        }
    }
    return 0;
}

qsizetype DecodeOne(QStringView raw, qsizetype amp, QString& out)
{
    if (amp + 1 < raw.size() && raw[amp + 1] == u'#') {
        if (amp + 2 < raw.size() && raw[amp + 2] == u'x')
            return DecodeNumeric(raw, amp, amp + 3, 16, out);
        return DecodeNumeric(raw, amp, amp + 2, 10, out);
    }
    return DecodeNamed(raw, amp, out);
}

}  // namespace

std::optional<QStringView> XmlAttributeReader::FindRawValue(QStringView startTag, qsizetype nameLength,
                                                            QStringView name)
{
    TagTokenizer tokens(startTag, 1 + nameLength);
    enum class State { Idle, AfterName, AfterEquals } state = State::Idle;
    bool nameMatches = false;
    Token token;
    while (tokens.Next(token)) {
        if (state == State::AfterEquals) {
            if (nameMatches)
                return token.text;
            state = State::Idle;
            continue;
        }
        if (!token.quoted && token.text == u"=") {
            state = state == State::AfterName ? State::AfterEquals : State::Idle;
            continue;
        }
        nameMatches = token.text == name;
        state = State::AfterName;
    }
    return std::nullopt;
}

QString XmlAttributeReader::DecodeReferences(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    qsizetype copied = 0;
    for (qsizetype amp = raw.indexOf(u'&'); amp >= 0; amp = raw.indexOf(u'&', copied)) {
        out += raw.sliced(copied, amp - copied);
        const qsizetype used = DecodeOne(raw, amp, out);
        if (used == 0) {
            out += u'&';
            copied = amp + 1;
        } else {
            copied = amp + used;
        }
    }
    out += raw.sliced(copied);
    return out;
}

}  // namespace fendrake
