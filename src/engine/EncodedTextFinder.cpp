// SPDX-License-Identifier: MIT
#include "engine/EncodedTextFinder.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <cstring>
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

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

// The encoders append the ways to write one character; none when the encoding cannot.
struct EncodedTextFinder::Encoders {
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

EncodedTextFinder::EncodedTextFinder(const QString& text, bool caseSensitive, const CodePage& codePage) {
    std::vector<std::vector<char32_t>> chars;
    for (char32_t c : text.toUcs4())
        chars.push_back(variantsOf(c, caseSensitive));
    if (chars.empty())
        return;
    addEncoding(QStringLiteral("UTF-8"), chars, &Encoders::utf8, codePage);
    addEncoding(QStringLiteral("UTF-16LE"), chars, &Encoders::utf16le, codePage);
    addEncoding(QStringLiteral("UTF-16BE"), chars, &Encoders::utf16be, codePage);
    addEncoding(codePage.name(), chars, &Encoders::legacy, codePage);
    buildFilter();
}

void EncodedTextFinder::addEncoding(QString name, const std::vector<std::vector<char32_t>>& chars, Encoder encode,
                                    const CodePage& codePage) {
    Encoded e;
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
            const bool seen = std::any_of(e.units.begin() + e.charStart.back(), e.units.end(), [&u](const Unit& w) {
                return w.length == u.length && std::memcmp(w.bytes, u.bytes, u.length) == 0;
            });
            if (!seen)
                e.units.push_back(u);
            widest = std::max(widest, u.length);
        }
        longest += widest;
        e.charStart.push_back(uint32_t(e.units.size()));
    }
    // Two encodings may write the text alike (ASCII letters in UTF-8 and the code page).
    for (const Encoded& other : encoded_) {
        if (other.charStart == e.charStart &&
            std::equal(other.units.begin(), other.units.end(), e.units.begin(), [](const Unit& a, const Unit& b) {
                return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
            }))
            return;
    }
    longest_ = std::max(longest_, longest);
    encoded_.push_back(std::move(e));
}

void EncodedTextFinder::buildFilter() {
    const auto addPair = [this](unsigned char first, unsigned char second) {
        pairs_.set(size_t(first) << 8 | second);
        auto lead = std::find_if(leads_.begin(), leads_.end(), [first](const Lead& l) { return l.first == first; });
        if (lead == leads_.end())
            lead = leads_.insert(leads_.end(), Lead{first, {}});
        if (std::find(lead->seconds.begin(), lead->seconds.end(), second) == lead->seconds.end())
            lead->seconds.push_back(second);
    };
    for (const Encoded& e : encoded_) {
        const bool oneChar = e.charStart.size() == 2;
        for (uint32_t k = e.charStart[0]; k < e.charStart[1]; ++k) {
            const Unit& u0 = e.units[k];
            const auto first = static_cast<unsigned char>(u0.bytes[0]);
            firsts_.set(first);
            if (u0.length >= 2) {
                addPair(first, static_cast<unsigned char>(u0.bytes[1]));
            } else if (!oneChar) {
                for (uint32_t j = e.charStart[1]; j < e.charStart[2]; ++j)
                    addPair(first, static_cast<unsigned char>(e.units[j].bytes[0]));
            } else {
                singleBytes_ = true;
                if (std::none_of(leads_.begin(), leads_.end(), [first](const Lead& l) { return l.first == first; }))
                    leads_.push_back(Lead{first, {}});
            }
        }
    }
}

bool EncodedTextFinder::matchesAt(const Encoded& e, const char* data, size_t n) const {
    size_t at = 0;
    for (size_t c = 0; c + 1 < e.charStart.size(); ++c) {
        bool matched = false;
        for (uint32_t k = e.charStart[c]; k < e.charStart[c + 1]; ++k) {
            const Unit& u = e.units[k];
            // The ways to write one character are prefix-free in every encoding used, so the
            // first that fits is the only one.
            if (u.length <= n - at && std::memcmp(data + at, u.bytes, u.length) == 0) {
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

bool EncodedTextFinder::findIn(const char* data, size_t n) const {
    if (encoded_.empty())
        return false;
    size_t i = 0;
#if defined(__SSE2__)
    // Sifts 16 places at a time by their first two bytes (or the first alone), when the
    // filter is small enough to stay in registers.
    constexpr size_t kMaxLeads = 8;
    constexpr size_t kMaxSeconds = 4;
    const bool fits = leads_.size() <= kMaxLeads &&
                      std::all_of(leads_.begin(), leads_.end(), [](const Lead& l) { return l.seconds.size() <= kMaxSeconds; });
    if (fits) {
        __m128i firstV[kMaxLeads];
        __m128i secondV[kMaxLeads][kMaxSeconds];
        for (size_t l = 0; l < leads_.size(); ++l) {
            firstV[l] = _mm_set1_epi8(char(leads_[l].first));
            for (size_t s = 0; s < leads_[l].seconds.size(); ++s)
                secondV[l][s] = _mm_set1_epi8(char(leads_[l].seconds[s]));
        }
        for (; i + 17 <= n; i += 16) {
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
            __m128i any = _mm_setzero_si128();
            for (size_t l = 0; l < leads_.size(); ++l) {
                const __m128i isFirst = _mm_cmpeq_epi8(b0, firstV[l]);
                if (singleBytes_) {
                    any = _mm_or_si128(any, isFirst);
                    continue;
                }
                __m128i isSecond = _mm_setzero_si128();
                for (size_t s = 0; s < leads_[l].seconds.size(); ++s)
                    isSecond = _mm_or_si128(isSecond, _mm_cmpeq_epi8(b1, secondV[l][s]));
                any = _mm_or_si128(any, _mm_and_si128(isFirst, isSecond));
            }
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(any));
            while (mask) {
                const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
                if (anyMatchesAt(data + at, n - at))
                    return true;
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; i < n; ++i) {
        const auto first = static_cast<unsigned char>(data[i]);
        if (!firsts_[first])
            continue;
        if (!singleBytes_ && (i + 1 >= n || !pairs_[size_t(first) << 8 | static_cast<unsigned char>(data[i + 1])]))
            continue;
        if (anyMatchesAt(data + i, n - i))
            return true;
    }
    return false;
}

std::vector<QString> EncodedTextFinder::encodings() const {
    std::vector<QString> names;
    for (const Encoded& e : encoded_)
        names.push_back(e.name);
    return names;
}

}  // namespace fendrake
