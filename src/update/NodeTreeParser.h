// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace fendrake {

struct XmlNode;

// A small non-validating XML parser with an element navigator. SetDocument parses the
// whole text into a table of element records; the navigator then moves over that table
// with three positions: the parent position, the main position (an element among the
// parent's children) and the child position (a child of the main element). Record
// numbers start at 1; record 0 is the document, whose first child is the root element,
// and 0 as a position means none.
//
// Not thread-safe: one thread uses an object at a time. Attribute values and tag names are
// read from the stored text on demand, so they cost nothing until asked for.
class CNodeTreeParser {
public:
    CNodeTreeParser() = default;
    virtual ~CNodeTreeParser() = default;

    // Drops one leading U+FEFF, stores the text and parses it. True when a root element
    // was found without error; otherwise GetError() says why (empty only for a markup
    // declaration such as "<!ENTITY" outside a document type declaration) and the element
    // table holds no root, so every search fails. The navigator starts at the top level.
    bool SetDocument(const QString& text);
    const QString& GetError() const { return error_; }

    // Next sibling after the main position (or, with no main position, the first child of
    // the parent position onwards) whose tag name equals name exactly; a null name matches
    // any element. On success the main position moves there and the child position is
    // cleared; on failure nothing moves.
    bool FindElement(const QString& name = QString());
    // Next child of the main element after the child position (from the first child when
    // there is none) whose tag name equals name; a null name matches any. With no main
    // position, first moves it with FindElement(). On success the child position moves.
    bool FindChildElement(const QString& name = QString());
    // Descends: parent = main, main = child, child = none. Only when the main position is
    // an element.
    bool EnterElement();
    // Back to the top level: parent = document, main and child = none.
    void ResetPos();

    // Decoded value of the named attribute of the main / child element; empty when there is
    // no such element or attribute.
    QString GetAttribute(const QString& name) const;
    QString GetChildAttribute(const QString& name) const;
    // Tag name of the main / child element; empty when there is none.
    QString GetTagName() const;
    QString GetChildTagName() const;

    // The stored text (without the byte-order mark).
    const QString& GetDocument() const { return doc_; }

protected:
    using RecordNo = uint32_t;

    struct ElementRecord {
        qsizetype start = 0;        // offset of the start tag's "<"
        qsizetype length = 0;       // from the start tag's "<" to the end tag's ">" inclusive
        qsizetype startTagLength = 0;
        qsizetype endTagLength = 0; // 0 for an empty element
        qsizetype nameLength = 0;
        bool emptyElement = false;  // start tag ended by "/>"
        uint32_t depth = 0;         // root = 0
        RecordNo parent = 0;
        RecordNo firstChild = 0;
        RecordNo nextSibling = 0;
        // For the first child: the parent's last child (itself when it is the only one).
        RecordNo prevSibling = 0;
    };

    // Read-only view of the table for tests and diagnostics; record 0 is the document.
    const std::vector<ElementRecord>& Records() const { return records_; }

private:
    enum class NodeKind { None, Element };

    bool Parse();
    bool Fail(const QString& message);
    RecordNo AddElement(const XmlNode& node, RecordNo parent, uint32_t depth);
    void Link(RecordNo parent, RecordNo child);
    bool NameIs(RecordNo no, const QString& name) const;
    QStringView NameOf(RecordNo no) const;
    RecordNo FindAfter(RecordNo parent, RecordNo after, const QString& name) const;
    QString AttributeOf(RecordNo no, const QString& name) const;

    QString doc_;
    QString error_;
    std::vector<ElementRecord> records_;

    RecordNo parentPos_ = 0;
    RecordNo mainPos_ = 0;
    RecordNo childPos_ = 0;
    NodeKind mainKind_ = NodeKind::None;
};

}  // namespace fendrake
