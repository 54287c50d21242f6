// SPDX-License-Identifier: MIT
#include "update/NodeTreeParser.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace fendrake {
namespace {

// Turns UTF-8 literals into QString documents.
QString Doc(const char* utf8) { return QString::fromUtf8(utf8); }

// Exposes the element table so its links can be checked.
class InspectableParser : public CNodeTreeParser {
public:
    using CNodeTreeParser::ElementRecord;
    using CNodeTreeParser::Records;
};

// Each malformed document must fail with this exact error. Offsets count UTF-16 units from the
// document's start after any byte order mark; for example, in "<a/><b/>" the second element starts
// at 4.
TEST(NodeTreeParser, ReportsEachMalformationWithItsOffset)
{
    struct Case {
        QString doc;
        const char* error;
    } const cases[] = {
        {Doc(""), "Empty document"},
        {QString(QChar(0xFEFF)), "Empty document"},
        {Doc(" \r\n\t"), "Root element not found"},
        {Doc("<?xml version='1.0'?><!-- only --> text"), "Root element not found"},
        {Doc("<a/><b/>"), "Element 'b' at offset 4 is sibling to root"},
        {QChar(0xFEFF) + Doc("<a></a> <bb x='1'/>"), "Element 'bb' at offset 8 is sibling to root"},
        {Doc("<a><b></a>"), "End tag 'a' at offset 6 does not match start tag 'b' at offset 3"},
        {Doc("</a>"), "No start tag for end tag 'a' at offset 0"},
        {Doc("<a></a></a>"), "No start tag for end tag 'a' at offset 7"},
        {Doc("<a><b>"), "Element 'b' at offset 3 not ended"},
        {Doc("<a x='>'"), "Element tag at offset 0 unterminated"},
        {Doc("<a></a"), "Element end tag at offset 3 unterminated"},
        {Doc("<a><?pi ?"), "Processing instruction at offset 3 unterminated"},
        {Doc("<a><!-- x --"), "Comment at offset 3 unterminated"},
        {Doc("<a><![CDATA[ x ]]"), "CDATA Section at offset 3 unterminated"},
        {Doc("<!DOCTYPE a [ <!ELEMENT a ANY> ]"), "Doctype at offset 0 unterminated"},
        {Doc("<a><"), "tag at offset 3 unterminated"},
        {Doc("<a><!"), "tag at offset 3 unterminated"},
        {Doc("<a><!-x--></a>"), "Incorrect comment tag at offset 3"},
        {Doc("<a><![X[ ]]></a>"), "Incorrect tag at offset 3"},
        {Doc("<a><!X></a>"), "Incorrect ! tag at offset 3"},
        {Doc("<a><1/></a>"), "Incorrect tag name character at offset 3"},
        {Doc("<a>< b/></a>"), "Incorrect tag name character at offset 3"},
        // A markup declaration outside a document type declaration cannot be read at all.
        {Doc("<a><!ENTITY e 'v'></a>"), ""},
    };
    for (const Case& c : cases) {
        InspectableParser parser;
        EXPECT_FALSE(parser.SetDocument(c.doc)) << c.doc.toStdString();
        EXPECT_EQ(parser.GetError(), c.error) << c.doc.toStdString();
        // A failed parse leaves no root behind.
        EXPECT_EQ(parser.Records().size(), 1u);
        EXPECT_FALSE(parser.FindElement());
    }
}

TEST(NodeTreeParser, SkipsMarkupThatIsNotAnElement)
{
    // Comments, CDATA, processing instructions, a document type with quoted '>' and quoted '<' or
    // '>' in attribute values must not be taken as elements. Each document yields a root r with no
    // children.
    const char* const docs[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<r><!-- <x> </y> --><![CDATA[ <x> </y> ]]><?pi <x>?>t</r>",
        "<!DOCTYPE r [ <!ELEMENT r (x)> <!ATTLIST r a CDATA '>'> <!ENTITY e \"v>\"> <!NOTATION n SYSTEM 'n'> ]><r/>",
        "<!DOCTYPE r SYSTEM \"r.dtd\"><!-- c --><r></r><!-- after -->\n",
        "\t <r x='a>b' y=\"<\" z='\"'></r > ",
    };
    for (const char* doc : docs) {
        CNodeTreeParser parser;
        EXPECT_TRUE(parser.SetDocument(Doc(doc))) << doc << ": " << parser.GetError().toStdString();
        EXPECT_EQ(parser.GetError(), "");
        ASSERT_TRUE(parser.FindElement(QStringLiteral("r"))) << doc;
        EXPECT_FALSE(parser.FindChildElement()) << doc;
    }
}

TEST(NodeTreeParser, ByteOrderMarkIsDroppedBeforeOffsetsAreCounted)
{
    const QString body = Doc("<a><b/></a>");
    CNodeTreeParser withMark;
    // The byte order mark is dropped from the stored text. The error offsets, 6 and 3, are the
    // same as without the mark.
    ASSERT_TRUE(withMark.SetDocument(QChar(0xFEFF) + body));
    EXPECT_EQ(withMark.GetDocument(), body);
    CNodeTreeParser broken;
    EXPECT_FALSE(broken.SetDocument(QChar(0xFEFF) + Doc("<a><b></a>")));
    EXPECT_EQ(broken.GetError(), "End tag 'a' at offset 6 does not match start tag 'b' at offset 3");
}

TEST(NodeTreeParser, BuildsTheElementTable)
{
    InspectableParser parser;
    ASSERT_TRUE(parser.SetDocument(Doc("<r><a></a><b/><c>x</c></r>")));
    const auto& t = parser.Records();
    // Record 0 only points to the root as its firstChild; a link of 0 means none.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].firstChild, 1u);
    struct Expect {
        qsizetype start, length, endTagLength;
        bool empty;
        uint32_t depth, parent, firstChild, next, prev;
    } const expected[] = {
        {},
        {0, 26, 4, false, 0, 0, 2, 0, 1},
        {3, 7, 4, false, 1, 1, 0, 3, 4},
        {10, 4, 0, true, 1, 1, 0, 4, 2},
        {14, 8, 4, false, 1, 1, 0, 0, 3},
    };
    for (size_t i = 1; i < t.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].start, expected[i].start);
        EXPECT_EQ(t[i].length, expected[i].length);
        EXPECT_EQ(t[i].endTagLength, expected[i].endTagLength);
        EXPECT_EQ(t[i].emptyElement, expected[i].empty);
        EXPECT_EQ(t[i].depth, expected[i].depth);
        EXPECT_EQ(t[i].parent, expected[i].parent);
        EXPECT_EQ(t[i].firstChild, expected[i].firstChild);
        EXPECT_EQ(t[i].nextSibling, expected[i].next);
        EXPECT_EQ(t[i].prevSibling, expected[i].prev);
    }
}

