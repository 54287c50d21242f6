// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engine/TextScanner.h"
#include "MemoryFile.h"

namespace fendrake {
namespace {

using test::MemoryFile;

QByteArray bytes(const char* data, size_t len) { return QByteArray(data, qsizetype(len)); }

bool fileContains(const QByteArray& content, const QString& text, bool caseSensitive = false,
                  qint64 maxRead = 1 << 30) {
    MemoryFile file(content, maxRead);
    TextScanner scanner(text, caseSensitive);
    return scanner.scanFile(file);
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
        {"gr\xc3\xbc\xc3\x9f" "e", QString::fromUtf8("GRÜßE"), false, false},  // only ASCII folds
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

TEST(TextScannerTest, ReadErrorMeansNoMatch) {
    QByteArray content(3 << 20, 'y');
    content.replace(2 << 20, 6, "needle");
    MemoryFile file(content, TextScanner::kBlockSize, TextScanner::kBlockSize);
    TextScanner scanner("needle", false);
    EXPECT_FALSE(scanner.scanFile(file));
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
