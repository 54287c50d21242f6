// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace fendrake {

// Which service gave a name's address.
enum class NameSource {
    Numeric,  // the text was an address
    System,   // the system's resolver (hosts file, DNS, and what else it is set up for)
    NetBios,  // a NetBIOS name query broadcast on the local networks
    Wins,     // a NetBIOS name query to the configured WINS server
    Mdns,     // a multicast DNS query, for names in ".local"
};

struct NameAnswer {
    quint32 address = 0;  // IPv4, host order
    NameSource source = NameSource::System;
};

// Resolves computer names the way a LAN knows them: the system's resolver first; then, for a
// name that can be a NetBIOS name (up to 15 bytes, no dot), a NetBIOS name query of the file
// server name, sent to the WINS server when one is set and, when that gives no answer,
// broadcast on every local IPv4 network (as a Windows hybrid node does); then, for a name
// ending in ".local", a multicast DNS query. Windows computers on networks without a local
// DNS server are often known only by the last two.
// Each query waits at most about a second. Thread safety: the functions are safe for
// concurrent use; each query uses a socket of its own.
class LanNameResolver {
public:
    struct Config {
        quint32 winsServer = 0;  // host order; 0: none, broadcast only
        int timeoutMs = 1500;    // per service
        quint16 netBiosPort = 137;  // of the WINS server and the broadcast (tests change it)
    };

    static std::optional<NameAnswer> Resolve(const QString& name, const Config& config);
    static std::optional<NameAnswer> Resolve(const QString& name) { return Resolve(name, Config{}); }

    // The words of the log line: "the system resolver", "NetBIOS", "multicast DNS".
    static QString SourceText(NameSource source);

    // Packets, for the tests: a NetBIOS name query (RFC 1002) for name with the suffix byte,
    // and the first address of a positive answer to transaction id.
    static QByteArray NetBiosQuery(const QByteArray& name, quint8 suffix, quint16 id, bool broadcast);
    static std::optional<quint32> ParseNetBiosAnswer(const QByteArray& packet, quint16 id);
    // A multicast DNS query (type A, unicast answer asked for) and the first A record of an
    // answer about name.
    static QByteArray MdnsQuery(const QByteArray& name, quint16 id);
    static std::optional<quint32> ParseMdnsAnswer(const QByteArray& packet, const QByteArray& name);

    // A NetBIOS name query to the WINS server (wins) or broadcast; the first answer.
    static std::optional<quint32> QueryNetBios(const QByteArray& name, const Config& config, bool wins);
    static std::optional<quint32> QueryMdns(const QByteArray& name, const Config& config);
};

}  // namespace fendrake
