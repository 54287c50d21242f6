// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace fendrake {

// Walks a picture pattern in the quoting rules shared by Qt formats and our own patterns:
// text between single quotes is literal, and two single quotes (inside quotes or not) stand
// for one quote character; an unterminated quote runs to the end. Each run of one field letter
// (isField) goes to onRun(letter, length); every other character, quotes resolved, goes to
// onLiteral(character) in order.
// A template rather than a function taking std::function: the results list renders two date
// texts per found file through it.
template <typename IsField, typename OnRun, typename OnLiteral>
void VisitPattern(const QString& pattern, IsField isField, OnRun onRun, OnLiteral onLiteral)
{
    const qsizetype size = pattern.size();
    qsizetype i = 0;
    bool quoted = false;
    while (i < size) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < size && pattern[i + 1] == u'\'') {
                onLiteral(QChar(u'\''));
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else if (!quoted && isField(c)) {
            qsizetype j = i;
            while (j < size && pattern[j] == c)
                ++j;
            onRun(c, j - i);
            i = j;
        } else {
            onLiteral(c);
            ++i;
        }
    }
}

}  // namespace fendrake
