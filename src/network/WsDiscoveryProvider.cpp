// SPDX-License-Identifier: MIT
#include "network/WsDiscoveryProvider.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamReader>
#include <map>
#include <memory>

#include "network/NetLog.h"

namespace fendrake {

namespace {

constexpr quint16 kPort = 3702;
const char kNamespaces[] =
    "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
    "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
    "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\"";
const char kDiscoveryTo[] = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const char kActionProbe[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
const char kActionResolve[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Resolve";
const char kActionGet[] = "http://schemas.xmlsoap.org/ws/2004/09/transfer/Get";
const char kPubNamespace[] = "http://schemas.microsoft.com/windows/pub/2005/07";
const char kAnonymous[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";

// HTML escaping also makes the ampersand, angle brackets and double quote safe inside XML text.
QByteArray escaped(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}

// Builds the SOAP envelope as plain bytes. to and action are inserted unescaped, so callers pass
// constants or already escaped text; getMessage escapes its endpoint. extraHeader follows
// MessageID, and body may be empty, as for Get.
QByteArray envelope(const char* to, const char* action, const QString& messageId, const QByteArray& extraHeader,
                    const QByteArray& body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soap:Envelope ") + kNamespaces +
           "><soap:Header><wsa:To>" + to + "</wsa:To><wsa:Action>" + action + "</wsa:Action><wsa:MessageID>" +
           escaped(messageId) + "</wsa:MessageID>" + extraHeader + "</soap:Header><soap:Body>" + body +
           "</soap:Body></soap:Envelope>";
}

// A new random id per message. Replies are matched to a request by comparing their RelatesTo with
// it.
QString newMessageId()
{
    return QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The interfaces a probe goes out on: up, multicast-capable, not loopback.
QList<QNetworkInterface> multicastInterfaces()
{
    QList<QNetworkInterface> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if ((f & QNetworkInterface::IsUp) && (f & QNetworkInterface::IsRunning) &&
            (f & QNetworkInterface::CanMulticast) && !(f & QNetworkInterface::IsLoopBack))
            out.append(i);
    }
    return out;
}

// Lets discover send on each address family only from interfaces that have an address of that
// family.
bool hasAddress(const QNetworkInterface& i, QAbstractSocket::NetworkLayerProtocol protocol)
{
    for (const QNetworkAddressEntry& e : i.addressEntries()) {
        if (e.ip().protocol() == protocol)
            return true;
    }
    return false;
}

}  // namespace

QString WsDiscoveryProvider::name() const
{
    return QStringLiteral("WS-Discovery");
}

// Asks every listener for devices of type wsdp:Device.
QByteArray WsDiscoveryProvider::probeMessage(const QString& messageId)
{
    return envelope(kDiscoveryTo, kActionProbe, messageId, {}, "<wsd:Probe><wsd:Types>wsdp:Device</wsd:Types></wsd:Probe>");
}

// Used for a match that gave no transport addresses: it asks that endpoint, by its address, to
// send them.
QByteArray WsDiscoveryProvider::resolveMessage(const QString& messageId, const QString& endpoint)
{
    return envelope(kDiscoveryTo, kActionResolve, messageId, {},
                    "<wsd:Resolve><wsa:EndpointReference><wsa:Address>" + escaped(endpoint) +
                        "</wsa:Address></wsa:EndpointReference></wsd:Resolve>");
}

// Addressed to the device's endpoint. The anonymous ReplyTo asks for the answer in the HTTP
// response itself.
QByteArray WsDiscoveryProvider::getMessage(const QString& messageId, const QString& endpoint)
{
    const QByteArray to = escaped(endpoint);
    return envelope(to.constData(), kActionGet, messageId,
                    QByteArray("<wsa:ReplyTo><wsa:Address>") + kAnonymous + "</wsa:Address></wsa:ReplyTo>", {});
}

// Stream-parses the datagram by local names, so namespace prefixes do not matter. Each ProbeMatch
// or ResolveMatch with a non-empty address is kept. The whole datagram yields nothing if it is
// malformed or its RelatesTo differs from relatesTo, which drops answers meant for other senders.
QList<WsDiscoveryProvider::Match> WsDiscoveryProvider::parseMatches(const QByteArray& datagram, const QString& relatesTo)
{
    QXmlStreamReader xml(datagram);
    QList<Match> matches;
    QString relates;
    bool inMatch = false;
    Match current;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("RelatesTo")) {
                relates = xml.readElementText().trimmed();
            } else if (name == QLatin1String("ProbeMatch") || name == QLatin1String("ResolveMatch")) {
                inMatch = true;
                current = Match();
            } else if (inMatch && name == QLatin1String("Address")) {
                current.endpoint = xml.readElementText().trimmed();
            } else if (inMatch && name == QLatin1String("Types")) {
                current.types = xml.readElementText().simplified();
            } else if (inMatch && name == QLatin1String("XAddrs")) {
                current.xaddrs = xml.readElementText().split(u' ', Qt::SkipEmptyParts);
            }
        } else if (token == QXmlStreamReader::EndElement && inMatch &&
                   (xml.name() == QLatin1String("ProbeMatch") || xml.name() == QLatin1String("ResolveMatch"))) {
            inMatch = false;
            if (!current.endpoint.isEmpty())
                matches.append(current);
        }
    }
    // An empty relatesTo never matches a datagram that carries a RelatesTo value.
    if (xml.hasError() || relates != relatesTo)
        return {};
    return matches;
}

QUrl WsDiscoveryProvider::metadataUrl(const QStringList& xaddrs, const QString& scope)
{
    QUrl v6;
    for (const QString& x : xaddrs) {
        QUrl u(x);
        if (!u.isValid() || u.scheme() != QLatin1String("http") || u.host().isEmpty())
            continue;
        QHostAddress address;
        if (!address.setAddress(u.host()) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return u;  // IPv4, or a host name
        if (!v6.isEmpty())
            continue;
        if (address.isLinkLocal() && address.scopeId().isEmpty()) {
            if (scope.isEmpty())
                continue;
            address.setScopeId(scope);
            u.setHost(address.toString());
        }
        v6 = u;
    }
    return v6;
}

// Uses the first Computer element in the expected namespace, with text such as "PC1/Domain:CORP":
// name PC1, group CORP, domain true. The offsets 10 and 7 are the lengths of "Workgroup:" and
// "Domain:". A missing group, or one containing a comma or backslash, becomes "WORKGROUP".
bool WsDiscoveryProvider::parseComputer(const QByteArray& metadata, Computer* out)
{
    QXmlStreamReader xml(metadata);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Computer") ||
            xml.namespaceUri() != QLatin1String(kPubNamespace))
            continue;
        const QString text = xml.readElementText().trimmed();
        const qsizetype slash = text.indexOf(u'/');
        Computer c;
        c.name = slash < 0 ? text : text.left(slash);
        const QString rest = slash < 0 ? QString() : text.mid(slash + 1);
        if (rest.startsWith(QLatin1String("Workgroup:"), Qt::CaseInsensitive)) {
            c.group = rest.mid(10);
        } else if (rest.startsWith(QLatin1String("Domain:"), Qt::CaseInsensitive)) {
            c.group = rest.mid(7);
            c.domain = true;
        }
        // A name with characters that cannot be a host name is someone else's text, not ours to use.
        if (c.name.isEmpty() || c.name.contains(u'\\') || c.name.contains(u',') || c.name.size() > 255)
            return false;
        if (c.group.isEmpty() || c.group.contains(u',') || c.group.contains(u'\\'))
            c.group = QStringLiteral("WORKGROUP");
        *out = c;
        return true;
    }
    return false;
}

