// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engine/run/LanNameResolver.h"

namespace fendrake {
namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// A NetBIOS answer: id, flags, counts (0 questions, 1 answer), the encoded name, NB, IN, TTL,
// length 6, flags and address.
QByteArray NetBiosAnswer(quint16 id, quint16 flags, QByteArray rdata) {
    QByteArray p = Bytes({id >> 8, id & 0xFF, flags >> 8, flags & 0xFF, 0, 0, 0, 1, 0, 0, 0, 0});
    p += LanNameResolver::NetBiosQuery("PC12", 0x20, 0, true).mid(12, 34);
    p += Bytes({0, 0x20, 0, 1, 0, 0, 0x0E, 0x10, 0, int(rdata.size())});
    p += rdata;
    return p;
}

TEST(LanNameResolver, NetBiosPackets) {
    // The encoding of "FRED" as a file server name, as the protocol's own example gives it.
    const QByteArray query = LanNameResolver::NetBiosQuery("fred", 0x20, 0x1234, true);
    EXPECT_EQ(query.left(12), Bytes({0x12, 0x34, 0x01, 0x10, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(query.mid(12, 34), QByteArray("\x20" "EGFCEFEECACACACACACACACACACACACA", 33) + QByteArray(1, '\0'));
    EXPECT_EQ(query.mid(46), Bytes({0, 0x20, 0, 1}));
    EXPECT_EQ(LanNameResolver::NetBiosQuery("SIXTEEN-LETTERSX", 0x00, 1, false).mid(12 + 31, 2), QByteArray("AA"));

    const QByteArray address = Bytes({0, 0, 10, 77, 0, 11});
    struct Case {
        const char* what;
        QByteArray packet;
        quint16 id;
        std::optional<quint32> expected;
    };
    const Case cases[] = {
        {"answer", NetBiosAnswer(7, 0x8500, address), 7, 0x0A4D000Bu},
        {"other transaction", NetBiosAnswer(8, 0x8500, address), 7, std::nullopt},
        {"a query, not an answer", NetBiosAnswer(7, 0x0110, address), 7, std::nullopt},
        {"negative answer", NetBiosAnswer(7, 0x8503, address), 7, std::nullopt},
        {"short record", NetBiosAnswer(7, 0x8500, address.left(4)), 7, std::nullopt},
        {"cut short", NetBiosAnswer(7, 0x8500, address).left(40), 7, std::nullopt},
        {"no address", NetBiosAnswer(7, 0x8500, Bytes({0, 0, 0, 0, 0, 0})), 7, std::nullopt},
        {"empty", QByteArray(), 7, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LanNameResolver::ParseNetBiosAnswer(c.packet, c.id), c.expected) << c.what;
}

TEST(LanNameResolver, MulticastDnsPackets) {
    const QByteArray query = LanNameResolver::MdnsQuery("pc12.local", 0);
    EXPECT_EQ(query.mid(12), QByteArray("\x04pc12\x05local\x00", 12) + Bytes({0, 1, 0x80, 1}));

    // An answer that repeats the question and names the record by a pointer to it.
    QByteArray answer = Bytes({0, 0, 0x84, 0, 0, 1, 0, 1, 0, 0, 0, 0});
    answer += QByteArray("\x04PC12\x05local\x00", 12) + Bytes({0, 1, 0, 1});
    answer += Bytes({0xC0, 12, 0, 1, 0x80, 1, 0, 0, 0, 120, 0, 4, 10, 77, 0, 31});
    EXPECT_EQ(LanNameResolver::ParseMdnsAnswer(answer, "pc12.local"), 0x0A4D001Fu);
    EXPECT_EQ(LanNameResolver::ParseMdnsAnswer(answer, "other.local"), std::nullopt);
    EXPECT_EQ(LanNameResolver::ParseMdnsAnswer(answer.left(answer.size() - 2), "pc12.local"), std::nullopt);
    QByteArray loop = answer;
    loop[28] = char(0xC0);  // the record's name points at itself
    loop[29] = char(28);
    EXPECT_EQ(LanNameResolver::ParseMdnsAnswer(loop, "pc12.local"), std::nullopt);
}

TEST(LanNameResolver, NumericAndSystemNamesNeedNoQuery) {
    const auto numeric = LanNameResolver::Resolve(QStringLiteral("127.0.0.9"));
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->source, NameSource::Numeric);
    const auto system = LanNameResolver::Resolve(QStringLiteral("localhost"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->source, NameSource::System);
    EXPECT_EQ(system->address >> 24, 127u);
    EXPECT_FALSE(LanNameResolver::Resolve(QStringLiteral(".")));
}

}  // namespace
}  // namespace fendrake
