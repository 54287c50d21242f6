// SPDX-License-Identifier: MIT
// Feeds arbitrary text to the XML parser, checks the element table it builds, and drives
// the navigator and the attribute reader over the result.
//
// The first byte picks the encoding of the rest: odd = UTF-8 (lets the fuzzer find markup
// quickly), even = UTF-16LE as the download delivers it. The same bytes also steer a short
// run of navigator calls.
#include "update/XmlAttributeReader.h"
#include "update/XmlWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using fendrake::CNodeTreeParser;
using fendrake::CQdAppVersion;
using fendrake::CXmlWriter;

void Check(bool condition)
{
    if (!condition)
        abort();
}

class CheckedParser : public CXmlWriter {
public:
    // Every record must lie inside the text, start with "<" and end with ">", and its links
    // must agree with each other.
    void CheckTable(bool parsed) const
    {
        const auto& t = Records();
        const QString& doc = GetDocument();
        Check(!t.empty());
        Check(parsed == (t[0].firstChild != 0));
        for (size_t i = 1; i < t.size(); ++i) {
            const auto& r = t[i];
            Check(r.start >= 0 && r.length >= r.startTagLength && r.start + r.length <= doc.size());
            Check(doc[r.start] == u'<' && doc[r.start + r.length - 1] == u'>');
            Check(r.emptyElement == (r.endTagLength == 0));
            Check(r.parent < i && (r.parent == 0 ? r.depth == 0 : r.depth == t[r.parent].depth + 1));
            Check(r.nextSibling == 0 || (r.nextSibling > i && t[r.nextSibling].parent == r.parent));
            Check(r.prevSibling != 0 && t[r.prevSibling].parent == r.parent);
            if (r.firstChild != 0)
                Check(t[r.firstChild].parent == i && t[t[r.firstChild].prevSibling].nextSibling == 0);
        }
    }
};

QString Decode(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    if (data[0] & 1)
        return QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return text;
}

void Navigate(CheckedParser& p, const uint8_t* data, size_t size)
{
    static const QString kNames[] = {QString(), QStringLiteral("dataroot"), QStringLiteral("update"),
                                     QStringLiteral("info"), QStringLiteral("a")};
    const size_t steps = size < 96 ? size : 96;
    for (size_t i = 0; i < steps; ++i) {
        const QString& name = kNames[(data[i] >> 3) % 5];
        switch (data[i] & 7) {
        case 0: p.FindElement(name); break;
        case 1: p.FindChildElement(name); break;
        case 2: p.EnterElement(); break;
        case 3: p.ResetPos(); break;
        case 4: p.FindElement(p.GetChildTagName()); break;
        default: {
            const QString tag = p.GetTagName();
            const QString child = p.GetChildTagName();
            p.GetAttribute(tag);
            p.GetChildAttribute(child);
            p.GetAttribute(QStringLiteral("version"));
            p.GetChildAttribute(name.isNull() ? QStringLiteral("name") : name);
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = Decode(data, size);
    CheckedParser p;
    const bool parsed = p.SetDocument(text);
    p.CheckTable(parsed);
    Check(!parsed || p.GetError().isEmpty());
    Check(parsed == p.FindElement());
    Navigate(p, data, size);

    CQdAppVersion version;
    QString created;
    p.ReadVersionInfo(version, created);
    // The whole input as one attribute value exercises the reference decoder directly.
    const QString decoded = fendrake::XmlAttributeReader::DecodeReferences(text);
    Check(decoded.size() <= text.size());
    return 0;
}
