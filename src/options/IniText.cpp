// SPDX-License-Identifier: MIT
#include "options/IniText.h"

#include <QStringDecoder>

namespace fendrake {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

// Strips only the four blanks of isBlank, so other spaces stay; the result is a view into s, which
// must outlive it.
QStringView trimmed(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

// One pair is dropped only when the first and last characters are the same quote: "'a\"" keeps
// both, and a lone quote of size 1 stays.
QString withoutQuotes(const QString& value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> prefix)
{
    if (bytes.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : prefix) {
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    }
    return true;
}

QString decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    // A dangling byte cannot be half of a character of any key line, so it goes.
    bytes = bytes.first(bytes.size() & ~qsizetype(1));
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QString decodeEightBit(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence anywhere turns the whole buffer into Latin-1, not just the bad part.
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

}  // namespace

// Marks are tested before the NUL check, and each sliced call drops the mark so it never reaches
// the text.
QString IniText::Decode(const QByteArray& bytes)
{
    if (startsWith(bytes, {0xFF, 0xFE}))
        return decodeUtf16(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16LE);
    if (startsWith(bytes, {0xFE, 0xFF}))
        return decodeUtf16(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16BE);
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return decodeEightBit(QByteArrayView(bytes).sliced(3));
    // Text in an 8-bit encoding never holds a NUL byte, while UTF-16 text of a file whose
    // keys are ASCII holds one in every other byte.
    if (bytes.contains('\0'))
        return decodeUtf16(bytes, QStringConverter::Utf16LE);
    return decodeEightBit(bytes);
}

IniText::IniText(const QString& text)
{
    QString section;
    bool inSection = false;
    const QStringView all(text);
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype end = pos;
        while (end < all.size() && all[end] != u'\r' && all[end] != u'\n')
            ++end;
        const QStringView line = trimmed(all.sliced(pos, end - pos));
        // Skips a single break character; the LF of a CR LF pair then yields an empty line, which
        // the isEmpty check below discards.
        pos = end + 1;
        if (line.isEmpty())
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.lastIndexOf(u']');
            // A line with "[" but no later "]" falls through to key parsing: "[a=b" inside a
            // section becomes key "[a" with value "b".
            if (close > 0) {
                section = trimmed(line.sliced(1, close - 1)).toString();
                inSection = true;
                continue;
            }
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || !inSection)
            continue;
        // Duplicate keys are all kept in file order; find returns the first.
        entries_.append({section, trimmed(line.first(equals)).toString(), trimmed(line.sliced(equals + 1)).toString()});
    }
}

// Linear scan in file order, so the earliest matching entry wins.
const IniText::Entry* IniText::find(const QString& section, const QString& key) const
{
    for (const Entry& e : entries_) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0 && e.section.compare(section, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

QString IniText::String(const QString& section, const QString& key, const QString& defaultValue,
                        qsizetype maxChars) const
{
    const Entry* e = find(section, key);
    const QString value = e ? withoutQuotes(e->value) : defaultValue;
    // The cut applies after quote removal and to defaultValue as well.
    return value.size() > maxChars ? value.first(maxChars) : value;
}

quint32 IniText::Integer(const QString& section, const QString& key, quint32 defaultValue) const
{
    const Entry* e = find(section, key);
    return e ? ParseInteger(withoutQuotes(e->value)) : defaultValue;
}

quint32 IniText::ParseInteger(const QString& value)
{
    qsizetype i = 0;
    while (i < value.size() && isBlank(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) {
        negative = value[i] == u'-';
        ++i;
    }
    quint32 number = 0;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
        number = number * 10u + quint32(value[i].unicode() - u'0');
    // "-5" gives 0 and "+7x" gives 7; digits after a sign still count only when no "-" led.
    return negative ? 0 : number;
}

}  // namespace fendrake
