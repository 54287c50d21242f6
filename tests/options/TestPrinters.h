// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

#include "options/SearchOptions.h"
#include "options/SearchOptionsFile.h"

namespace fendrake {

// A failing comparison shows the records as the lines of their files.
inline void PrintTo(const SearchOptions& o, std::ostream* os)
{
    // Serialize gives the record's file bytes; the next line reads them as UTF-16 code units, so
    // the byte count is halved (10 bytes become 5 characters) and an odd last byte is dropped.
    const QByteArray bytes = SearchOptionsFile::Serialize(o);
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    // CRLF line ends become " | ", so the whole record prints on one line of a failure message.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    *os << text.toStdString() << " DateFrom64=" << o.DateCriterion.DateFrom << " DateTo64=" << o.DateCriterion.DateTo
        << " Size64=" << o.SizeCriterion.Size;
}

}  // namespace fendrake

// These overloads sit in Qt's namespace so that argument-dependent lookup from gtest finds them
// for QString and QStringList values.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// Elements are joined by "|" inside brackets, so {"a","b"} prints as [a|b] and an empty list as
// [].
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}
QT_END_NAMESPACE