// 3000 children make 3002 records: record 0, the root and the children. Record 2 is the first
// child, and its prevSibling is the last child, 3001.
TEST(NodeTreeParser, TableGrowsPastItsFirstGuess)
{
    QString doc = Doc("<r>");
    for (int i = 0; i < 3000; ++i)
        doc += QStringLiteral("<e n='%1'/>").arg(i);
    doc += Doc("</r>");
    InspectableParser parser;
    ASSERT_TRUE(parser.SetDocument(doc));
    EXPECT_EQ(parser.Records().size(), 3002u);
    EXPECT_EQ(parser.Records()[2].prevSibling, 3001u);
    ASSERT_TRUE(parser.FindElement());
    int count = 0;
    QString last;
    while (parser.FindChildElement(QStringLiteral("e"))) {
        ++count;
        last = parser.GetChildAttribute(QStringLiteral("n"));
    }
    EXPECT_EQ(count, 3000);
    EXPECT_EQ(last, "2999");
}

TEST(NodeTreeParser, NavigatesByName)
{
    CNodeTreeParser p;
    ASSERT_TRUE(p.SetDocument(Doc("<r><a i='1'/><b i='2'><c i='4'/><a i='5'/></b><a i='3'/></r>")));
    // Nothing is selected after SetDocument, so there is nothing to enter yet.
    EXPECT_FALSE(p.EnterElement());  // no main element yet
    EXPECT_FALSE(p.FindElement(QStringLiteral("R")));  // names are case-sensitive
    // With no main position, a child search first moves to the root.
    ASSERT_TRUE(p.FindChildElement(QStringLiteral("a")));
    EXPECT_EQ(p.GetTagName(), "r");
    EXPECT_EQ(p.GetChildAttribute(QStringLiteral("i")), "1");
    ASSERT_TRUE(p.FindChildElement(QStringLiteral("a")));
    EXPECT_EQ(p.GetChildAttribute(QStringLiteral("i")), "3");  // skips b and does not descend
    EXPECT_FALSE(p.FindChildElement(QStringLiteral("a")));
    EXPECT_EQ(p.GetChildAttribute(QStringLiteral("i")), "3");  // a failed search moves nothing

    p.ResetPos();
    ASSERT_TRUE(p.FindElement());
    ASSERT_TRUE(p.FindChildElement(QStringLiteral("b")));
    // Entering makes the child position the new main element and clears the child position.
    ASSERT_TRUE(p.EnterElement());
    EXPECT_EQ(p.GetTagName(), "b");
    EXPECT_EQ(p.GetAttribute(QStringLiteral("i")), "2");
    EXPECT_EQ(p.GetChildTagName(), "");
    ASSERT_TRUE(p.FindChildElement());
    EXPECT_EQ(p.GetChildAttribute(QStringLiteral("i")), "4");
    // FindElement searches the siblings after the current main element, here past b to the last a,
    // and clears the child position.
    ASSERT_TRUE(p.FindElement(QStringLiteral("a")));  // next sibling of b named a
    EXPECT_EQ(p.GetAttribute(QStringLiteral("i")), "3");
    EXPECT_EQ(p.GetChildTagName(), "");
    EXPECT_FALSE(p.FindElement());

    // Entering with no child position leaves no main element; a search starts over among
    // the children of the new parent.
    p.ResetPos();
    ASSERT_TRUE(p.FindElement());
    ASSERT_TRUE(p.EnterElement());
    // Entering the root with no child position leaves no main element. A second EnterElement
    // fails, and FindElement searches the root's children from the first, skipping a to reach b.
    EXPECT_EQ(p.GetTagName(), "");
    EXPECT_FALSE(p.EnterElement());
    ASSERT_TRUE(p.FindElement(QStringLiteral("b")));
    EXPECT_EQ(p.GetAttribute(QStringLiteral("i")), "2");
}

