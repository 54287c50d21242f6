// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace fendrake {

// The text of an INI-style file, looked up the way the platform's profile functions read it:
// - Lines end at CR, LF or CR LF; blanks (space, tab, VT, FF) around a line are ignored.
// - "[name]" starts a section; the name is the text up to the last "]", blanks trimmed.
// - "key=value" lines: the key is the text before the first "=", the value the text after it,
//   both with surrounding blanks removed. Lines without "=" and lines before the first
//   section are ignored.
// - Section and key names match regardless of case; the first matching key of a matching
//   section wins.
// Thread safety: immutable after construction; safe for concurrent readers.
class IniText {
public:
    explicit IniText(const QString& text);

    // Decodes the bytes of a file: UTF-16LE without a byte-order mark (as this system writes
    // them; recognised by NUL bytes), UTF-16LE or UTF-16BE with a mark, UTF-8 with or without a
    // mark, and, when the bytes are not valid UTF-8, Latin-1. A dangling last byte of UTF-16
    // text is dropped.
    static QString Decode(const QByteArray& bytes);

    // The value with one pair of enclosing quotes (" or ') dropped, cut to its first
    // maxChars characters; defaultValue when the key is missing.
    QString String(const QString& section, const QString& key, const QString& defaultValue,
                   qsizetype maxChars) const;

    // The value read as a decimal number: blanks and a "+" may lead; the digits are taken up to
    // the first other character and wrap modulo 2^32; a value without leading digits or with a
    // leading "-" gives 0. defaultValue when the key is missing.
    quint32 Integer(const QString& section, const QString& key, quint32 defaultValue) const;

    static quint32 ParseInteger(const QString& value);

private:
    struct Entry {
        QString section;
        QString key;
        QString value;
    };

    const Entry* find(const QString& section, const QString& key) const;

    QList<Entry> entries_;
};

}  // namespace fendrake
