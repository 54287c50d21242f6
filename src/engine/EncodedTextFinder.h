// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/CodePage.h"

namespace fendrake {

// Finds a text in raw bytes whichever of these encodings the bytes use: UTF-8, UTF-16LE,
// UTF-16BE or a legacy 8-bit code page. Without case sensitivity every character also
// matches the characters that fold to the same one (simple Unicode case folding: "Ü" and
// "ü", "Σ", "σ" and "ς", "K", "k" and the Kelvin sign), one character for one, so "ß" does
// not match "SS". A character that the code page cannot hold leaves that encoding out.
// Thread safety: immutable after construction; safe for concurrent use.
class EncodedTextFinder {
public:
    EncodedTextFinder(const QString& text, bool caseSensitive, const CodePage& codePage);

    // Most bytes one hit can span; 0 when the text is empty.
    size_t longestHit() const { return longest_; }
    // Whether the whole of some hit lies in data[0, n).
    bool findIn(const char* data, size_t n) const;
    // The encodings the text can be written in (for tests): "UTF-8", "UTF-16LE", "UTF-16BE"
    // and the code page's name.
    std::vector<QString> encodings() const;

private:
    enum class Kind { Utf8, Utf16Le, Utf16Be, Legacy };
    // One way to write one character: at most four bytes, also as a masked 32-bit word of
    // the bytes in memory order.
    struct Unit {
        uint8_t length;
        char bytes[4];
        uint32_t word;
        uint32_t mask;
    };
    // The text in one encoding: for each character the ways to write it.
    struct Encoded {
        Kind kind;
        QString name;
        std::vector<Unit> units;
        std::vector<uint32_t> charStart;  // units of character i: [charStart[i], charStart[i+1])
    };
    // A hit may start only where byte x stands a bytes on and byte y b bytes on (a <= b <= 3).
    struct Probe {
        uint8_t a;
        uint8_t b;
        unsigned char x;
        unsigned char y;
    };
    // The probes of one pair of offsets as a table of the 65,536 byte pairs.
    struct Sieve {
        uint8_t a;
        uint8_t b;
        std::bitset<65536> pairs;
    };

    // One byte compared at one offset, and the probes as pairs of such tests by their first.
    struct Test {
        uint8_t offset;
        unsigned char byte;
    };
    struct Group {
        uint16_t first;
        std::vector<uint16_t> seconds;
    };

    struct Encoders;
    using Encoder = void (*)(char32_t, const CodePage&, std::vector<Unit>&);

    void addEncoding(Kind kind, QString name, const std::vector<std::vector<char32_t>>& chars, Encoder encode,
                     const CodePage& codePage);
    void buildFilter();
    void addProbes(const Encoded& e, uint8_t a, uint8_t b);
    bool matchesAt(const Encoded& e, const char* data, size_t n) const;
    bool anyMatchesAt(const char* data, size_t n) const;
    // Whether some probe allows a hit at i of data[0, n).
    bool sifted(const char* data, size_t i, size_t n) const;

    std::vector<Encoded> encoded_;
    size_t longest_ = 0;
    std::vector<Probe> probes_;
    std::vector<Sieve> sieves_;
    std::vector<Test> tests_;
    std::vector<Group> groups_;
    size_t maxProbeOffset_ = 0;
};

}  // namespace fendrake
