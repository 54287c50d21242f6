// SPDX-License-Identifier: MIT
#include "update/XmlNodeScanner.h"

namespace fendrake {

namespace {

// Picks a start tag after "<": ASCII capitals, underscore, colon, and every code unit from 'a'
// upward, which takes in lowercase letters and all non-ASCII characters.
bool IsNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || u >= u'a' || u == u'_' || u == u':';
}

}  // namespace

// Only the four XML white-space characters count; other Unicode spaces are content.
bool XmlNodeScanner::IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A tag name or unquoted token runs until one of these or a blank, so "<a/>" gives the name "a"
// and "x=1" splits into "x", "=" and "1".
bool XmlNodeScanner::IsTokenEnd(QChar c)
{
    switch (c.unicode()) {
    case u'<': case u'>': case u'=': case u'\\': case u'/': case u'?': case u'!':
        return true;
    default:
        return IsBlank(c);
    }
}

XmlNodeScanner::Result XmlNodeScanner::Next(XmlNode& node)
{
    if (pos_ >= doc_.size())
        return Result::End;
    // Set before any error path, so messages give the offset where this node begins, not where the
    // problem was found.
    nodeStart_ = pos_;
    // Cleared so that name or emptyElement from the previous node never carries over.
    node = XmlNode{};
    node.start = pos_;
    if (doc_[pos_] != u'<')
        return ReadText(node);
    // A lone "<" as the last character cannot be matched to any kind of markup.
    if (pos_ + 1 >= doc_.size())
        return Unterminated("tag");
    const QChar next = doc_[pos_ + 1];
    if (IsNameStart(next))
        return ReadStartTag(node);
    if (next == u'/')
        return ReadEndTag(node);
    if (next == u'?') {
        node.kind = XmlNodeKind::ProcessingInstruction;
        return EndAt(node, pos_ + 2, u"?>", "Processing instruction");
    }
    if (next == u'!')
        return ReadBang(node);
    return Incorrect("tag name character");
}

XmlNodeScanner::Result XmlNodeScanner::ReadText(XmlNode& node)
{
    // Text runs to the next "<" or to the end; "  \n<a>" read from offset 0 gives a Whitespace
    // node [0, 3).
    qsizetype end = doc_.indexOf(u'<', pos_);
    if (end < 0)
        end = doc_.size();
    node.kind = XmlNodeKind::Whitespace;
    for (qsizetype i = pos_; i < end; ++i) {
        if (!IsBlank(doc_[i])) {
            node.kind = XmlNodeKind::Text;
            break;
        }
    }
    node.end = pos_ = end;
    return Result::Node;
}

XmlNodeScanner::Result XmlNodeScanner::ReadStartTag(XmlNode& node)
{
    // A ">" inside a quoted attribute value does not end the tag; a quote opened with one
    // kind of quotation mark is closed only by the same kind.
    QChar quote;
    // Scanning starts just after "<"; an unclosed quote swallows the rest of the text, so the tag
    // is then reported unterminated.
    for (qsizetype i = pos_ + 1; i < doc_.size(); ++i) {
        const QChar c = doc_[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            node.kind = XmlNodeKind::ElementStart;
            node.name = NameAt(pos_ + 1);
            // The character before ">" decides: "<br/>" is empty, "<br>" is not.
            node.emptyElement = doc_[i - 1] == u'/';
            node.end = pos_ = i + 1;
            return Result::Node;
        }
    }
    return Unterminated("Element tag");
}

XmlNodeScanner::Result XmlNodeScanner::ReadEndTag(XmlNode& node)
{
    // The name ends at the first blank or at ">", so "</a >" closes "a".
    const qsizetype gt = doc_.indexOf(u'>', pos_ + 2);
    if (gt < 0)
        return Unterminated("Element end tag");
    qsizetype nameEnd = pos_ + 2;
    while (nameEnd < gt && !IsBlank(doc_[nameEnd]))
        ++nameEnd;
    node.kind = XmlNodeKind::EndTag;
    node.name = doc_.sliced(pos_ + 2, nameEnd - (pos_ + 2));
    node.end = pos_ = gt + 1;
    return Result::Node;
}

