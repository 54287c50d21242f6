// SPDX-License-Identifier: MIT
#include "engine/EncodedTextFinder.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fendrake {

namespace {

// Every cased letter lies in the first two planes.
constexpr char32_t kLastCased = 0x1FFFF;

// The characters that fold to each folded character, other than itself; built once.
const std::unordered_map<char32_t, std::vector<char32_t>>& foldedFrom() {
    // Scans every code point up to kLastCased once, on first use, and files each under the
    // character it folds to; "K" and the Kelvin sign both land in the list of "k". The
    // function-local static is initialised once even if threads call this together.
    static const std::unordered_map<char32_t, std::vector<char32_t>> table = [] {
        std::unordered_map<char32_t, std::vector<char32_t>> t;
        for (char32_t c = 0; c <= kLastCased; ++c) {
            const char32_t f = QChar::toCaseFolded(c);
            if (f != c)
                t[f].push_back(c);
        }
        return t;
    }();
    return table;
}

// The character itself first, then the others of its case class.
std::vector<char32_t> variantsOf(char32_t c, bool caseSensitive) {
    // For "K" without case sensitivity the result is "K", "k", then the Kelvin sign: the folded
    // form and its class follow, with c itself not repeated.
    std::vector<char32_t> out{c};
    if (caseSensitive)
        return out;
    const char32_t folded = QChar::toCaseFolded(c);
    std::vector<char32_t> all{folded};
    const auto& table = foldedFrom();
    if (const auto it = table.find(folded); it != table.end())
        all.insert(all.end(), it->second.begin(), it->second.end());
    for (char32_t v : all) {
        if (std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    }
    return out;
}

// A lone surrogate has no UTF-8 or UTF-16 form, so both encoders write nothing for it.
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

// The encoders append the ways to write one character; none when the encoding cannot.
struct EncodedTextFinder::Encoders {
    // UTF-8 by code point range; U+00E9 becomes C3 A9, that is 0xC0 | (0xE9 >> 6) and 0x80 | (0xE9
    // & 0x3F).
    static void utf8(char32_t c, const CodePage&, std::vector<Unit>& out) {
        if (isSurrogate(c) || c > 0x10FFFF)
            return;
        Unit u{};
        if (c < 0x80) {
            u.length = 1;
            u.bytes[0] = char(c);
        } else if (c < 0x800) {
            u.length = 2;
            u.bytes[0] = char(0xC0 | (c >> 6));
            u.bytes[1] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            u.length = 3;
            u.bytes[0] = char(0xE0 | (c >> 12));
            u.bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
            u.bytes[2] = char(0x80 | (c & 0x3F));
        } else {
            u.length = 4;
            u.bytes[0] = char(0xF0 | (c >> 18));
            u.bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
            u.bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
            u.bytes[3] = char(0x80 | (c & 0x3F));
        }
        out.push_back(u);
    }

    // Above U+FFFF a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D and 0xDE00;
    // each 16-bit unit is then laid out high byte first or low byte first.
    static void utf16(char32_t c, bool bigEndian, std::vector<Unit>& out) {
        if (isSurrogate(c) || c > 0x10FFFF)
            return;
        char16_t units[2];
        int count = 1;
        if (c < 0x10000) {
            units[0] = char16_t(c);
        } else {
            units[0] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            units[1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            count = 2;
        }
        Unit u{};
        u.length = uint8_t(2 * count);
        for (int i = 0; i < count; ++i) {
            const char high = char(units[i] >> 8);
            const char low = char(units[i] & 0xFF);
            u.bytes[2 * i] = bigEndian ? high : low;
            u.bytes[2 * i + 1] = bigEndian ? low : high;
        }
        out.push_back(u);
    }
    static void utf16le(char32_t c, const CodePage&, std::vector<Unit>& out) { utf16(c, false, out); }
    static void utf16be(char32_t c, const CodePage&, std::vector<Unit>& out) { utf16(c, true, out); }

    // Every byte the code page decodes to c is one way to write it, so a character may get several
    // units or none; kNone is never a code point of the text.
    static void legacy(char32_t c, const CodePage& page, std::vector<Unit>& out) {
        for (int b = 0; b < 256; ++b) {
            if (page.decode(static_cast<unsigned char>(b)) == c) {
                Unit u{};
                u.length = 1;
                u.bytes[0] = char(b);
                out.push_back(u);
            }
        }
    }
};

// Empty text leaves encoded_ empty, so findIn answers false and longestHit is 0. The order counts:
// addEncoding drops the later of two identical encodings, so the code page is the one left out
// when it writes the text as UTF-8 does.
EncodedTextFinder::EncodedTextFinder(const QString& text, bool caseSensitive, const CodePage& codePage) {
    std::vector<std::vector<char32_t>> chars;
    for (char32_t c : text.toUcs4())
        chars.push_back(variantsOf(c, caseSensitive));
    if (chars.empty())
        return;
    addEncoding(Kind::Utf8, QStringLiteral("UTF-8"), chars, &Encoders::utf8, codePage);
    addEncoding(Kind::Utf16Le, QStringLiteral("UTF-16LE"), chars, &Encoders::utf16le, codePage);
    addEncoding(Kind::Utf16Be, QStringLiteral("UTF-16BE"), chars, &Encoders::utf16be, codePage);
    addEncoding(Kind::Legacy, codePage.name(), chars, &Encoders::legacy, codePage);
    buildFilter();
}

void EncodedTextFinder::addEncoding(Kind kind, QString name, const std::vector<std::vector<char32_t>>& chars,
                                    Encoder encode, const CodePage& codePage) {
    // charStart starts at 0 and gains one entry per character, so its size is the character count
    // plus one.
    Encoded e;
    e.kind = kind;
    e.name = std::move(name);
    e.charStart.push_back(0);
    size_t longest = 0;
    for (const std::vector<char32_t>& variants : chars) {
        std::vector<Unit> units;
        for (char32_t v : variants)
            encode(v, codePage, units);
        if (units.empty())
            return;  // this character cannot be written so: the text never is
        uint8_t widest = 0;
        for (const Unit& u : units) {
            // Two variants can encode to the same bytes; within one character only the first copy
            // is kept.
            const bool seen = std::any_of(e.units.begin() + e.charStart.back(), e.units.end(), [&u](const Unit& w) {
                return w.length == u.length && std::memcmp(w.bytes, u.bytes, u.length) == 0;
            });
            if (!seen) {
                Unit w = u;
                // The mask has 0xFF over the unit's bytes and 0 beyond, in memory order like the
                // word matchesAt copies from data, so four bytes compare at once on either byte
                // order.
                unsigned char ones[4] = {};
                std::memset(ones, 0xFF, w.length);
                std::memcpy(&w.mask, ones, 4);
                std::memcpy(&w.word, w.bytes, 4);
                w.word &= w.mask;
                e.units.push_back(w);
            }
            widest = std::max(widest, u.length);
        }
        // longest sums each character's widest way, the most bytes a hit can span: "ab" in
        // UTF-16LE gives 2 + 2 = 4.
        longest += widest;
        e.charStart.push_back(uint32_t(e.units.size()));
    }
    // Two encodings may write the text alike (ASCII letters in UTF-8 and the code page).
    for (const Encoded& other : encoded_) {
        // Equal charStart means equal unit counts, so the three-iterator std::equal stays within
        // e.units.
        if (other.charStart == e.charStart &&
            std::equal(other.units.begin(), other.units.end(), e.units.begin(), [](const Unit& a, const Unit& b) {
                return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
            }))
            return;
    }
    longest_ = std::max(longest_, longest);
    encoded_.push_back(std::move(e));
}

// Which two of the first four bytes of a hit sift the places best: for UTF-16 the bytes that
// carry the first two characters' low halves (the high halves of Latin and Cyrillic text are
// nearly all alike), for the one-byte-per-letter forms the first two bytes.
void EncodedTextFinder::buildFilter() {
    for (const Encoded& e : encoded_) {
        // shortest is the fewest bytes any hit in this encoding has; each character has at least
        // one unit of length one or more, so it is at least 1.
        size_t shortest = 0;
        for (size_t c = 0; c + 1 < e.charStart.size(); ++c) {
            uint8_t least = 4;
            for (uint32_t k = e.charStart[c]; k < e.charStart[c + 1]; ++k)
                least = std::min(least, e.units[k].length);
            shortest += least;
        }
        uint8_t a = 0;
        uint8_t b = 1;
        if (e.kind == Kind::Utf16Le)
            b = 2;
        else if (e.kind == Kind::Utf16Be) {
            a = 1;
            b = 3;
        }
        // A hit shorter than that: the last byte it surely has.
        b = uint8_t(std::min<size_t>(b, shortest - 1));
        // For one ASCII character in UTF-8 shortest is 1, so b falls to 0 and a to 0: both probes
        // read the first byte.
        a = std::min(a, b);
        addProbes(e, a, b);
    }
    // The vector loop compares each distinct (offset, byte) once per block and combines.
    const auto testIndex = [this](uint8_t offset, unsigned char byte) {
        // Each distinct (offset, byte) gets one Test index; a Group gathers every second test
        // paired with one first test, so a place passes when the first holds and any of its
        // seconds does.
        const auto same = [offset, byte](const Test& t) { return t.offset == offset && t.byte == byte; };
        auto it = std::find_if(tests_.begin(), tests_.end(), same);
        if (it == tests_.end())
            it = tests_.insert(tests_.end(), Test{offset, byte});
        return uint16_t(it - tests_.begin());
    };
    for (const Probe& probe : probes_) {
        const uint16_t first = testIndex(probe.a, probe.x);
        const uint16_t second = testIndex(probe.b, probe.y);
        auto group = std::find_if(groups_.begin(), groups_.end(), [first](const Group& g) { return g.first == first; });
        if (group == groups_.end())
            group = groups_.insert(groups_.end(), Group{first, {}});
        if (std::find(group->seconds.begin(), group->seconds.end(), second) == group->seconds.end())
            group->seconds.push_back(second);
    }
}

// Every way the first characters can start the hit gives the bytes at offsets a and b.
void EncodedTextFinder::addProbes(const Encoded& e, uint8_t a, uint8_t b) {
    char prefix[8];
    // Tries every combination of the leading characters' units until the prefix passes offset b or
    // the characters run out; since b is below shortest, prefix[b] is written either way, and
    // length stays at most b + 4, within prefix. Case-insensitive "ab" in UTF-8 gives four probes:
    // "a" or "A" at 0 with "b" or "B" at 1.
    const std::function<void(size_t, size_t)> walk = [&](size_t c, size_t length) {
        if (length > b || c + 1 >= e.charStart.size()) {
            const Probe probe{a, b, static_cast<unsigned char>(prefix[a]), static_cast<unsigned char>(prefix[b])};
            if (std::none_of(probes_.begin(), probes_.end(), [&probe](const Probe& q) {
                    return q.a == probe.a && q.b == probe.b && q.x == probe.x && q.y == probe.y;
                }))
                probes_.push_back(probe);
            return;
        }
        for (uint32_t k = e.charStart[c]; k < e.charStart[c + 1]; ++k) {
            std::memcpy(prefix + length, e.units[k].bytes, e.units[k].length);
            walk(c + 1, length + e.units[k].length);
        }
    };
    walk(0, 0);
    maxProbeOffset_ = std::max<size_t>(maxProbeOffset_, b);
    // Encodings with the same offsets share one Sieve, whose table takes every probe with those
    // offsets, indexed as x << 8 | y.
    auto sieve = std::find_if(sieves_.begin(), sieves_.end(), [a, b](const Sieve& s) { return s.a == a && s.b == b; });
    if (sieve == sieves_.end())
        sieve = sieves_.insert(sieves_.end(), Sieve{a, b, {}});
    for (const Probe& probe : probes_) {
        if (probe.a == a && probe.b == b)
            sieve->pairs.set(size_t(probe.x) << 8 | probe.y);
    }
}

bool EncodedTextFinder::matchesAt(const Encoded& e, const char* data, size_t n) const {
    // at advances by the length of the unit that fit, so the next character is tested where this
    // one ended.
    size_t at = 0;
    for (size_t c = 0; c + 1 < e.charStart.size(); ++c) {
        bool matched = false;
        const size_t left = n - at;
        uint32_t word = 0;
        // With four or more bytes left a unit is tested by one masked word compare; nearer the end
        // by a byte compare that first checks the unit fits in what is left.
        if (left >= 4)
            std::memcpy(&word, data + at, 4);
        for (uint32_t k = e.charStart[c]; k < e.charStart[c + 1]; ++k) {
            const Unit& u = e.units[k];
            // The ways to write one character are prefix-free in every encoding used, so the
            // first that fits is the only one.
            const bool fits = left >= 4 ? (word & u.mask) == u.word
                                        : u.length <= left && std::memcmp(data + at, u.bytes, u.length) == 0;
            if (fits) {
                at += u.length;
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

bool EncodedTextFinder::anyMatchesAt(const char* data, size_t n) const {
    return std::any_of(encoded_.begin(), encoded_.end(), [&](const Encoded& e) { return matchesAt(e, data, n); });
}

bool EncodedTextFinder::sifted(const char* data, size_t i, size_t n) const {
    return std::any_of(sieves_.begin(), sieves_.end(), [data, i, n](const Sieve& s) {
        // Too near the end to tell: the match itself will say.
        if (i + s.b >= n)
            return true;
        return bool(s.pairs[size_t(static_cast<unsigned char>(data[i + s.a])) << 8 | static_cast<unsigned char>(data[i + s.b])]);
    });
}

bool EncodedTextFinder::findIn(const char* data, size_t n) const {
    if (encoded_.empty())
        return false;
    size_t i = 0;
#if defined(__SSE2__)
    // Sifts 16 places at a time when the distinct byte tests are few.
    constexpr size_t kMaxTests = 32;
    if (tests_.size() <= kMaxTests) {
        // One broadcast register per Test; with more than kMaxTests tests the whole buffer goes
        // through the scalar loop.
        __m128i value[kMaxTests];
        for (size_t t = 0; t < tests_.size(); ++t)
            value[t] = _mm_set1_epi8(char(tests_[t].byte));
        // The bound keeps every load inside data: the load at offset k reads bytes i + k to i + k
        // + 15, and k is at most maxProbeOffset_.
        for (; i + 16 + maxProbeOffset_ <= n; i += 16) {
            __m128i at[4];
            for (size_t k = 0; k <= maxProbeOffset_; ++k)
                at[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + k));
            __m128i equal[kMaxTests];
            for (size_t t = 0; t < tests_.size(); ++t)
                equal[t] = _mm_cmpeq_epi8(at[tests_[t].offset], value[t]);
            __m128i any = _mm_setzero_si128();
            for (const Group& group : groups_) {
                __m128i second = _mm_setzero_si128();
                for (uint16_t j : group.seconds)
                    second = _mm_or_si128(second, equal[j]);
                // A lane is set when, for some group, its first test and at least one of its
                // seconds hold, the same condition the sieves check one place at a time.
                any = _mm_or_si128(any, _mm_and_si128(equal[group.first], second));
            }
            // One bit per start in the block; __builtin_ctz takes the lowest and mask &= mask - 1
            // clears it, so candidates are tried left to right.
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(any));
            while (mask) {
                const size_t start = i + static_cast<size_t>(__builtin_ctz(mask));
                if (anyMatchesAt(data + start, n - start))
                    return true;
                mask &= mask - 1;
            }
        }
    }
#endif
    // Resumes where the vector loop stopped, covering the last bytes of the buffer, or all of it
    // when the vector loop did not run.
    for (; i < n; ++i) {
        if (sifted(data, i, n) && anyMatchesAt(data + i, n - i))
            return true;
    }
    return false;
}

std::vector<QString> EncodedTextFinder::encodings() const {
    // Only encodings that passed the duplicate check in addEncoding, in the order they were added.
    std::vector<QString> names;
    for (const Encoded& e : encoded_)
        names.push_back(e.name);
    return names;
}

}  // namespace fendrake
