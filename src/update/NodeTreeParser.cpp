// SPDX-License-Identifier: MIT
#include "update/NodeTreeParser.h"

#include "update/XmlAttributeReader.h"
#include "update/XmlNodeScanner.h"

namespace fendrake {

namespace {

// Room for one element per 64 characters is plenty for ordinary documents; the table
// grows by half when a document is denser.
constexpr qsizetype kCharsPerElementGuess = 64;
// The floor keeps room for the document record and a few elements even when the text is tiny.
constexpr qsizetype kMinimumRecords = 8;
constexpr qsizetype kInitialStackDepth = 6;

QString Num(qsizetype n) { return QString::number(n); }

}  // namespace

// The navigator is reset whether parsing succeeded or failed.
bool CNodeTreeParser::SetDocument(const QString& text)
{
    // Only one leading U+FEFF is dropped; a second one stays part of the text.
    doc_ = text.startsWith(QChar(0xFEFF)) ? text.sliced(1) : text;
    error_.clear();
    const bool ok = Parse();
    ResetPos();
    return ok;
}

bool CNodeTreeParser::Parse()
{
    records_.clear();
    // For a text of 6400 characters this reserves 6400 / 64 + 8 = 108 records.
    records_.reserve(static_cast<size_t>(doc_.size() / kCharsPerElementGuess + kMinimumRecords));
    // Record 0 stands for the document; its firstChild becomes the root element.
    records_.emplace_back();  // the document
    if (doc_.isEmpty())
        return Fail(QStringLiteral("Empty document"));

    std::vector<RecordNo> open;
    open.reserve(kInitialStackDepth);
    XmlNodeScanner scanner(doc_);
    XmlNode node;
    for (;;) {
        const XmlNodeScanner::Result result = scanner.Next(node);
        if (result == XmlNodeScanner::Result::End)
            break;
        if (result == XmlNodeScanner::Result::Error)
            return Fail(scanner.error());
        if (node.kind == XmlNodeKind::ElementStart) {
            // Once a root exists, any further top-level start tag is an error.
            if (open.empty() && records_[0].firstChild != 0) {
                return Fail(QStringLiteral("Element '%1' at offset %2 is sibling to root")
                                .arg(node.name.toString(), Num(node.start)));
            }
            // The depth is the number of open ancestors, so the root gets 0. The parent is the
            // innermost open element, or record 0 at the top level.
            const RecordNo no = AddElement(node, open.empty() ? 0 : open.back(), static_cast<uint32_t>(open.size()));
            // Empty elements are never pushed because no end tag will close them.
            if (!node.emptyElement)
                open.push_back(no);
        } else if (node.kind == XmlNodeKind::EndTag) {
            if (open.empty()) {
                return Fail(QStringLiteral("No start tag for end tag '%1' at offset %2")
                                .arg(node.name.toString(), Num(node.start)));
            }
            ElementRecord& top = records_[open.back()];
            // Tag names are compared exactly, with case significant.
            if (node.name != NameOf(open.back())) {
                return Fail(QStringLiteral("End tag '%1' at offset %2 does not match start tag '%3' at offset %4")
                                .arg(node.name.toString(), Num(node.start), NameOf(open.back()).toString(),
                                     Num(top.start)));
            }
            // For "<a>x</a>", start is 0 and the end tag runs from 4 to 8, giving length 8 and
            // endTagLength 4.
            top.length = node.end - top.start;
            top.endTagLength = node.end - node.start;
            open.pop_back();
        }
    }
    // Only the innermost unclosed element is reported.
    if (!open.empty()) {
        const ElementRecord& innermost = records_[open.back()];
        return Fail(QStringLiteral("Element '%1' at offset %2 not ended")
                        .arg(NameOf(open.back()).toString(), Num(innermost.start)));
    }
    // This covers text that holds no element at all, for example only comments.
    if (records_[0].firstChild == 0)
        return Fail(QStringLiteral("Root element not found"));
    return true;
}

bool CNodeTreeParser::Fail(const QString& message)
{
    error_ = message;
    // Without a root no search can land on a half-built tree.
    records_.resize(1);
    // Clearing record 0 removes the link to the root, so every search from the top level finds
    // nothing.
    records_[0] = ElementRecord{};
    return false;
}

CNodeTreeParser::RecordNo CNodeTreeParser::AddElement(const XmlNode& node, RecordNo parent, uint32_t depth)
{
    // When the table is full it grows by half plus one: a capacity of 108 becomes 163.
    if (records_.size() == records_.capacity())
        records_.reserve(records_.capacity() + records_.capacity() / 2 + 1);
    ElementRecord record;
    record.start = node.start;
    record.startTagLength = node.end - node.start;
    // The length covers just the start tag until the matching end tag updates it; for an empty
    // element it stays that way.
    record.length = record.startTagLength;
    record.nameLength = node.name.size();
    record.emptyElement = node.emptyElement;
    record.depth = depth;
    record.parent = parent;
    records_.push_back(record);
    const auto no = static_cast<RecordNo>(records_.size() - 1);
    Link(parent, no);
    return no;
}

// Children are appended in constant time because the first child's prevSibling serves as the
// pointer to the last child.
void CNodeTreeParser::Link(RecordNo parent, RecordNo child)
{
    ElementRecord& p = records_[parent];
    if (p.firstChild == 0) {
        p.firstChild = child;
        records_[child].prevSibling = child;
        return;
    }
    // With children 2 and 5, record 2's prevSibling is 5. Adding 7 sets 5.next to 7, 7.prev to 5
    // and 2.prev to 7.
    ElementRecord& first = records_[p.firstChild];
    const RecordNo last = first.prevSibling;
    records_[last].nextSibling = child;
    records_[child].prevSibling = last;
    first.prevSibling = child;
}

QStringView CNodeTreeParser::NameOf(RecordNo no) const
{
    const ElementRecord& r = records_[no];
    // The name starts right after the "<".
    return QStringView(doc_).sliced(r.start + 1, r.nameLength);
}

bool CNodeTreeParser::NameIs(RecordNo no, const QString& name) const
{
    // A null string matches any element; an empty but non-null string is compared as text.
    return name.isNull() || NameOf(no) == name;
}

CNodeTreeParser::RecordNo CNodeTreeParser::FindAfter(RecordNo parent, RecordNo after, const QString& name) const
{
    // After 0 means the search starts from the parent's first child; otherwise it continues past
    // the given sibling.
    RecordNo no = after != 0 ? records_[after].nextSibling : records_[parent].firstChild;
    while (no != 0 && !NameIs(no, name))
        no = records_[no].nextSibling;
    return no;
}

bool CNodeTreeParser::FindElement(const QString& name)
{
    const RecordNo found = FindAfter(parentPos_, mainPos_, name);
    if (found == 0)
        return false;
    mainPos_ = found;
    mainKind_ = NodeKind::Element;
    childPos_ = 0;
    return true;
}

bool CNodeTreeParser::FindChildElement(const QString& name)
{
    // With no main element yet, the first element of any name under the parent becomes the main
    // element.
    if (mainPos_ == 0 && !FindElement())
        return false;
    const RecordNo found = FindAfter(mainPos_, childPos_, name);
    if (found == 0)
        return false;
    childPos_ = found;
    return true;
}

bool CNodeTreeParser::EnterElement()
{
    if (mainKind_ != NodeKind::Element)
        return false;
    parentPos_ = mainPos_;
    mainPos_ = childPos_;
    // When there is no child position, main becomes none, and the next FindElement starts from the
    // new parent's first child.
    mainKind_ = mainPos_ != 0 ? NodeKind::Element : NodeKind::None;
    childPos_ = 0;
    return true;
}

void CNodeTreeParser::ResetPos()
{
    parentPos_ = mainPos_ = childPos_ = 0;
    mainKind_ = NodeKind::None;
}

QString CNodeTreeParser::AttributeOf(RecordNo no, const QString& name) const
{
    if (no == 0)
        return {};
    const ElementRecord& r = records_[no];
    // Only the start tag is searched, so attributes of nested elements are never found.
    const auto raw = XmlAttributeReader::FindRawValue(QStringView(doc_).sliced(r.start, r.startTagLength),
                                                      r.nameLength, name);
    // A missing attribute gives a null string; a found one has its references decoded.
    return raw ? XmlAttributeReader::DecodeReferences(*raw) : QString();
}

QString CNodeTreeParser::GetAttribute(const QString& name) const { return AttributeOf(mainPos_, name); }

QString CNodeTreeParser::GetChildAttribute(const QString& name) const { return AttributeOf(childPos_, name); }

QString CNodeTreeParser::GetTagName() const { return mainPos_ != 0 ? NameOf(mainPos_).toString() : QString(); }

QString CNodeTreeParser::GetChildTagName() const
{
    return childPos_ != 0 ? NameOf(childPos_).toString() : QString();
}

}  // namespace fendrake
