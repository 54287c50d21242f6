// SPDX-License-Identifier: MIT
// ARP packets, the choice of segment and sender address, the helper's line protocol, and the
// helper program itself on this host's own interfaces (it sends nothing for a loopback address).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <cstring>
#include <string>

#include "arp/ArpHelperLoop.h"
#include "arp/ArpScanner.h"
#include "engine/run/ArpChannel.h"
#include "engine/run/IpRange.h"

namespace fendrake {
namespace {

std::uint32_t Ip(const char* text) { return *ParseInetAddr(QString::fromLatin1(text)); }

ArpLink Link(const char* name, int index, const char* address, const char* mask) {
    ArpLink link;
    link.name = name;
    link.ifindex = index;
    link.address = Ip(address);
    link.mask = Ip(mask);
    link.mac = {0x02, 0x00, 0x5E, 0x10, 0x20, std::uint8_t(index)};
    return link;
}

TEST(ArpPackets, ARequestCarriesOnlyTheLinksOwnAddresses) {
    const ArpLink link = Link("eth0", 7, "192.168.4.10", "255.255.255.0");
    const auto p = ArpScanner::Request(link, Ip("192.168.4.200"));
    const std::uint8_t expected[28] = {
        0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x01,  // Ethernet, IPv4, request
        0x02, 0x00, 0x5E, 0x10, 0x20, 7,           // our hardware address
        192, 168, 4, 10,                           // our address on that segment
        0, 0, 0, 0, 0, 0,                          // asked for
        192, 168, 4, 200,
    };
    EXPECT_EQ(std::memcmp(p.data(), expected, 28), 0);
}

TEST(ArpPackets, OnlyRepliesAndRequestsOfAPresentSenderCount) {
    const ArpLink link = Link("eth0", 3, "10.0.0.9", "255.0.0.0");
    auto packet = [&](std::uint16_t op, const char* sender) {
        auto p = ArpScanner::Request(Link("x", 1, sender, "255.0.0.0"), link.address);
        p[6] = std::uint8_t(op >> 8);
        p[7] = std::uint8_t(op);
        return std::string(reinterpret_cast<const char*>(p.data()), p.size());
    };
    std::string badHardware = packet(2, "10.1.2.3");
    badHardware[1] = 6;  // token ring
    std::string badProtocol = packet(2, "10.1.2.3");
    badProtocol[2] = char(0x86);
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::uint32_t> sender;
    };
    const Case cases[] = {
        {"reply", packet(2, "10.1.2.3"), Ip("10.1.2.3")},
        {"request of its own", packet(1, "10.1.2.4"), Ip("10.1.2.4")},
        {"address probe (sender 0.0.0.0)", packet(1, "0.0.0.0"), std::nullopt},
        {"RARP reply", packet(4, "10.1.2.3"), std::nullopt},
        {"cut short", packet(2, "10.1.2.3").substr(0, 27), std::nullopt},
        {"not Ethernet", badHardware, std::nullopt},
        {"not IPv4", badProtocol, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto sender = ArpScanner::Sender(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(sender, c.sender) << c.what;
    }
}

TEST(ArpLinks, TheNarrowestSegmentHoldingTheTargetIsAsked) {
    std::vector<ArpLink> links = {
        Link("wide", 1, "10.61.255.254", "255.255.0.0"),
        Link("narrow", 2, "10.61.4.1", "255.255.255.0"),
        Link("pair", 3, "172.16.0.0", "255.255.255.254"),
    };
    // As Links() orders them.
    std::stable_sort(links.begin(), links.end(), [](const ArpLink& a, const ArpLink& b) { return a.mask > b.mask; });
    struct Case {
        const char* target;
        const char* link;  // nullptr: not asked by ARP
    };
    const Case cases[] = {
        {"10.61.4.77", "narrow"},
        {"10.61.9.9", "wide"},
        {"10.61.4.1", nullptr},      // our own address
        {"10.61.255.254", nullptr},  // our own address on the wide one
        {"10.61.4.255", nullptr},    // the narrow segment's broadcast address
        {"10.61.0.0", nullptr},      // the wide segment's network address
        {"10.62.0.1", nullptr},      // routed
        {"172.16.0.1", "pair"},      // a /31 has no network or broadcast address
        {"127.0.0.1", nullptr},
    };
    for (const Case& c : cases) {
        const ArpLink* link = ArpScanner::LinkFor(links, Ip(c.target));
        EXPECT_EQ(link ? link->name : std::string("-"), c.link ? std::string(c.link) : std::string("-")) << c.target;
    }
}

TEST(ArpProtocol, LinesRoundTripAndStrangersAreRefused) {
    using V = ArpScanner::Verdict;
    for (const auto& [verdict, text] : {std::pair{V::Online, "+10.0.0.7"}, {V::Offline, "-10.0.0.7"}, {V::NotOnLink, "?10.0.0.7"}}) {
        const std::string line = ArpAnswerLine({Ip("10.0.0.7"), verdict});
        EXPECT_EQ(line, std::string(text) + "\n");
        const auto back = ParseArpAnswer(line.substr(0, line.size() - 1));
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->address, Ip("10.0.0.7"));
        EXPECT_EQ(back->verdict, verdict);
    }
    for (const char* bad : {"", "+", "*10.0.0.7", "+10.0.0", "+10.0.0.256", "+ 10.0.0.7", "+10.0.0.7 ", "+0x0a000007", "10.0.0.7"})
        EXPECT_FALSE(ParseArpAnswer(bad)) << '"' << bad << '"';
    EXPECT_EQ(ArpAddressLine(Ip("192.168.1.20")), "192.168.1.20\n");
    EXPECT_EQ(ParseArpAddress("192.168.1.20"), Ip("192.168.1.20"));
    EXPECT_FALSE(ParseArpAddress("192.168.1"));  // the helper takes only the plain dotted form
}

// Runs the helper with input, returns its output and exit code.
std::pair<std::string, int> RunHelper(const std::string& input) {
    const QByteArray path = QFile::encodeName(ArpChannel::HelperPath());
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return {"", -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pair[1], 0);
        ::dup2(pair[1], 1);
        ::execl(path.constData(), path.constData(), nullptr);
        ::_exit(127);
    }
    ::close(pair[1]);
    [[maybe_unused]] const ssize_t sent = ::write(pair[0], input.data(), input.size());
    ::shutdown(pair[0], SHUT_WR);
    std::string output;
    char chunk[256];
    for (ssize_t n; (n = ::read(pair[0], chunk, sizeof chunk)) > 0;) output.append(chunk, std::size_t(n));
    ::close(pair[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(ArpHelper, AnswersTheProtocolAndRefusesStrangers) {
    ASSERT_TRUE(QFileInfo(ArpChannel::HelperPath()).isExecutable()) << ArpChannel::HelperPath().toStdString();
    const bool privileged = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::string input;
        std::string output;  // as root; without the capability the helper says why and ends
        int code;
    };
    const Case cases[] = {
        // Loopback and a routed-nowhere address are on no ARP segment: answered, nothing sent.
        {"addresses on no segment", "127.0.0.1\n127.0.0.2\n", "ready\n?127.0.0.1\n?127.0.0.2\n", 0},
        {"no input", "", "ready\n", 0},
        {"not an address", "127.0.0.1\nrm -rf /\n", "ready\n", 2},
    };
    for (const Case& c : cases) {
        const auto [output, code] = RunHelper(c.input);
        if (privileged) {
            EXPECT_EQ(output.substr(0, c.output.size()), c.output) << c.what;
            EXPECT_EQ(code, c.code) << c.what;
        } else {
            EXPECT_EQ(output.rfind("error ", 0), 0u) << c.what << ": " << output;
            EXPECT_EQ(code, 1) << c.what;
        }
    }
}

}  // namespace
}  // namespace fendrake
