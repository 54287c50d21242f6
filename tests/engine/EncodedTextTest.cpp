// SPDX-License-Identifier: MIT
// A text beyond ASCII in the encodings files use: UTF-8, UTF-16 in both byte orders (with and
// without a byte-order mark) and an 8-bit code page, with and without case sensitivity.
#include <gtest/gtest.h>

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <iconv.h>

#include <random>

#include "MemoryFile.h"
#include "engine/CodePage.h"
#include "engine/TextScanner.h"

namespace fendrake {
namespace {

using test::MemoryFile;

enum class Enc { Utf8, Utf16Le, Utf16Be, Page };

const char* nameOf(Enc e) {
    switch (e) {
    case Enc::Utf8: return "UTF-8";
    case Enc::Utf16Le: return "UTF-16LE";
    case Enc::Utf16Be: return "UTF-16BE";
    case Enc::Page: return "code page";
    }
    return "";
}

// The test's own writer: Qt for the Unicode forms, iconv's encoding direction for the code
// page; a null array when the code page cannot hold the text.
QByteArray encode(const QString& text, Enc e, const char* page = "windows-1252") {
    switch (e) {
    case Enc::Utf8: return text.toUtf8();
    case Enc::Utf16Le: return QStringEncoder(QStringEncoder::Utf16LE)(text);
    case Enc::Utf16Be: return QStringEncoder(QStringEncoder::Utf16BE)(text);
    case Enc::Page: break;
    }
    iconv_t cd = iconv_open(page, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page;
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const bool held = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!held)
        return {};
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

QByteArray bom(Enc e) {
    switch (e) {
    case Enc::Utf8: return "\xEF\xBB\xBF";
    case Enc::Utf16Le: return "\xFF\xFE";
    case Enc::Utf16Be: return "\xFE\xFF";
    case Enc::Page: break;
    }
    return {};
}

// A file in that encoding holding the line "Dear <written>, see you." after the mark; null
// when the encoding cannot hold it.
QByteArray fileWith(const QString& written, Enc e, bool withBom, const char* page = "windows-1252") {
    const QString line = QStringLiteral("Dear ") + written + QStringLiteral(", see you.\r\n");
    const QByteArray body = encode(line, e, page);
    return body.isNull() ? body : (withBom ? bom(e) : QByteArray()) + body;
}

bool scan(const QByteArray& content, const QString& text, bool caseSensitive, const CodePage& page,
          qint64 maxRead = 1 << 30) {
    MemoryFile file(content, maxRead);
    TextScanner scanner(text, caseSensitive, page);
    return scanner.scanFile(file);
}

struct Row {
    const char* text;     // searched for
    const char* written;  // what the file holds in its place
    bool sensitiveFinds;  // found by a case-sensitive search
    bool foldedFinds;     // found by a search without case
};

// Each row in each encoding that can hold the written text, with and without a mark.
TEST(EncodedTextTest, TextInEveryEncodingAndCaseMode) {
    const Row rows[] = {
        {"Grüße", "Grüße", true, true},
        {"grüße", "GRÜßE", false, true},
        {"GRÜẞE", "grüße", false, true},   // capital sharp s; the code page holds only the small one
        {"Grüße", "Grüsse", false, false},  // one character is never two
        {"GRÜSSE", "Grüße", false, false},
        {"Grüße", "Grube", false, false},
        {"Ærøskøbing", "ærøskøbing", false, true},
        {"é", "café", true, true},            // a single character
        {"É", "café", false, true},
        {"naïve", "NAÏVE", false, true},
        {"naïve", "naive", false, false},
        {"µ", "μ", false, true},               // micro sign and Greek mu fold alike
        {"€100", "€100", true, true},          // the code page writes € as 0x80
        {"abc", "xABCx", false, true},         // ASCII, found in UTF-16 as before
        {"ABC", "xABCx", true, true},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        const QString written = QString::fromUtf8(row.written);
        for (Enc e : {Enc::Utf8, Enc::Utf16Le, Enc::Utf16Be, Enc::Page}) {
            for (bool withBom : {false, true}) {
                if (e == Enc::Page && withBom)
                    continue;
                const QByteArray content = fileWith(written, e, withBom);
                if (content.isNull())
                    continue;
                for (bool caseSensitive : {true, false}) {
                    const bool expected = caseSensitive ? row.sensitiveFinds : row.foldedFinds;
                    // Whole reads, then reads of a byte and of seven bytes: every piece boundary.
                    for (qint64 maxRead : {qint64(1) << 30, qint64(1), qint64(7)})
                        EXPECT_EQ(scan(content, text, caseSensitive, CodePage::defaultPage(), maxRead), expected)
                            << row.text << " in " << row.written << " as " << nameOf(e) << (withBom ? " with mark" : "")
                            << (caseSensitive ? " case-sensitive" : " without case") << ", reads of " << maxRead;
                }
            }
        }
    }
}

// A file that is the text alone, or ends with it: the last bytes of a file have no next
// piece to be looked at again with.
TEST(EncodedTextTest, TextAtTheVeryStartAndEnd) {
    for (const char* t : {"é", "ÿ", "Ωμ", "Grüße", "😀"}) {
        const QString text = QString::fromUtf8(t);
        for (Enc e : {Enc::Utf8, Enc::Utf16Le, Enc::Utf16Be, Enc::Page}) {
            const QByteArray alone = encode(text, e);
            if (alone.isNull())
                continue;
            for (const QByteArray& content : {alone, encode(QStringLiteral("x"), e) + alone, alone + encode(QStringLiteral("x"), e)})
                for (qint64 maxRead : {qint64(1) << 30, qint64(1)})
                    EXPECT_TRUE(scan(content, text, true, CodePage::defaultPage(), maxRead))
                        << t << " as " << nameOf(e) << " in " << content.size() << " bytes, reads of " << maxRead;
        }
    }
}

// Cyrillic in every Unicode form, and in the code page when the setting names one that holds it.
TEST(EncodedTextTest, CodePageIsTheOneChosen) {
    const QString text = QString::fromUtf8("Привет");
    const QString upper = QString::fromUtf8("ПРИВЕТ");
    const std::optional<CodePage> cyrillic = CodePage::byName(QStringLiteral("windows-1251"));
    const std::optional<CodePage> koi8 = CodePage::byName(QStringLiteral("KOI8-R"));
    ASSERT_TRUE(cyrillic && koi8);
    for (Enc e : {Enc::Utf8, Enc::Utf16Le, Enc::Utf16Be}) {
        EXPECT_TRUE(scan(fileWith(upper, e, false), text, false, CodePage::defaultPage())) << nameOf(e);
        EXPECT_FALSE(scan(fileWith(upper, e, false), text, true, CodePage::defaultPage())) << nameOf(e);
    }
    const QByteArray in1251 = fileWith(upper, Enc::Page, false, "windows-1251");
    const QByteArray inKoi8 = fileWith(upper, Enc::Page, false, "KOI8-R");
    EXPECT_FALSE(scan(in1251, text, false, CodePage::defaultPage()));
    EXPECT_TRUE(scan(in1251, text, false, *cyrillic));
    EXPECT_FALSE(scan(in1251, text, true, *cyrillic));
    EXPECT_FALSE(scan(inKoi8, text, false, *cyrillic));
    EXPECT_TRUE(scan(inKoi8, text, false, *koi8));
}

TEST(EncodedTextTest, CodePageNames) {
    EXPECT_TRUE(CodePage::byName(QStringLiteral("windows-1252")));
    EXPECT_TRUE(CodePage::byName(QStringLiteral(" CP1250 ")));
    EXPECT_TRUE(CodePage::byName(QStringLiteral("ISO-8859-15")));
    EXPECT_FALSE(CodePage::byName(QString()));
    EXPECT_FALSE(CodePage::byName(QStringLiteral("no-such-page")));
    EXPECT_FALSE(CodePage::byName(QStringLiteral("IBM037")));  // EBCDIC moves the ASCII letters
    EXPECT_EQ(CodePage::byNameOrDefault(QStringLiteral("no-such-page")).name(), QStringLiteral("windows-1252"));
    const CodePage page = CodePage::defaultPage();
    EXPECT_EQ(page.decode(0x80), U'€');
    EXPECT_EQ(page.decode(0xFC), U'ü');
    EXPECT_EQ(page.decode(0x81), CodePage::kNone);  // undefined in windows-1252
    // A double-byte page keeps only what one byte stands for.
    if (const std::optional<CodePage> sjis = CodePage::byName(QStringLiteral("SHIFT_JIS"))) {
        EXPECT_EQ(sjis->decode(0x82), CodePage::kNone);
        EXPECT_EQ(sjis->decode(0xB1), U'ｱ');
    }
}

// A hit cut by the scanner's own read at every place inside it, in every encoding.
TEST(EncodedTextTest, HitAcrossTheReadBoundary) {
    const QString text = QString::fromUtf8("Grüße");
    for (Enc e : {Enc::Utf8, Enc::Utf16Le, Enc::Utf16Be, Enc::Page}) {
        const QByteArray hit = encode(QString::fromUtf8("GRÜẞE").replace(QChar(0x1E9E), QChar(0xDF)), e);
        for (qsizetype into = 1; into < hit.size(); ++into) {
            QByteArray content(TextScanner::kBlockSize + 64, 'y');
            content.replace(TextScanner::kBlockSize - into, hit.size(), hit);
            EXPECT_TRUE(scan(content, text, false, CodePage::defaultPage())) << nameOf(e) << " cut " << into;
            // One byte short of the whole hit is no hit.
            content.replace(TextScanner::kBlockSize - into + hit.size() - 1, 1, "y");
            EXPECT_FALSE(scan(content, text, false, CodePage::defaultPage())) << nameOf(e) << " cut " << into;
        }
    }
}

// Random surroundings from the letters of the text in other cases and their look-alikes: a
// text placed in any case and encoding is found wherever the pieces fall, and a text with one
// letter swapped for another is not.
TEST(EncodedTextTest, FoundInRandomSurroundingsAndPieces) {
    std::mt19937 rng(2026);
    const QString letters = QString::fromUtf8("aAüÜßẞsSſkKKéÉ ");
    const Enc encodings[] = {Enc::Utf8, Enc::Utf16Le, Enc::Utf16Be};
    for (int round = 0; round < 400; ++round) {
        const Enc e = encodings[rng() % 3];
        QString text;
        for (int i = 1 + int(rng() % 4); i > 0; --i)
            text.append(letters[qsizetype(rng() % 15)]);
        if (text.trimmed().isEmpty() || std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
            text.append(QChar(0xFC));
        QString placed;
        for (QChar c : text)
            placed.append(rng() % 2 ? c.toUpper() : c.toLower());
        QString around;
        for (int i = int(rng() % 40); i > 0; --i)
            around.append(QChar(u'x'));
        const QByteArray content = encode(around + placed + around, e);
        TextScanner scanner(text, false);
        size_t at = 0;
        while (at < size_t(content.size()) && !scanner.found()) {
            const size_t piece = std::min(size_t(content.size()) - at, size_t(1 + rng() % 9));
            scanner.feed(content.constData() + at, qint64(piece));
            at += piece;
        }
        EXPECT_TRUE(scanner.found()) << text.toStdString() << " as " << placed.toStdString() << " in " << nameOf(e);
        // The text with a letter that matches nothing around it.
        TextScanner missing(text + QChar(0xF8), false);
        EXPECT_FALSE(missing.feed(content.constData(), content.size())) << text.toStdString();
    }
}

// The plain definition, by decoding: the text is there when, from some byte on, the bytes
// decode in one of the four encodings to characters that equal the text's one for one (after
// case folding, when the search ignores case).
bool referenceFinds(const QByteArray& content, const QString& text, bool caseSensitive) {
    const auto fold = [caseSensitive](QList<uint> chars) {
        if (!caseSensitive)
            for (uint& c : chars)
                c = QChar::toCaseFolded(c);
        return chars;
    };
    const QList<uint> wanted = fold(text.toUcs4());
    const qsizetype n = wanted.size();
    for (qsizetype start = 0; start < content.size(); ++start) {
        const QByteArray rest = content.mid(start);
        QList<QString> decoded = {QStringDecoder(QStringDecoder::Utf8)(rest.left(4 * n)),
                                  QStringDecoder(QStringDecoder::Utf16LE)(rest.left(4 * n)),
                                  QStringDecoder(QStringDecoder::Utf16BE)(rest.left(4 * n))};
        QString page;
        for (char byte : rest.left(n)) {
            const char32_t c = CodePage::defaultPage().decode(static_cast<unsigned char>(byte));
            page.append(c == CodePage::kNone ? QChar(0xFFFD) : QString::fromUcs4(&c, 1));
        }
        decoded.append(page);
        for (const QString& d : decoded) {
            if (fold(d.toUcs4()).mid(0, n) == wanted)
                return true;
        }
    }
    return false;
}

// Random byte soups of look-alike letters in all encodings, stray bytes between them, and
// random pieces, against the decoding definition.
TEST(EncodedTextTest, AgreesWithDecoding) {
    std::mt19937 rng(77);
    const QString letters = QString::fromUtf8("üÜßẞkKKsSſéÉaΣσς");
    const QByteArray strays("\x00\xFC\xC3\xDC\x1E\x9F", 6);
    int found = 0;
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int i = 1 + int(rng() % 3); i > 0; --i)
            text.append(letters[qsizetype(rng() % letters.size())]);
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
            text.append(QChar(0xE9));
        QByteArray content;
        for (int i = int(rng() % 12); i > 0; --i) {
            if (rng() % 4 == 0) {
                content.append(strays[qsizetype(rng() % strays.size())]);
                continue;
            }
            const QByteArray piece = encode(letters[qsizetype(rng() % letters.size())], Enc(rng() % 4));
            content.append(piece);
        }
        const bool caseSensitive = rng() % 2;
        TextScanner scanner(text, caseSensitive);
        for (qsizetype at = 0; at < content.size() && !scanner.found();) {
            const qsizetype piece = std::min<qsizetype>(content.size() - at, 1 + qsizetype(rng() % 5));
            scanner.feed(content.constData() + at, piece);
            at += piece;
        }
        const bool expected = referenceFinds(content, text, caseSensitive);
        found += expected;
        ASSERT_EQ(scanner.found(), expected) << "round " << round << " text " << text.toStdString() << " in "
                                             << content.toHex(' ').toStdString();
    }
    EXPECT_GT(found, 100);  // the soups do hold the texts often enough to matter
}

}  // namespace
}  // namespace fendrake
