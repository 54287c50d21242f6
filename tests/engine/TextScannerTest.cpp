// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/TextScanner.h"
#include "MemoryFile.h"

namespace fendrake {
namespace {

using test::MemoryFile;

QByteArray bytes(const char* data, size_t len) { return QByteArray(data, qsizetype(len)); }

// Read with copies and without (as from an SMB helper's slot): both must agree.
bool fileContains(const QByteArray& content, const QString& text, bool caseSensitive = false,
                  qint64 maxRead = 1 << 30) {
    MemoryFile file(content, maxRead);
    TextScanner scanner(text, caseSensitive);
    const bool found = scanner.scanFile(file);
    MemoryFile inPlace(content, maxRead, -1, true);
    EXPECT_EQ(scanner.scanFile(inPlace), found) << "read in place";
    return found;
}

struct TextCase {
    QByteArray content;
    QString text;
    bool caseSensitive;
    bool found;
};

TEST(TextScannerTest, FindsTheTextInTheCleanedStream) {
    const TextCase cases[] = {
        {"xabcx", "ABC", false, true},
        {"xabcx", "ABC", true, false},
        {"xABCx", "ABC", true, true},
        {"", "abc", false, false},
        {bytes("x\0A\0B\0C\0x\0", 10), "abc", false, true},  // UTF-16LE
        {"gr\xc3\xbc\xc3\x9f" "e", QString::fromUtf8("GRÜßE"), false, true},  // Ü folds as well
        {"gr\xc3\xbc\xc3\x9f" "e", QString::fromUtf8("GRÜßE"), true, false},
        {"gr\xc3\xbc\xc3\x9f" "e", QString::fromUtf8("grüße"), false, true},
        {"abc", " a", false, true},  // the leading blanks belong to the stream
        {"abc", "  a", false, true},
        {"abc", " b", false, false},
        {"x", " ", false, true},
        {"", " ", false, true},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(fileContains(c.content, c.text, c.caseSensitive), c.found) << c.content.toStdString();
}

// The squeeze of zero bytes must not leave stale bytes behind: "ab\0c" holds "abc", not "cc".
TEST(TextScannerTest, RemovedZerosLeaveNoStaleBytes) {
    const QByteArray content = bytes("ab\0c", 4);
    EXPECT_FALSE(fileContains(content, "cc"));
    EXPECT_FALSE(fileContains(content, "bcc"));
    EXPECT_TRUE(fileContains(content, "abc"));
}

TEST(TextScannerTest, AllZeroStretchJoinsItsNeighboursWithoutBlanks) {
    QByteArray content = "xab";
    content.append(QByteArray(3 << 20, '\0'));
    content.append("cx");
    EXPECT_TRUE(fileContains(content, "abc"));
    EXPECT_FALSE(fileContains(content, " c"));
    EXPECT_FALSE(fileContains(content, "b "));
}

TEST(TextScannerTest, FindsTextAcrossEveryReadBoundary) {
    for (qint64 cut = TextScanner::kBlockSize - 6; cut <= TextScanner::kBlockSize; ++cut) {
        QByteArray content(TextScanner::kBlockSize * 2, 'y');
        content.replace(cut, 6, "needle");
        EXPECT_TRUE(fileContains(content, "NEEDLE")) << cut;
    }
    // Tiny reads: each byte arrives alone.
    EXPECT_TRUE(fileContains("0123needle456", "needle", true, 1));
    EXPECT_FALSE(fileContains("0123needl456", "needle", true, 1));
}

TEST(TextScannerTest, KnownSizeSavesTheEndOfFileRead) {
    // The read error behind the known size is never reached.
    MemoryFile file("xxneedlexx", 1 << 30, 10);
    TextScanner scanner("needle", false);
    EXPECT_TRUE(scanner.scanFile(file, nullptr, 10));
    MemoryFile plain("xxxxxxxxxx", 1 << 30, 10);
    EXPECT_FALSE(scanner.scanFile(plain, nullptr, 10));
    // A file that grew since the listing is read only up to the size listed and a bit more
    // (whatever the last read brought), a shorter one to its end.
    MemoryFile shorter("abc", 2);
    EXPECT_FALSE(scanner.scanFile(shorter, nullptr, 100));
}

TEST(TextScannerTest, ReadErrorMeansNoMatch) {
    QByteArray content(3 << 20, 'y');
    content.replace(2 << 20, 6, "needle");
    TextScanner scanner("needle", false);
    for (bool inPlace : {false, true}) {
        MemoryFile file(content, TextScanner::kBlockSize, TextScanner::kBlockSize, inPlace);
        EXPECT_FALSE(scanner.scanFile(file)) << inPlace;
        MemoryFile whole(content, TextScanner::kBlockSize, -1, inPlace);
        EXPECT_TRUE(scanner.scanFile(whole)) << inPlace;
    }
}

// The stream definition written out plainly: L blanks, then the bytes without zeros, folded.
bool referenceContains(const std::string& content, std::string text, bool caseSensitive) {
    std::string stream(text.size(), ' ');
    for (char c : content)
        if (c != 0)
            stream.push_back(c);
    if (!caseSensitive) {
        for (std::string* s : {&stream, &text})
            for (char& c : *s)
                if (c >= 'a' && c <= 'z')
                    c = char(c - 32);
    }
    return stream.find(text) != std::string::npos;
}

// Random contents from a small alphabet (zeros, both cases, a high byte), random ASCII texts
// and random piece sizes, against the plain definition.
TEST(TextScannerTest, AgreesWithThePlainDefinition) {
    std::mt19937 rng(12345);
    const char alphabet[] = {'a', 'A', 'b', 'B', ' ', '\0', '\0', char(0xC3)};
    for (int round = 0; round < 3000; ++round) {
        std::string content(size_t(rng() % 200), ' ');
        for (char& c : content)
            c = alphabet[rng() % sizeof alphabet];
        std::string text(size_t(1 + rng() % 20), ' ');
        for (char& c : text) {
            do
                c = alphabet[rng() % sizeof alphabet];
            while (c == 0 || c == char(0xC3));
        }
        const bool caseSensitive = rng() % 2;
        TextScanner scanner(QString::fromLatin1(text.data(), qsizetype(text.size())), caseSensitive);
        size_t at = 0;
        while (at < content.size() && !scanner.found()) {
            const size_t piece = std::min(content.size() - at, size_t(1 + rng() % 40));
            scanner.feed(content.data() + at, qint64(piece));
            at += piece;
        }
        ASSERT_EQ(scanner.found(), referenceContains(content, text, caseSensitive))
            << "round " << round << " text '" << text << "'";
    }
}

// Long contents of the shapes the cleaning handles block by block (no zeros, ASCII text in
// UTF-16 either way round and at either alignment, zeros only, and mixes of these within one
// block), read whole and in odd pieces, with texts placed across block edges: against the
// plain definition.
TEST(TextScannerTest, AgreesWithThePlainDefinitionOnLongContents) {
    const auto utf16 = [](const std::string& narrow, bool bigEndian, bool offset) {
        std::string wide(offset ? 1 : 0, 'q');
        for (char c : narrow) {
            wide.push_back(bigEndian ? '\0' : c);
            wide.push_back(bigEndian ? c : '\0');
        }
        return wide;
    };
    std::string letters;
    for (int i = 0; i < 300; ++i)
        letters.push_back(char("aBcDeFgHiJ"[i % 10]));
    std::string binary;
    for (int i = 0; i < 600; ++i)
        binary.push_back(char((i * 13 + 5) % 253));
    const std::string mixed = "Ab" + utf16("cd", false, false) + std::string(7, '\0') + "\xc3" + utf16("efgh", true, false);
    const std::string contents[] = {
        letters + "needle" + letters,
        utf16(letters + "needle" + letters, false, false),
        utf16(letters + "needle" + letters, false, true),
        utf16(letters + "needle" + letters, true, false),
        utf16(letters + "NEEDLE" + letters, true, true),
        binary + "nee" + std::string(40, '\0') + "dle" + binary,
        std::string(100, '\0') + utf16("nee", false, false) + "dle" + std::string(50, '\0'),
        mixed + mixed + mixed + "needle" + mixed,
        binary + mixed + letters,
    };
    const std::string texts[] = {"needle", "NEEDLE", "bcdefgh", "ghAb", "jaBcDeFgH", "xneedle"};
    int round = 0;
    for (const std::string& content : contents) {
        for (const std::string& text : texts) {
            for (bool caseSensitive : {false, true}) {
                for (size_t piece : {content.size(), size_t(1), size_t(15), size_t(17), size_t(100)}) {
                    TextScanner scanner(QString::fromLatin1(text.data(), qsizetype(text.size())), caseSensitive);
                    for (size_t at = 0; at < content.size() && !scanner.found(); at += piece)
                        scanner.feed(content.data() + at, qint64(std::min(piece, content.size() - at)));
                    EXPECT_EQ(scanner.found(), referenceContains(content, text, caseSensitive))
                        << "content " << round << " text '" << text << "' piece " << piece << " case " << caseSensitive;
                    // The same bytes read from a file, with copies and without.
                    EXPECT_EQ(fileContains(QByteArray(content.data(), qsizetype(content.size())),
                                           QString::fromLatin1(text.data(), qsizetype(text.size())), caseSensitive,
                                           qint64(piece)),
                              referenceContains(content, text, caseSensitive))
                        << "file, content " << round << " text '" << text << "' piece " << piece;
                }
            }
        }
        ++round;
    }
}

TEST(TextScannerTest, FeedAcrossPiecesAndReset) {
    TextScanner scanner("hello", false);
    EXPECT_FALSE(scanner.feed("xxhe", 4));
    EXPECT_FALSE(scanner.feed(bytes("\0l\0", 3).constData(), 3));
    EXPECT_TRUE(scanner.feed("LOxx", 4));
    EXPECT_TRUE(scanner.found());
    scanner.reset();
    EXPECT_FALSE(scanner.found());
    EXPECT_FALSE(scanner.feed("lo", 2));
}

}  // namespace
}  // namespace fendrake
