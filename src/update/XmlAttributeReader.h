// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace fendrake {

// Reads attribute values straight from the text of a start tag. Stateless.
class XmlAttributeReader {
public:
    // Looks for attribute name in startTag (the whole tag from "<" to ">"), whose tag name
    // is nameLength characters long. Returns the value token, still encoded, without its
    // quotation marks; nothing when the tag has no such attribute with a value.
    static std::optional<QStringView> FindRawValue(QStringView startTag, qsizetype nameLength, QStringView name);
    // Replaces the references &lt; &amp; &gt; &apos; &quot;, &#<decimal>; and &#x<hex>;
    // by their characters. Any other ampersand stays as it is.
    static QString DecodeReferences(QStringView raw);
};

}  // namespace fendrake