XmlNodeScanner::Result XmlNodeScanner::ReadBang(XmlNode& node)
{
    // Each step checks that the next character exists before reading it, so a text cut off after
    // "<!" or "<!-" reports unterminated instead of reading past the end.
    if (pos_ + 2 >= doc_.size())
        return Unterminated("tag");
    const QChar c = doc_[pos_ + 2];
    if (c == u'-') {
        if (pos_ + 3 >= doc_.size())
            return Unterminated("tag");
        if (doc_[pos_ + 3] != u'-')
            return Incorrect("comment tag");
        node.kind = XmlNodeKind::Comment;
        // The search starts after "<!--", so "<!-->" does not close itself; "<!-- a -->" at offset
        // 0 ends at 10.
        return EndAt(node, pos_ + 4, u"-->", "Comment");
    }
    if (c == u'[') {
        if (pos_ + 3 >= doc_.size())
            return Unterminated("tag");
        if (doc_[pos_ + 3] != u'C')
            return Incorrect("tag");
        node.kind = XmlNodeKind::CData;
        return EndAt(node, pos_ + 4, u"]]>", "CDATA Section");
    }
    if (c == u'D')
        return ReadDoctype(node);
    if (c == u'E' || c == u'A' || c == u'N')
        return Fail(QString());
    return Incorrect("! tag");
}

XmlNodeScanner::Result XmlNodeScanner::ReadDoctype(XmlNode& node)
{
    // True between "[" and "]"; only outside it does ">" end the declaration.
    bool internalPart = false;
    for (qsizetype i = pos_ + 3; i < doc_.size(); ++i) {
        const QChar c = doc_[i];
        if (!internalPart) {
            if (c == u'[') {
                internalPart = true;
            } else if (c == u'>') {
                node.kind = XmlNodeKind::Doctype;
                node.end = pos_ = i + 1;
                return Result::Node;
            }
            continue;
        }
        if (c == u']') {
            internalPart = false;
        } else if (c == u'<' && i + 2 < doc_.size() && doc_[i + 1] == u'!'
                   && (doc_[i + 2] == u'E' || doc_[i + 2] == u'A' || doc_[i + 2] == u'N')) {
            // A declaration's own ">" must not close the document type declaration.
            const qsizetype gt = doc_.indexOf(u'>', i + 3);
            if (gt < 0)
                break;
            // Jumps to the inner declaration's ">" and the loop's ++i resumes after it; with no
            // ">" left the loop breaks and the declaration is unterminated.
            i = gt;
        }
    }
    return Unterminated("Doctype");
}

XmlNodeScanner::Result XmlNodeScanner::EndAt(XmlNode& node, qsizetype from, QStringView terminator, const char* what)
{
    const qsizetype at = doc_.indexOf(terminator, from);
    if (at < 0)
        return Unterminated(what);
    node.end = pos_ = at + terminator.size();
    return Result::Node;
}

XmlNodeScanner::Result XmlNodeScanner::Fail(const QString& message)
{
    // Moving pos_ to the end makes every later Next return End, so scanning stops at the first
    // error.
    error_ = message;
    pos_ = doc_.size();
    return Result::Error;
}

XmlNodeScanner::Result XmlNodeScanner::Incorrect(const char* what)
{
    // A bad "<!x" whose node starts at offset 12 gives "Incorrect ! tag at offset 12".
    return Fail(QStringLiteral("Incorrect %1 at offset %2").arg(QLatin1StringView(what), QString::number(nodeStart_)));
}

XmlNodeScanner::Result XmlNodeScanner::Unterminated(const char* what)
{
    return Fail(QStringLiteral("%1 at offset %2 unterminated").arg(QLatin1StringView(what), QString::number(nodeStart_)));
}

QStringView XmlNodeScanner::NameAt(qsizetype from) const
{
    // Stops at a token end or the end of the text; its one caller has already found the closing
    // ">".
    qsizetype end = from;
    while (end < doc_.size() && !IsTokenEnd(doc_[end]))
        ++end;
    return doc_.sliced(from, end - from);
}

}  // namespace fendrake