// Blocks the calling thread for the whole discovery. It binds one socket per address family to any
// port, and a failed bind leaves that family unused. The loop ends on cancel, on the total limit,
// or once no message has gone out for probeWindowMs. lastSent starts at 0, so the window counts
// from the start.
QList<WsDiscoveryProvider::Computer> WsDiscoveryProvider::discover()
{
    const QString probeId = newMessageId();
    const QList<QNetworkInterface> interfaces = multicastInterfaces();
    QUdpSocket v4, v6;
    const bool haveV4 = v4.bind(QHostAddress::AnyIPv4, 0);
    const bool haveV6 = v6.bind(QHostAddress::AnyIPv6, 0);
    auto multicast = [&](const QByteArray& message) {
        for (const QNetworkInterface& i : interfaces) {
            if (haveV4 && hasAddress(i, QAbstractSocket::IPv4Protocol)) {
                v4.setMulticastInterface(i);
                v4.writeDatagram(message, QHostAddress(QStringLiteral("239.255.255.250")), kPort);
            }
            if (haveV6 && hasAddress(i, QAbstractSocket::IPv6Protocol)) {
                QHostAddress group(QStringLiteral("ff02::c"));
                group.setScopeId(i.name());
                v6.writeDatagram(message, group, kPort);
            }
        }
    };
    if (interfaces.isEmpty())
        netLog(QStringLiteral("WS-Discovery: no network interface can send multicast"));

    std::map<QString, Match> found;          // by endpoint
    std::map<QString, QString> resolving;    // resolve message id -> endpoint
    std::map<QString, QString> scopes;       // endpoint -> interface its IPv6 match came in on
    const QByteArray probe = probeMessage(probeId);
    multicast(probe);
    QElapsedTimer clock;
    clock.start();
    qint64 lastSent = 0;
    bool repeated = false;
    while (!cancelled_ && clock.elapsed() < timing_.probeLimitMs && clock.elapsed() - lastSent < timing_.probeWindowMs) {
        // UDP may lose the probe: one repeat, as SOAP over UDP asks of senders.
        if (!repeated && clock.elapsed() > 200) {
            multicast(probe);
            repeated = true;
        }
        for (QUdpSocket* s : {&v4, &v6}) {
            if (s->state() != QAbstractSocket::BoundState)
                continue;
            // The 40 ms wait on the IPv4 socket paces the loop; the IPv6 socket is only polled.
            s->waitForReadyRead(s == &v4 ? 40 : 1);
            while (s->hasPendingDatagrams()) {
                // The buffer is sized to the pending datagram, capped at 64 KiB.
                QByteArray datagram(static_cast<int>(std::min<qint64>(s->pendingDatagramSize(), 65536)), '\0');
                QHostAddress sender;
                if (s->readDatagram(datagram.data(), datagram.size(), &sender) < 0)
                    break;
                // The datagram is tried against the probe id, then against each resolve id, until
                // one yields matches.
                QList<Match> matches = parseMatches(datagram, probeId);
                for (const auto& [id, endpoint] : resolving) {
                    if (matches.isEmpty())
                        matches = parseMatches(datagram, id);
                }
                // Matches merge by endpoint, and non-empty types or addresses replace earlier
                // ones. The sender's scope is kept for link-local addresses. A resolve goes out at
                // most once per endpoint, with at most 512 in flight, and each one sent extends
                // the quiet window.
                for (const Match& m : matches) {
                    Match& known = found[m.endpoint];
                    known.endpoint = m.endpoint;
                    if (!m.types.isEmpty())
                        known.types = m.types;
                    if (!m.xaddrs.isEmpty())
                        known.xaddrs = m.xaddrs;
                    if (!sender.scopeId().isEmpty())
                        scopes[m.endpoint] = sender.scopeId();
                    const bool asked = std::any_of(resolving.begin(), resolving.end(),
                                                   [&](const auto& r) { return r.second == m.endpoint; });
                    if (known.xaddrs.isEmpty() && !asked && resolving.size() < 512) {
                        const QString id = newMessageId();
                        resolving.emplace(id, m.endpoint);
                        multicast(resolveMessage(id, m.endpoint));
                        lastSent = clock.elapsed();
                    }
                }
            }
        }
    }

    // The metadata of every computer, asked all at once.
    QList<Computer> computers;
    // Metadata requests bypass any proxy and are all posted before the local event loop runs. The
    // loop quits when the last reply finishes, or after metadataMs, whichever comes first.
    QNetworkAccessManager http;
    http.setProxy(QNetworkProxy::NoProxy);
    QEventLoop loop;
    int outstanding = 0;
    for (const auto& [endpoint, m] : found) {
        // Only endpoints whose types mention Computer are asked for a name.
        if (cancelled_ || !m.types.contains(QLatin1String("Computer")))
            continue;
        const QUrl url = metadataUrl(m.xaddrs, scopes[endpoint]);
        if (url.isEmpty()) {
            netLog(QStringLiteral("WS-Discovery: %1 gave no address to ask for its name").arg(endpoint));
            continue;
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/soap+xml"));
        request.setTransferTimeout(timing_.metadataMs);
        QNetworkReply* reply = http.post(request, getMessage(newMessageId(), endpoint));
        ++outstanding;
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, endpoint] {
            Computer c;
            if (reply->error() == QNetworkReply::NoError && parseComputer(reply->readAll(), &c))
                computers.append(c);
            else
                netLog(QStringLiteral("WS-Discovery: no computer name from %1 (%2)").arg(endpoint, reply->errorString()));
            // The finished handler captures locals by reference, which the nested event loop keeps
            // alive until it quits.
            reply->deleteLater();
            if (--outstanding == 0)
                loop.quit();
        });
    }
    if (outstanding > 0) {
        QTimer::singleShot(timing_.metadataMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return computers;
}

// The lock is not held during discover, so readers served from the cache are not held up. Two
// concurrent fresh calls may both discover, and the later one stores its result. fresh skips the
// cache entirely.
QList<WsDiscoveryProvider::Computer> WsDiscoveryProvider::cachedOrDiscover(bool fresh)
{
    {
        std::lock_guard lock(cacheMutex_);
        if (!fresh && !cacheExpiry_.hasExpired())
            return cache_;
    }
    const QList<Computer> computers = discover();
    std::lock_guard lock(cacheMutex_);
    cache_ = computers;
    cacheExpiry_.setRemainingTime(timing_.cacheMs);
    return computers;
}

// At network level, lists the distinct groups from a fresh discovery, each commented "Domain" or
// "Workgroup". At domain level, lists "\\NAME" for the computers of that group, matched ignoring
// case and taken from the cache while it is valid. Duplicates are dropped by their upper-cased
// text, and every entry is a container. Other levels are not supported.
quint32 WsDiscoveryProvider::enumerate(const NetResource& parent, QList<NetResource>* out)
{
    out->clear();
    if (cancelled_)
        return NetErrorNoNetwork;
    const bool network = parent.displayType == NetResource::DisplayNetwork;
    if (!network && parent.displayType != NetResource::DisplayDomain)
        return NetErrorNotSupported;
    const QList<Computer> computers = cachedOrDiscover(network);
    QSet<QString> seen;
    for (const Computer& c : computers) {
        const QString shown = network ? c.group : QStringLiteral("\\\\") + c.name;
        if (!network && c.group.compare(parent.remoteName, Qt::CaseInsensitive) != 0)
            continue;
        if (seen.contains(shown.toUpper()))
            continue;
        seen.insert(shown.toUpper());
        NetResource r;
        r.displayType = network ? NetResource::DisplayDomain : NetResource::DisplayServer;
        r.usage = NetResource::UsageContainer;
        r.remoteName = shown;
        if (network)
            r.comment = c.domain ? QStringLiteral("Domain") : QStringLiteral("Workgroup");
        out->append(r);
    }
    if (network && computers.isEmpty())
        netLog(QStringLiteral("WS-Discovery found no computer: none answered the probe"));
    return NetErrorNone;
}

}  // namespace fendrake