TEST(NodeTreeParser, ReadsAttributeTokens)
{
    CNodeTreeParser p;
    ASSERT_TRUE(p.SetDocument(Doc("<e a='1' b=\"2\" c=3 d = \"4\" checked e=\"a&gt;b\" f=\"x>y\" B='big'"
                                  " g=\"g\" h='h' name=\"b\" q=\"it's\"/>")));
    ASSERT_TRUE(p.FindElement());
    struct Case {
        const char* name;
        const char* value;
    } const cases[] = {
        {"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "a>b"}, {"f", "x>y"}, {"B", "big"},
        {"q", "it's"}, {"checked", ""}, {"x", ""}, {"", ""}, {"1", ""}, {"name", "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.GetAttribute(QString::fromUtf8(c.name)), c.value) << c.name;
    EXPECT_EQ(p.GetChildAttribute(QStringLiteral("a")), "");  // no child position
}

TEST(NodeTreeParser, DecodesReferencesInAttributeValues)
{
    struct Case {
        const char* raw;
        QString decoded;
    } const cases[] = {
        {"&lt;b&gt;", Doc("<b>")},
        {"&#65;&#x41;", Doc("AA")},
        {"&amp;&apos;&quot;", Doc("&'\"")},
        {"&amp;lt;", Doc("&lt;")},
        {"a&&lt;", Doc("a&<")},
        {"&unknown; &LT; &amp", Doc("&unknown; &LT; &amp")},
        {"&#0; &#; &#x; &#X41; &#x4G;", Doc("&#0; &#; &#x; &#X41; &#x4G;")},
        {"&#123456;|&#1234567;", QString::fromUcs4(U"\U0001E240|&#1234567;")},
        {"&#x1F600;&#x01F600;|&#x0001F600;", QString::fromUcs4(U"\U0001F600\U0001F600|&#x0001F600;")},
        {"&#x110000; &#xD800;", Doc("&#x110000; &#xD800;")},
        {"&#233;t&#xE9;", Doc("été")},
        {"&", Doc("&")},
    };
    for (const Case& c : cases) {
        CNodeTreeParser p;
        ASSERT_TRUE(p.SetDocument(QStringLiteral("<e v=\"%1\"/>").arg(QString::fromUtf8(c.raw)))) << c.raw;
        ASSERT_TRUE(p.FindElement());
        EXPECT_EQ(p.GetAttribute(QStringLiteral("v")), c.decoded) << c.raw;
    }
}

TEST(NodeTreeParser, AcceptsTheWholeRangeOfNameCharacters)
{
    CNodeTreeParser p;
    // Names may contain colons, underscores, digits after the first character and non-ASCII
    // letters, and may start with a colon.
    ASSERT_TRUE(p.SetDocument(Doc("<ns:Root_1><_x/><été/><:y/></ns:Root_1>")));
    ASSERT_TRUE(p.FindElement(QStringLiteral("ns:Root_1")));
    for (const char* name : {"_x", "été", ":y"})
        EXPECT_TRUE(p.FindChildElement(QString::fromUtf8(name))) << name;
}

}  // namespace
}  // namespace fendrake
