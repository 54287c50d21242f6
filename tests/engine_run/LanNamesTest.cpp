// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "engine/run/LanNameResolver.h"

namespace fendrake {
namespace {

// Each int is cut to a char, so packets can be written as byte lists.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// A NetBIOS answer: id, flags, counts (0 questions, 1 answer), the encoded name, NB, IN, TTL,
// length 6, flags and address.
QByteArray NetBiosAnswer(quint16 id, quint16 flags, QByteArray rdata) {
    // Twelve-byte header: id and flags big-endian, then question count 0, answer count 1, and two
    // zero counts.
    QByteArray p = Bytes({id >> 8, id & 0xFF, flags >> 8, flags & 0xFF, 0, 0, 0, 1, 0, 0, 0, 0});
    // Takes the 34 bytes after a query's header: the length byte, 32 encoded characters and the
    // closing zero; the id does not change them.
    p += LanNameResolver::NetBiosQuery("PC12", 0x20, 0, true).mid(12, 34);
    // Type 0x20, class 1, TTL 0x0E10 (3600 s), then the two-byte data length with only its low
    // byte set.
    p += Bytes({0, 0x20, 0, 1, 0, 0, 0x0E, 0x10, 0, int(rdata.size())});
    p += rdata;
    return p;
}

TEST(LanNameResolver, NetBiosPackets) {
    // The encoding of "FRED" as a file server name, as the protocol's own example gives it.
    const QByteArray query = LanNameResolver::NetBiosQuery("fred", 0x20, 0x1234, true);
    // The final true sets 0x10 in the fourth byte, the bit FakeWins reads as the broadcast flag;
    // the question count is 1.
    EXPECT_EQ(query.left(12), Bytes({0x12, 0x34, 0x01, 0x10, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(query.mid(12, 34), QByteArray("\x20" "EGFCEFEECACACACACACACACACACACACA", 33) + QByteArray(1, '\0'));
    // Question type 0x20 and class 1 close the query.
    EXPECT_EQ(query.mid(46), Bytes({0, 0x20, 0, 1}));
    // The sixteenth letter gives way to the suffix: its pair sits at 12 + 1 + 15 × 2 = 43, and
    // suffix 0x00 encodes as two A's.
    EXPECT_EQ(LanNameResolver::NetBiosQuery("SIXTEEN-LETTERSX", 0x00, 1, false).mid(12 + 31, 2), QByteArray("AA"));

    const QByteArray address = Bytes({0, 0, 10, 77, 0, 11});
    struct Case {
        const char* what;
        QByteArray packet;
        quint16 id;
        std::optional<quint32> expected;
    };
    // Each failing case breaks one rule: the id, the response bit missing from 0x0110, the error
    // code 3 in 0x8503, a 4-byte record, a packet cut to 40 bytes, or a zero address.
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
    // Length-prefixed labels, type 1, class 0x8001; the top class bit asks for a unicast reply in
    // multicast DNS.
    const QByteArray query = LanNameResolver::MdnsQuery("pc12.local", 0);
    EXPECT_EQ(query.mid(12), QByteArray("\x04pc12\x05local\x00", 12) + Bytes({0, 1, 0x80, 1}));

    // An answer that repeats the question and names the record by a pointer to it.
    QByteArray answer = Bytes({0, 0, 0x84, 0, 0, 1, 0, 1, 0, 0, 0, 0});
    // The upper-case name still matches "pc12.local", so names compare without regard to case.
    answer += QByteArray("\x04PC12\x05local\x00", 12) + Bytes({0, 1, 0, 1});
    // 0xC0 12 points back at the question's name at offset 12; then type, class, TTL 120, length 4
    // and 10.77.0.31.
    answer += Bytes({0xC0, 12, 0, 1, 0x80, 1, 0, 0, 0, 120, 0, 4, 10, 77, 0, 31});
    EXPECT_EQ(LanNameResolver::ParseMdnsAnswer(answer, "pc12.local"), 0x0A4D001Fu);
    EXPECT_EQ(LanNameResolver::ParseMdnsAnswer(answer, "other.local"), std::nullopt);
    // Two bytes short, the address no longer fits its stated length.
    EXPECT_EQ(LanNameResolver::ParseMdnsAnswer(answer.left(answer.size() - 2), "pc12.local"), std::nullopt);
    QByteArray loop = answer;
    // Offset 28 = 12 header + 12 name + 4 type and class is where the record starts, so the
    // pointer names itself and parsing must give up rather than loop.
    loop[28] = char(0xC0);  // the record's name points at itself
    loop[29] = char(28);
    EXPECT_EQ(LanNameResolver::ParseMdnsAnswer(loop, "pc12.local"), std::nullopt);
}

TEST(LanNameResolver, NumericAndSystemNamesNeedNoQuery) {
    // A dotted address is parsed without any query.
    const auto numeric = LanNameResolver::Resolve(QStringLiteral("127.0.0.9"));
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->source, NameSource::Numeric);
    const auto system = LanNameResolver::Resolve(QStringLiteral("localhost"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->source, NameSource::System);
    EXPECT_EQ(system->address >> 24, 127u);
    // A bare dot resolves to nothing.
    EXPECT_FALSE(LanNameResolver::Resolve(QStringLiteral(".")));
}

// A WINS server on a loopback address: answers each name query it gets with reply(query),
// and records whether a query came with the broadcast flag.
class FakeWins {
public:
    // Binding to port 0 lets the kernel choose a free port, read back by getsockname; on failure
    // port stays 0 and no thread starts, which the test asserts against.
    explicit FakeWins(std::function<QByteArray(const QByteArray&)> reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // serve sees stop_ within one 50 ms poll, so join returns soon.
    ~FakeWins() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    quint16 port() const { return port_; }
    std::atomic<int> queries{0};
    std::atomic<bool> broadcastFlag{false};

private:
    void serve() {
        // Bounded: the resolver's own waits are shorter than this.
        for (int round = 0; round < 100 && !stop_; ++round) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            QByteArray query(1500, Qt::Uninitialized);
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, query.data(), 1500, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // Anything shorter than a header is ignored and not counted.
            if (n < 12) continue;
            query.truncate(n);
            ++queries;
            if (quint8(query[3]) & 0x10) broadcastFlag = true;
            const QByteArray answer = reply_(query);
            // An empty reply leaves the resolver to time out.
            if (!answer.isEmpty())
                ::sendto(fd_, answer.constData(), std::size_t(answer.size()), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }
    std::function<QByteArray(const QByteArray&)> reply_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(LanNameResolver, TheWinsServerIsAskedDirectly) {
    // withId then copies the query's two id bytes over it.
    const quint16 id = 0;  // replaced by the query's own id below
    const QByteArray address = Bytes({0, 0, 10, 1, 2, 3});
    struct Case {
        const char* what;
        std::function<QByteArray(const QByteArray&)> reply;
        std::optional<quint32> expected;
    };
    auto withId = [](const QByteArray& query, QByteArray answer) {
        answer[0] = query[0];
        answer[1] = query[1];
        return answer;
    };
    const Case cases[] = {
        {"knows the name", [&](const QByteArray& q) { return withId(q, NetBiosAnswer(id, 0x8500, address)); }, 0x0A010203u},
        {"does not know it (name error)", [&](const QByteArray& q) { return withId(q, NetBiosAnswer(id, 0x8503, address)); }, std::nullopt},
        {"answers another query", [&](const QByteArray& q) {
             QByteArray a = withId(q, NetBiosAnswer(id, 0x8500, address));
             // XOR changes the low id byte, so the id never matches.
             a[1] = char(a[1] ^ 0x55);
             return a;
         }, std::nullopt},
        {"is silent", [](const QByteArray&) { return QByteArray(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        FakeWins wins(c.reply);
        ASSERT_NE(wins.port(), 0);
        LanNameResolver::Config config;
        config.winsServer = 0x7F000001u;
        config.netBiosPort = wins.port();
        config.timeoutMs = 600;
        EXPECT_EQ(LanNameResolver::QueryNetBios("FARPC", config, true), c.expected) << c.what;
        EXPECT_GE(wins.queries, 1) << c.what;
        EXPECT_FALSE(wins.broadcastFlag) << c.what << ": a query to the WINS server is no broadcast";
    }
}

}  // namespace
}  // namespace fendrake
