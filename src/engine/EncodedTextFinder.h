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
    // One way to write one character: at most four bytes.
    struct Unit {
        uint8_t length;
        char bytes[4];
    };
    // The text in one encoding: for each character the ways to write it.
    struct Encoded {
        QString name;
        std::vector<Unit> units;
        std::vector<uint32_t> charStart;  // units of character i: [charStart[i], charStart[i+1])
    };
    // A filter for where hits may start: the first two bytes of a hit, one first byte with
    // the second bytes that may follow it.
    struct Lead {
        unsigned char first;
        std::vector<unsigned char> seconds;
    };

    struct Encoders;
    using Encoder = void (*)(char32_t, const CodePage&, std::vector<Unit>&);

    void addEncoding(QString name, const std::vector<std::vector<char32_t>>& chars, Encoder encode,
                     const CodePage& codePage);
    void buildFilter();
    bool matchesAt(const Encoded& e, const char* data, size_t n) const;
    bool anyMatchesAt(const char* data, size_t n) const;

    std::vector<Encoded> encoded_;
    size_t longest_ = 0;
    // Some hit is a single byte long: only its first byte can sift the places.
    bool singleBytes_ = false;
    std::vector<Lead> leads_;
    std::bitset<65536> pairs_;  // first byte << 8 | second byte, for the places the vector loop leaves
    std::bitset<256> firsts_;
};

}  // namespace fendrake
