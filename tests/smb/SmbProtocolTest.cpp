// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/SmbProtocol.h"

namespace fendrake::smbproto {
namespace {

// Round-trip tests for the helper wire format. Writer builds a frame whose first four bytes hold a
// length that frameLength decodes, bodyOf checks that this length equals the rest of the frame and
// returns the body only, and Reader parses the body back field by field. The tests also cover
// credentials with and without the trailing flags byte, truncated and lying input, reply headers,
// the frame size limit, and the temporary part names placed beside a copy's target.
std::string bodyOf(Writer& w)
{
    const std::string& frame = w.frame();
    const auto* header = reinterpret_cast<const unsigned char*>(frame.data());
    EXPECT_EQ(frameLength(header), frame.size() - 4);
    return frame.substr(4);
}

TEST(SmbProtocol, FieldsRoundTrip)
{
    Writer w;
    Entry e{"Grüße \0x.txt", 0x1'0000'0001ull, 0x23, -5, 1614834367, 0x7FFF'FFFF'FFFF'FFFFll};
    // A literal passed as const char* stops at the embedded NUL. The name is therefore set again
    // with an explicit length of 10 bytes, so the NUL and the bytes after it are kept.
    e.name = std::string("Gr\xC3\xBC\xC3\x9F" "e \0x", 10);
    // Covers an empty string and a 70000-byte string whose length does not fit in 16 bits.
    w.u8(static_cast<std::uint8_t>(Op::ListFolder)).u32(0xDEADBEEF).i32(-2).u64(~0ull).i64(-1).str("").str(std::string(70000, 'z'));
    w.entry(e).share({"C$", kShareDisk});
    const std::string body = bodyOf(w);
    Reader r(body);
    EXPECT_EQ(static_cast<Op>(r.u8()), Op::ListFolder);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.u64(), ~0ull);
    EXPECT_EQ(r.i64(), -1);
    EXPECT_EQ(r.str(), "");
    EXPECT_EQ(r.str(), std::string(70000, 'z'));
    const Entry back = r.entry();
    EXPECT_EQ(back.name, e.name);
    EXPECT_EQ(back.size, e.size);
    EXPECT_EQ(back.attributes, e.attributes);
    EXPECT_EQ(back.created, e.created);
    EXPECT_EQ(back.modified, e.modified);
    EXPECT_EQ(back.accessed, e.accessed);
    const Share s = r.share();
    EXPECT_EQ(s.name, "C$");
    EXPECT_EQ(s.type, kShareDisk);
    // All fields are consumed, with nothing left over.
    EXPECT_TRUE(r.atEnd());
}

TEST(SmbProtocol, CredentialsRoundTripWithTheKerberosFlag)
{
    // Three cases: a full user, password and domain with Kerberos off; empty fields with Kerberos
    // on; and everything empty and off.
    for (const Credentials& c : {Credentials{"alice", "pw", "LAB", false}, Credentials{"", "", "", true},
                                 Credentials{"", "", "", false}}) {
        Writer w;
        w.credentials(c);
        const std::string body = bodyOf(w);
        Reader r(body);
        const Credentials back = r.credentials();
        EXPECT_TRUE(r.atEnd());
        EXPECT_EQ(back.user, c.user);
        EXPECT_EQ(back.password, c.password);
        EXPECT_EQ(back.domain, c.domain);
        EXPECT_EQ(back.kerberos, c.kerberos);
    }
}

TEST(SmbProtocol, CredentialsWithoutFlagsAreReadAndUnknownFlagsRefused)
{
    Writer plain;
    // With no flags byte at all, the credentials still read, with kerberos false.
    plain.str("bob").str("secret").str("");
    const std::string plainBody = bodyOf(plain);
    Reader r(plainBody);
    const Credentials c = r.credentials();
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(c.user, "bob");
    EXPECT_FALSE(c.kerberos);

    Writer unknown;
    // An unknown bit in the flags byte puts the reader in the failed state.
    unknown.str("").str("").str("").u8(kCredentialsKerberos | 0x80);
    const std::string unknownBody = bodyOf(unknown);
    Reader u(unknownBody);
    u.credentials();
    EXPECT_FALSE(u.ok());

    Writer trailing;
    // A byte after the flags is not consumed by credentials(), so atEnd stays false.
    trailing.str("").str("").str("").u8(kCredentialsKerberos).u8(0);
    const std::string trailingBody = bodyOf(trailing);
    Reader t(trailingBody);
    EXPECT_TRUE(t.credentials().kerberos);
    EXPECT_FALSE(t.atEnd());
}

TEST(SmbProtocol, TruncatedOrLyingBodiesFailWithoutReadingPastTheEnd)
{
    Writer w;
    w.str("hello").u64(42);
    const std::string body = bodyOf(w);
    // Every prefix shorter than the body must fail. After a failure, further reads return 0 and do
    // not read past the cut.
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
        Reader r(std::string_view(body).substr(0, cut));
        r.str();
        r.u64();
        EXPECT_FALSE(r.ok()) << cut;
        EXPECT_EQ(r.u32(), 0u);
    }
    // A string length far beyond the body.
    const std::string lying("\xFF\xFF\xFF\x7F" "abc", 7);
    // The declared length exceeds the 7 bytes present, so str() returns empty and the reader
    // fails.
    Reader r(lying);
    EXPECT_EQ(r.str(), "");
    EXPECT_FALSE(r.ok());
}

TEST(SmbProtocol, ReplyHeaderAndFrameLimits)
{
    Writer w = replyHeader(ReplyKind::Failed, 13);
    const std::string body = bodyOf(w);
    Reader r(body);
    EXPECT_EQ(static_cast<ReplyKind>(r.u8()), ReplyKind::Failed);
    EXPECT_EQ(r.i32(), 13);
    EXPECT_TRUE(r.atEnd());
    const unsigned char big[4] = {0x01, 0x00, 0x00, 0x04};
    // A frame header that decodes to more than kMaxFrame.
    EXPECT_GT(frameLength(big), kMaxFrame);
}

// The temporary name beside a copy's target stays a legal name wherever the target's is.
TEST(SmbProtocol, PartNamesStayWithinTheNameLimit)
{
    // 127 ASCII bytes plus 64 two-byte characters make 255 bytes. A cut at an odd offset could
    // therefore split a character.
    const std::string umlauts(127, 'x');  // then 64 two-byte characters
    std::string longUtf8 = umlauts;
    for (int i = 0; i < 64; ++i)
        longUtf8 += "\xC3\xBC";
    const struct {
        std::string name;
        bool kept;  // the whole name is kept, with the suffix
    } cases[] = {
        {"a.txt", true},
        {std::string(kMaxNameBytes - kPartSuffix.size(), 'a'), true},
        {std::string(kMaxNameBytes - kPartSuffix.size() + 1, 'a'), false},
        {std::string(253, 'b'), false},
        {std::string(255, 'c'), false},
        {longUtf8, false},
    };
    // Every part name fits within kMaxNameBytes and ends with kPartSuffix. Names up to
    // kMaxNameBytes minus the suffix length are kept whole; one byte more forces a cut.
    for (const auto& c : cases) {
        const std::string part = partName(c.name);
        EXPECT_LE(part.size(), kMaxNameBytes) << c.name.size();
        EXPECT_TRUE(part.size() > kPartSuffix.size() && part.compare(part.size() - kPartSuffix.size(), kPartSuffix.size(), kPartSuffix) == 0);
        if (c.kept) {
            EXPECT_EQ(part, c.name + std::string(kPartSuffix));
            continue;
        }
        // Cut at a character boundary, and two names alike at the start get different names.
        const std::string kept = part.substr(0, part.find('~', 100));
        EXPECT_EQ(c.name.compare(0, kept.size(), kept), 0);
        EXPECT_NE((static_cast<unsigned char>(c.name[kept.size()]) & 0xC0), 0x80u);
        EXPECT_NE(part, partName(c.name + "z"));
    }
}

}  // namespace
}  // namespace fendrake::smbproto
