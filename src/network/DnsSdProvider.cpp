// SPDX-License-Identifier: MIT
#include "network/DnsSdProvider.h"

#include <QElapsedTimer>
#include <QSet>

#include "network/NetLog.h"

#ifdef FENDRAKE_HAVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <memory>
#include <vector>
#endif

namespace fendrake {

QString DnsSdProvider::name() const
{
    return QStringLiteral("DNS-SD");
}

// The host name is cut to its first label: "nas.local." loses its trailing dot, then becomes
// "nas". A leading dot (dot == 0) keeps the whole name. An empty name, or one with a backslash or
// comma, falls back to the service name.
QString DnsSdProvider::computerName(const QString& hostName, const QString& serviceName)
{
    QString name = hostName;
    if (name.endsWith(u'.'))
        name.chop(1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot > 0)
        name = name.left(dot);
    if (name.isEmpty() || name.contains(u'\\') || name.contains(u','))
        name = serviceName;
    return name;
}

#ifdef FENDRAKE_HAVE_AVAHI

namespace {

// A browse result kept as copies, so that browse can start its resolution later, outside the
// callback.
struct Found {
    AvahiIfIndex interface;
    AvahiProtocol protocol;
    QString name;
    QString type;
    QString domain;
};

// One browse on one poll loop: every callback runs inside avahi_simple_poll_iterate on the
// calling thread.
struct Browse {
    // Appended in order from onBrowse; browse walks it by index with `asked`, which stays valid
    // when the vector grows.
    std::vector<Found> found;
    bool allForNow = false;
    bool failed = false;
    // Resolvers started and not yet called back; browse stops waiting only when this is zero and
    // all-for-now has arrived.
    int resolving = 0;
    QList<DnsSdProvider::Service> services;
    // Keys of services already added, so each computer and domain pair appears once.
    QSet<QString> seen;

    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                         const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* data)
    {
        auto* self = static_cast<Browse*>(data);
        switch (event) {
        // Only new services are kept; removals and other events fall through to the default and
        // are ignored.
        case AVAHI_BROWSER_NEW:
            self->found.push_back({interface, protocol, QString::fromUtf8(name), QString::fromUtf8(type),
                                   QString::fromUtf8(domain)});
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW: self->allForNow = true; break;
        case AVAHI_BROWSER_FAILURE: self->failed = true; break;
        default: break;
        }
    }

    // Called for both success and failure. On failure the host name is dropped, so computerName
    // falls back to the service name. The callback frees its own resolver after counting it down.
    static void onResolve(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                          const char* name, const char*, const char* domain, const char* hostName,
                          const AvahiAddress*, uint16_t, AvahiStringList*, AvahiLookupResultFlags, void* data)
    {
        auto* self = static_cast<Browse*>(data);
        const QString service = QString::fromUtf8(name);
        const QString computer = DnsSdProvider::computerName(
            event == AVAHI_RESOLVER_FOUND && hostName ? QString::fromUtf8(hostName) : QString(), service);
        self->add(computer, QString::fromUtf8(domain));
        --self->resolving;
        avahi_service_resolver_free(r);
    }

    void add(const QString& computer, const QString& domain)
    {
        // The upper-cased computer and domain, joined by a newline, make the duplicate check
        // ignore case.
        const QString key = computer.toUpper() + u'\n' + domain.toUpper();
        if (seen.contains(key))
            return;
        seen.insert(key);
        services.append({computer, domain});
    }
};

struct PollDeleter {
    void operator()(AvahiSimplePoll* p) const { avahi_simple_poll_free(p); }
};
struct ClientDeleter {
    void operator()(AvahiClient* c) const { avahi_client_free(c); }
};

}  // namespace

