// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "network/DnsSdProvider.h"
#include "network/NetLog.h"
#include "network/WsDiscoveryProvider.h"

#include <QXmlStreamReader>

namespace fendrake {
namespace {

QByteArray matches(const char* action, const char* relatesTo, const QByteArray& body)
{
    // The helper builds a SOAP envelope with the given Action and RelatesTo headers around the
    // body, using the namespace prefixes the parser is tested against.
    return QByteArray("<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
                      "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                      "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><soap:Header><wsa:Action>") +
           action + "</wsa:Action><wsa:RelatesTo>" + relatesTo + "</wsa:RelatesTo></soap:Header><soap:Body>" + body +
           "</soap:Body></soap:Envelope>";
}

TEST(WsDiscoveryMessages, MatchesAreTakenOnlyFromAnswersToOurMessage)
{
    // parseMatches takes matches only when RelatesTo equals the message id given; the same
    // datagram read against urn:uuid:2 yields nothing. A ProbeMatch gives an endpoint and types
    // but no XAddrs. A ResolveMatch's XAddrs split on whitespace into two addresses.
    const QByteArray probeMatch = matches(
        "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches", "urn:uuid:1",
        "<wsd:ProbeMatches><wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:dev</wsa:Address>"
        "</wsa:EndpointReference><wsd:Types>wsdp:Device pub:Computer</wsd:Types></wsd:ProbeMatch></wsd:ProbeMatches>");
    auto m = WsDiscoveryProvider::parseMatches(probeMatch, QStringLiteral("urn:uuid:1"));
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].endpoint, QStringLiteral("urn:uuid:dev"));
    EXPECT_EQ(m[0].types, QStringLiteral("wsdp:Device pub:Computer"));
    EXPECT_TRUE(m[0].xaddrs.isEmpty());
    EXPECT_TRUE(WsDiscoveryProvider::parseMatches(probeMatch, QStringLiteral("urn:uuid:2")).isEmpty());

    const QByteArray resolveMatch = matches(
        "http://schemas.xmlsoap.org/ws/2005/04/discovery/ResolveMatches", "urn:uuid:3",
        "<wsd:ResolveMatches><wsd:ResolveMatch><wsa:EndpointReference><wsa:Address>urn:uuid:dev</wsa:Address>"
        "</wsa:EndpointReference><wsd:XAddrs>http://10.0.0.5:5357/dev http://[fe80::1]:5357/dev</wsd:XAddrs>"
        "</wsd:ResolveMatch></wsd:ResolveMatches>");
    m = WsDiscoveryProvider::parseMatches(resolveMatch, QStringLiteral("urn:uuid:3"));
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].xaddrs.size(), 2);

    // Cut or garbled datagrams give nothing.
    EXPECT_TRUE(WsDiscoveryProvider::parseMatches(resolveMatch.left(resolveMatch.size() / 2), QStringLiteral("urn:uuid:3")).isEmpty());
    EXPECT_TRUE(WsDiscoveryProvider::parseMatches(QByteArray("\x01\x02<<"), QString()).isEmpty());
}

TEST(WsDiscoveryMessages, TheComputerEntryNamesTheComputerAndItsGroup)
{
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        const char* group;
        bool domain;
    };
    // The Computer text is the name, optionally followed by "/Workgroup:G" or "/Domain:D", and
    // only the second sets domain. "NotJoined", or no slash at all, gives the group WORKGROUP. An
    // empty name, or a name containing a backslash or a comma, is rejected.
    const Case cases[] = {
        {"HOSTA/Workgroup:TESTGRP", true, "HOSTA", "TESTGRP", false},
        {"hostb/Domain:corp.example", true, "hostb", "corp.example", true},
        {"HOSTC/NotJoined", true, "HOSTC", "WORKGROUP", false},
        {"HOSTD", true, "HOSTD", "WORKGROUP", false},
        {"/Workgroup:X", false, "", "", false},
        {"A\\B/Workgroup:X", false, "", "", false},
        {"A,B/Workgroup:X", false, "", "", false},
    };
    for (const Case& c : cases) {
        // The text is wrapped in a pub:Computer element inside the publication namespace, so that
        // only the text varies between cases.
        const QByteArray doc = QByteArray("<m xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\"><pub:Computer>") +
                               c.text + "</pub:Computer></m>";
        WsDiscoveryProvider::Computer out;
        ASSERT_EQ(WsDiscoveryProvider::parseComputer(doc, &out), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(out.name, QString::fromUtf8(c.name));
        EXPECT_EQ(out.group, QString::fromUtf8(c.group));
        EXPECT_EQ(out.domain, c.domain);
    }
    // The element must be in the publication namespace.
    WsDiscoveryProvider::Computer out;
    // The same text in an element with no namespace is rejected.
    EXPECT_FALSE(WsDiscoveryProvider::parseComputer("<Computer>HOSTA/Workgroup:G</Computer>", &out));
}

