// SPDX-License-Identifier: MIT
#include "platform/SmbProtocol.h"

#include <cstdio>

namespace fendrake::smbproto {

Writer& Writer::u8(std::uint8_t v)
{
    buf_.push_back(static_cast<char>(v));
    return *this;
}

// Least significant byte first: 0x01020304 is written as 04 03 02 01.
Writer& Writer::u32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        buf_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

Writer& Writer::u64(std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        buf_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

Writer& Writer::str(std::string_view v)
{
    u32(static_cast<std::uint32_t>(v.size()));
    buf_.append(v);
    return *this;
}

// Fields are written in the same order Reader::entry reads them; changing one side breaks the
// other.
Writer& Writer::entry(const Entry& e)
{
    return str(e.name).u64(e.size).u32(e.attributes).i64(e.created).i64(e.modified).i64(e.accessed);
}

Writer& Writer::share(const Share& s)
{
    return str(s.name).u32(s.type);
}

Writer& Writer::credentials(const Credentials& c)
{
    str(c.user).str(c.password).str(c.domain);
    // The flag byte is always written, even though readers accept its absence.
    return u8(c.kerberos ? kCredentialsKerberos : 0);
}

// maxLen is written as a provisional length and maxLen bytes are reserved. The returned pointer
// stays valid only until the buffer next changes size.
char* Writer::strSpace(std::uint32_t maxLen)
{
    u32(maxLen);
    openString_ = buf_.size();
    buf_.resize(buf_.size() + maxLen);
    return buf_.data() + openString_;
}

void Writer::strCommit(std::uint32_t len)
{
    // Cuts the reserved space down to len bytes, then patches the four length bytes just before
    // openString_.
    buf_.resize(openString_ + len);
    for (int i = 0; i < 4; ++i)
        buf_[openString_ - 4 + i] = static_cast<char>((len >> (8 * i)) & 0xFF);
}

const std::string& Writer::frame()
{
    // The body length excludes the 4-byte prefix; a Writer holding only a u8 gets prefix 1.
    // Calling frame() again rewrites the prefix for the current size.
    const auto n = static_cast<std::uint32_t>(buf_.size() - 4);
    for (int i = 0; i < 4; ++i)
        buf_[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return buf_;
}

bool Reader::take(std::size_t n)
{
    // The subtraction cannot wrap because pos_ never passes data_.size(). take only checks and
    // never advances, and once ok_ is false every later read fails.
    if (!ok_ || data_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

std::uint8_t Reader::u8()
{
    if (!take(1))
        return 0;
    return static_cast<std::uint8_t>(data_[pos_++]);
}

std::uint32_t Reader::u32()
{
    if (!take(4))
        return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(data_[pos_++])) << (8 * i);
    return v;
}

std::uint64_t Reader::u64()
{
    if (!take(8))
        return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(data_[pos_++])) << (8 * i);
    return v;
}

std::string_view Reader::strView()
{
    const std::uint32_t n = u32();
    if (!take(n))
        return {};
    // The view points into the frame body and is valid only while that body lives.
    std::string_view v = data_.substr(pos_, n);
    pos_ += n;
    return v;
}

std::string Reader::str()
{
    return std::string(strView());
}

Entry Reader::entry()
{
    Entry e;
    e.name = str();
    e.size = u64();
    e.attributes = u32();
    e.created = i64();
    e.modified = i64();
    e.accessed = i64();
    return e;
}

Share Reader::share()
{
    Share s;
    s.name = str();
    s.type = u32();
    return s;
}

Credentials Reader::credentials()
{
    Credentials c;
    c.user = str();
    c.password = str();
    c.domain = str();
    // The flag byte is read only when bytes remain, so a three-string body from an older client
    // decodes with kerberos false.
    if (ok_ && pos_ < data_.size()) {
        const std::uint8_t flags = u8();
        if (flags & ~std::uint8_t(kCredentialsKerberos))
            ok_ = false;
        c.kerberos = (flags & kCredentialsKerberos) != 0;
    }
    return c;
}

std::uint32_t frameLength(const unsigned char header[4])
{
    return std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 | std::uint32_t(header[2]) << 16 |
           std::uint32_t(header[3]) << 24;
}

Writer replyHeader(ReplyKind kind, std::int32_t error)
{
    Writer w;
    w.u8(static_cast<std::uint8_t>(kind)).i32(error);
    return w;
}

std::string partName(std::string_view name)
{
    if (name.size() + kPartSuffix.size() <= kMaxNameBytes)
        return std::string(name) + std::string(kPartSuffix);
    // A 32-bit FNV-1a hash of the whole name, so long names that share the kept prefix still get
    // different temporary names.
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char tag[10];
    std::snprintf(tag, sizeof tag, "~%08x", static_cast<unsigned>(hash));
    // 255 minus the 14-byte suffix minus the 9-character "~xxxxxxxx" tag keeps 232 bytes, so the
    // result is exactly 255 bytes, less when it backs up. Names of up to 241 bytes take the short
    // path above.
    std::size_t keep = kMaxNameBytes - kPartSuffix.size() - 9;
    // Never cut inside a UTF-8 sequence: back up over continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return std::string(name.substr(0, keep)) + tag + std::string(kPartSuffix);
}

}  // namespace fendrake::smbproto