bool DnsSdProvider::browse(QList<Service>* out)
{
    out->clear();
    // The poll is declared before the client, so the client is destroyed first in reverse order,
    // while the poll it runs on still exists.
    std::unique_ptr<AvahiSimplePoll, PollDeleter> poll(avahi_simple_poll_new());
    if (!poll) {
        netLog(QStringLiteral("DNS-SD: cannot start Avahi's event loop"));
        return false;
    }
    int error = 0;
    std::unique_ptr<AvahiClient, ClientDeleter> client(
        avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), nullptr, nullptr, &error));
    if (!client) {
        netLog(QStringLiteral("DNS-SD: no Avahi daemon answers (%1), so no computers announced by DNS-SD are shown")
                   .arg(QString::fromUtf8(avahi_strerror(error))));
        return false;
    }
    Browse b;
    // Freed explicitly after the loop; the early returns come before one exists or when none was
    // made.
    AvahiServiceBrowser* browser = avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                             "_smb._tcp", nullptr, AvahiLookupFlags(0),
                                                             &Browse::onBrowse, &b);
    if (!browser) {
        netLog(QStringLiteral("DNS-SD: Avahi refused the browse (%1)")
                   .arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(client.get())))));
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    std::size_t asked = 0;
    // Every service found is resolved to learn its host's name; all-for-now ends the browse
    // once the answers are in.
    while (!cancelled_ && clock.elapsed() < timing_.browseLimitMs && !b.failed) {
        // Starts a resolver for each service found since the last pass. If a resolver cannot be
        // created, the service is added at once under its service name.
        for (; asked < b.found.size(); ++asked) {
            const Found& f = b.found[asked];
            const QByteArray name = f.name.toUtf8(), type = f.type.toUtf8(), domain = f.domain.toUtf8();
            if (avahi_service_resolver_new(client.get(), f.interface, f.protocol, name.constData(), type.constData(),
                                           domain.constData(), AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
                                           &Browse::onResolve, &b))
                ++b.resolving;
            else
                b.add(f.name, f.domain);
        }
        // All answers are in: the daemon reported all-for-now and every resolver has called back.
        if (b.allForNow && b.resolving == 0)
            break;
        // Waits at most 100 ms per pass, less near the limit (limit 3000, elapsed 2950 gives 50),
        // and never under 1 ms.
        const int wait = static_cast<int>(std::min<qint64>(100, timing_.browseLimitMs - clock.elapsed()));
        // A nonzero result means the poll loop quit or failed, which ends the browse.
        if (avahi_simple_poll_iterate(poll.get(), std::max(wait, 1)) != 0)
            break;
    }
    // Services whose resolution did not finish in time still count, under their service name.
    for (std::size_t i = 0; i < b.found.size(); ++i)
        b.add(b.found[i].name, b.found[i].domain);
    // The browser is freed here; outstanding resolvers are not freed in this function.
    avahi_service_browser_free(browser);
    if (b.failed)
        netLog(QStringLiteral("DNS-SD: the browse failed (%1)")
                   .arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(client.get())))));
    *out = b.services;
    // Only a browse failure reports false; a timeout or a cancel still returns what was found.
    return !b.failed;
}

#else

// Without Avahi every browse yields nothing, which cachedOrBrowse caches like any other result.
bool DnsSdProvider::browse(QList<Service>* out)
{
    out->clear();
    netLog(QStringLiteral("DNS-SD: this build has no Avahi client library, so no computers announced by DNS-SD are shown"));
    return false;
}

#endif

// The lock is released while browsing, so concurrent callers may browse at the same time and the
// last one to finish fills the cache. A default-constructed QDeadlineTimer counts as expired, so
// the first call always browses.
bool DnsSdProvider::cachedOrBrowse(bool fresh, QList<Service>* out)
{
    {
        std::lock_guard lock(cacheMutex_);
        if (!fresh && !cacheExpiry_.hasExpired()) {
            *out = cache_;
            return cacheOk_;
        }
    }
    const bool ok = browse(out);
    std::lock_guard lock(cacheMutex_);
    cache_ = *out;
    cacheOk_ = ok;
    // Each browse, fresh or not, restarts the cache lifetime of cacheMs.
    cacheExpiry_.setRemainingTime(timing_.cacheMs);
    return ok;
}

quint32 DnsSdProvider::enumerate(const NetResource& parent, QList<NetResource>* out)
{
    out->clear();
    // cancelled_ is only ever set in this class, so after cancel every read returns
    // NetErrorNoNetwork.
    if (cancelled_)
        return NetErrorNoNetwork;
    // The provider node lists browse domains and a domain node lists its computers. Reading the
    // provider node always browses afresh, while domain reads within cacheMs reuse that browse.
    const bool network = parent.displayType == NetResource::DisplayNetwork;
    if (!network && parent.displayType != NetResource::DisplayDomain)
        return NetErrorNotSupported;
    QList<Service> services;
    // Without a daemon the provider simply has no children: nothing failed on the network.
    cachedOrBrowse(network, &services);
    QSet<QString> seen;
    for (const Service& s : services) {
        // At domain level, only services of that domain are kept, compared ignoring case.
        if (!network && s.domain.compare(parent.remoteName, Qt::CaseInsensitive) != 0)
            continue;
        // At the provider node each entry is a domain such as "local"; below a domain it is "\\"
        // plus the computer, as in "\\nas". Duplicates are dropped ignoring case.
        const QString shown = network ? s.domain : QStringLiteral("\\\\") + s.computer;
        if (seen.contains(shown.toUpper()))
            continue;
        seen.insert(shown.toUpper());
        NetResource r;
        r.displayType = network ? NetResource::DisplayDomain : NetResource::DisplayServer;
        r.usage = NetResource::UsageContainer;
        r.remoteName = shown;
        out->append(r);
    }
    return NetErrorNone;
}

}  // namespace fendrake