TEST(WsDiscoveryMessages, OurMessagesAreWellFormedAndCarryTheirIds)
{
    // Each message must parse as XML with no error, including a resolve whose endpoint holds the
    // characters <&>, which the message must escape. Each message must also carry a urn:uuid:
    // MessageID.
    for (const QByteArray& msg : {WsDiscoveryProvider::probeMessage(QStringLiteral("urn:uuid:p")),
                                  WsDiscoveryProvider::resolveMessage(QStringLiteral("urn:uuid:r"), QStringLiteral("urn:uuid:<&>")),
                                  WsDiscoveryProvider::getMessage(QStringLiteral("urn:uuid:g"), QStringLiteral("urn:uuid:dev"))}) {
        QXmlStreamReader xml(msg);
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << msg.toStdString();
        EXPECT_TRUE(msg.contains("<wsa:MessageID>urn:uuid:"));
    }
    // The probe asks only for devices of type wsdp:Device.
    EXPECT_TRUE(WsDiscoveryProvider::probeMessage(QStringLiteral("x")).contains("<wsd:Types>wsdp:Device</wsd:Types>"));
}

TEST(WsDiscoveryMessages, MetadataIsAskedAtAnAddressThatCanBeReached)
{
    struct Case {
        QStringList xaddrs;
        const char* scope;
        const char* url;
    };
    // metadataUrl chooses one address. An IPv4 address wins wherever it stands in the list. A
    // link-local IPv6 address gets the zone of the interface the match came in on, written %25 in
    // fully encoded form; with no zone it is skipped, and a non-link-local IPv6 address is used
    // instead. A zone already present is kept. https is passed over for http, and when nothing
    // usable remains the URL is empty.
    const Case cases[] = {
        // IPv4 wins over IPv6, wherever it stands.
        {{QStringLiteral("http://[fe80::1]:5357/u"), QStringLiteral("http://10.0.0.5:5357/u")}, "eth0", "http://10.0.0.5:5357/u"},
        // A link-local address takes the zone of the interface the match came in on.
        {{QStringLiteral("http://[fe80::1]:5357/u")}, "br0", "http://[fe80::1%25br0]:5357/u"},
        // ... and is useless without one; a global IPv6 address needs none.
        {{QStringLiteral("http://[fe80::1]:5357/u")}, "", ""},
        {{QStringLiteral("http://[fe80::1]:5357/u"), QStringLiteral("http://[fd00::7]:5357/u")}, "", "http://[fd00::7]:5357/u"},
        {{QStringLiteral("http://[fe80::1%25eth1]:5357/u")}, "br0", "http://[fe80::1%25eth1]:5357/u"},
        // Host names, other schemes and rubbish.
        {{QStringLiteral("https://pc.example:5358/u"), QStringLiteral("http://pc.example:5357/u")}, "", "http://pc.example:5357/u"},
        {{QStringLiteral("soap.udp://10.0.0.5:3702"), QStringLiteral("http://"), QStringLiteral("::")}, "eth0", ""},
        {{}, "eth0", ""},
    };
    for (const Case& c : cases) {
        const QUrl url = WsDiscoveryProvider::metadataUrl(c.xaddrs, QString::fromUtf8(c.scope));
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.url)) << c.xaddrs.join(u' ').toStdString();
    }
}

TEST(DnsSdNames, TheComputerIsTheFirstLabelOfItsHostName)
{
    // computerName takes the first label of the host name and ignores a trailing dot. With no host
    // name, it falls back to the service name.
    EXPECT_EQ(DnsSdProvider::computerName(QStringLiteral("nas.local"), QStringLiteral("My NAS")), QStringLiteral("nas"));
    EXPECT_EQ(DnsSdProvider::computerName(QStringLiteral("nas.local."), QStringLiteral("x")), QStringLiteral("nas"));
    EXPECT_EQ(DnsSdProvider::computerName(QString(), QStringLiteral("Samba on box")), QStringLiteral("Samba on box"));
}

TEST(DnsSdAbsent, WithoutAnAvahiDaemonTheProviderHasNoChildrenAndSaysWhy)
{
    // The value is saved so it can be restored after the test; isNull tells an unset variable from
    // an empty one.
    const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Pointing the system bus at a socket that does not exist makes the Avahi daemon unreachable.
    // Enumerate still returns 0, gives no children and logs exactly one line.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/fendrake-test-bus");
    QStringList lines;
    setNetLogHandler([&](const QString& line) { lines << line; });
    DnsSdProvider p;
    NetResource node;
    node.displayType = NetResource::DisplayNetwork;
    QList<NetResource> out;
    EXPECT_EQ(p.enumerate(node, &out), 0u);
    EXPECT_TRUE(out.isEmpty());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("DNS-SD: no Avahi daemon answers"))) << lines[0].toStdString();
    // The handler captures lines by reference, so it is cleared before lines goes out of scope.
    setNetLogHandler(nullptr);
    if (saved.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
}

}  // namespace
}  // namespace fendrake
