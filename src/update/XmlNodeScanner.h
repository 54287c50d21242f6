// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

namespace fendrake {

enum class XmlNodeKind { Whitespace, Text, ElementStart, EndTag, ProcessingInstruction, Comment, CData, Doctype };

// One node of the document: [start, end) in characters. For a start tag, name is the tag
// name and emptyElement tells whether it ended with "/>"; for an end tag, name is the name
// it closes.
struct XmlNode {
    XmlNodeKind kind = XmlNodeKind::Text;
    qsizetype start = 0;
    qsizetype end = 0;
    bool emptyElement = false;
    QStringView name;
};

// Cuts a document into nodes, one per call. The scanner keeps a view of the text, which
// must outlive it. Not thread-safe; one scanner per parse.
class XmlNodeScanner {
public:
    enum class Result { Node, End, Error };

    explicit XmlNodeScanner(QStringView document) : doc_(document) {}

    // Reads the node at the current offset and moves past it. Error: the text is not
    // well-formed at this node; error() holds the message, which is empty in the one case
    // where the document simply cannot be read (a markup declaration outside a document
    // type declaration).
    Result Next(XmlNode& node);
    const QString& error() const { return error_; }

    // Characters that end a tag name or an unquoted attribute token.
    static bool IsTokenEnd(QChar c);
    static bool IsBlank(QChar c);

private:
    Result ReadText(XmlNode& node);
    Result ReadStartTag(XmlNode& node);
    Result ReadEndTag(XmlNode& node);
    Result ReadBang(XmlNode& node);
    Result ReadDoctype(XmlNode& node);
    // Ends the node just after the first occurrence of terminator at or after from.
    Result EndAt(XmlNode& node, qsizetype from, QStringView terminator, const char* what);
    Result Fail(const QString& message);
    Result Incorrect(const char* what);
    Result Unterminated(const char* what);
    QStringView NameAt(qsizetype from) const;

    QStringView doc_;
    qsizetype pos_ = 0;
    qsizetype nodeStart_ = 0;
    QString error_;
};

}  // namespace fendrake
