// SPDX-License-Identifier: MIT
// The providers against real announcing hosts (scripts/net-lab.sh): nmbd hosts in two
// workgroups, two wsdd hosts (one over IPv4, one over IPv6), an avahi-daemon host; then a
// search of the computers ticked in the tree finds the marker file on each.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "FakeBrowser.h"
#include "network/DnsSdProvider.h"
#include "network/NetLog.h"
#include "network/NetBiosProvider.h"
#include "network/NetNeighbourhood.h"
#include "network/NetTreeModel.h"
#include "network/WsDiscoveryProvider.h"

namespace fendrake {
namespace {

using test::group;

#define REQUIRE_NETLAB()                                                               \
    do {                                                                               \
        if (qEnvironmentVariableIsEmpty("FENDRAKE_NETLAB_DIR"))                        \
            GTEST_SKIP() << "needs the announcing hosts (scripts/net-lab.sh run -- ...)"; \
    } while (0)

// The remote names below parent, sorted; a failed read counts as a test failure unless polling.
QStringList names(NetProvider& p, const NetResource& parent, bool polling = false)
{
    QList<NetResource> out;
    const quint32 error = p.enumerate(parent, &out);
    if (!polling) {
        EXPECT_EQ(error, 0u) << parent.remoteName.toStdString();
    }
    QStringList n;
    for (const NetResource& r : out)
        n << r.remoteName;
    n.sort(Qt::CaseInsensitive);
    return n;
}

NetResource providerNode(const NetProvider& p)
{
    NetResource r = test::provider(p.name());
    r.provider = p.name();
    return r;
}

// NetBIOS lists fill about 30 s after nmbd starts (elections and announcements).
QDeadlineTimer browseDeadline()
{
    const qint64 started = qEnvironmentVariable("FENDRAKE_NETLAB_STARTED").toLongLong();
    const qint64 left = started + 75 - QDateTime::currentSecsSinceEpoch();
    return QDeadlineTimer(std::max<qint64>(left, 5) * 1000);
}

QStringList upper(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << n.toUpper();
    return out;
}

// The ticked computer items below index, as "provider/label".
void tickedComputers(const NetTreeModel& model, const QModelIndex& index, const QString& provider, QStringList* out)
{
    for (int r = 0; r < model.rowCount(index); ++r) {
        const QModelIndex child = model.index(r, 0, index);
        const QString label = child.data().toString();
        if (child.data(NetTreeModel::ComputerRole).toBool()) {
            if (model.isTicked(child))
                *out << provider + u'/' + label;
        } else {
            tickedComputers(model, child, provider.isEmpty() ? label : provider, out);
        }
    }
}

TEST(NetLab, DnsSdFindsTheHostTheAvahiDaemonAnnounces)
{
    REQUIRE_NETLAB();
    DnsSdProvider p;
    EXPECT_EQ(names(p, providerNode(p)), QStringList{QStringLiteral("local")});
    EXPECT_EQ(names(p, group(QStringLiteral("local"))), (QStringList{QStringLiteral("\\\\avhost"), QStringLiteral("\\\\nb1")}));
}

// WSHOST answers on 239.255.255.250 only, WS6HOST on ff02::c only (from a link-local address,
// which the metadata request must reach through the interface the answer came in on).
TEST(NetLab, WsDiscoveryFindsTheWsddHostsWithTheirNamesAndWorkgroupsOverIPv4AndIPv6)
{
    REQUIRE_NETLAB();
    WsDiscoveryProvider p;
    EXPECT_EQ(names(p, providerNode(p)),
              (QStringList{QStringLiteral("ALPHAGRP"), QStringLiteral("WS6GRP"), QStringLiteral("WSGRP")}));
    EXPECT_EQ(names(p, group(QStringLiteral("ALPHAGRP"))), QStringList{QStringLiteral("\\\\NB1")});
    EXPECT_EQ(names(p, group(QStringLiteral("WSGRP"))), QStringList{QStringLiteral("\\\\WSHOST")});
    EXPECT_EQ(names(p, group(QStringLiteral("WS6GRP"))), QStringList{QStringLiteral("\\\\WS6HOST")});
}

TEST(NetLab, NetBiosBrowsingFindsBothWorkgroupsAndTheirServers)
{
    REQUIRE_NETLAB();
    NetBiosProvider p;
    const QStringList both{QStringLiteral("ALPHAGRP"), QStringLiteral("BETAGRP")};
    QStringList groups;
    for (const QDeadlineTimer deadline = browseDeadline(); !deadline.hasExpired(); QThread::sleep(2)) {
        groups = names(p, providerNode(p), true);
        if (groups == both)
            break;
    }
    ASSERT_EQ(groups, both);
    QStringList servers;
    for (const QDeadlineTimer deadline = browseDeadline(); !deadline.hasExpired(); QThread::sleep(2)) {
        servers = names(p, group(QStringLiteral("ALPHAGRP")), true) + names(p, group(QStringLiteral("BETAGRP")), true);
        if (servers.size() == 2)
            break;
    }
    EXPECT_EQ(servers, (QStringList{QStringLiteral("\\\\NB1"), QStringLiteral("\\\\NB2")}));
}

TEST(NetLab, ASearchOfTheTickedComputersFindsTheirFiles)
{
    REQUIRE_NETLAB();
    const QStringList expected{QStringLiteral("avhost"), QStringLiteral("NB1"), QStringLiteral("NB2"),
                               QStringLiteral("WS6HOST"), QStringLiteral("WSHOST")};
    QStringList ticked;
    // Tick every provider and let the ticks travel down; NetBIOS may need a later Refresh.
    for (const QDeadlineTimer deadline = browseDeadline(); !deadline.hasExpired(); QThread::sleep(2)) {
        NetTreeModel model(NetNeighbourhood::standard());
        model.expandItem(model.rootIndex());
        ASSERT_TRUE(test::settle(model));
        for (int r = 0; r < model.rowCount(model.rootIndex()); ++r)
            model.setTicked(model.index(r, 0, model.rootIndex()), true);
        const QDeadlineTimer settleBy(20000);
        while (!settleBy.hasExpired() && !test::settle(model)) {
        }
        ticked.clear();
        model.collectTickedComputers(ticked);
        ticked.sort(Qt::CaseInsensitive);
        // NB1 is also "nb1" under DNS-SD; whichever comes first is collected, once.
        if (upper(ticked) == upper(expected))
            break;
    }
    ASSERT_EQ(upper(ticked), upper(expected));

    QProcess cli;
    const QString settings = QDir(qEnvironmentVariable("FENDRAKE_NETLAB_DIR")).filePath(QStringLiteral("settings.ini"));
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));  // the defaults: guest logins everywhere
    }
    cli.start(QStringLiteral(FENDRAKE_CLI_PATH),
              {QStringLiteral("--settings"), settings, QStringLiteral("--no-progress"), QStringLiteral("search"),
               QStringLiteral("--computers"), ticked.join(u','), QStringLiteral("--name"), QStringLiteral("*-marker.txt")});
    ASSERT_TRUE(cli.waitForFinished(120000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    for (const QString& host : expected)
        EXPECT_TRUE(out.contains(host + QStringLiteral("-marker.txt"), Qt::CaseInsensitive)) << host.toStdString() << "\n" << out.toStdString()
                                                                        << cli.readAllStandardError().toStdString();
}

// NB1 announces itself three ways: named in ComputersList (in another case), it comes up ticked
// under every provider, and is collected once.
TEST(NetLab, AComputerAnnouncedThreeWaysIsTickedUnderEveryProvider)
{
    REQUIRE_NETLAB();
    QStringList ticked, collected;
    for (const QDeadlineTimer deadline = browseDeadline(); !deadline.hasExpired(); QThread::sleep(2)) {
        NetTreeModel model(NetNeighbourhood::standard());
        model.setComputersList({QStringLiteral("Nb1")});
        model.expandAll(model.rootIndex());
        const QDeadlineTimer settleBy(20000);
        while (!settleBy.hasExpired() && !test::settle(model)) {
        }
        ticked.clear();
        tickedComputers(model, model.rootIndex(), QString(), &ticked);
        ticked.sort();
        collected.clear();
        model.collectTickedComputers(collected);
        if (ticked.size() == 3)
            break;
    }
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("DNS-SD/nb1"), QStringLiteral("NetBIOS/NB1"), QStringLiteral("WS-Discovery/NB1")}));
    EXPECT_EQ(upper(collected), QStringList{QStringLiteral("NB1")});
}

// A network namespace of its own with nothing in it (scripts/test.d/25-netlab.sh runs this
// under `unshare --net`): each provider shows no children and the log says why.
TEST(NetAbsent, ProvidersWithNothingToAskShowNoChildrenAndSayWhy)
{
    if (qEnvironmentVariableIsEmpty("FENDRAKE_NET_EMPTY"))
        GTEST_SKIP() << "needs an empty network namespace (unshare --net, FENDRAKE_NET_EMPTY=1)";
    struct Case {
        std::shared_ptr<NetProvider> provider;
        quint32 error;
        QStringList lines;
    };
    const Case cases[] = {
        {std::make_shared<NetBiosProvider>(), NetErrorNoNetwork,
         {QStringLiteral("NetBIOS browsing found no workgroup: no master browser answered (SMB1 and NetBIOS are off on many networks)")}},
        {std::make_shared<WsDiscoveryProvider>(), NetErrorNone,
         {QStringLiteral("WS-Discovery: no network interface can send multicast"),
          QStringLiteral("WS-Discovery found no computer: none answered the probe")}},
    };
    for (const Case& c : cases) {
        QStringList lines;
        setNetLogHandler([&](const QString& line) { lines << line; });
        QList<NetResource> out;
        EXPECT_EQ(c.provider->enumerate(providerNode(*c.provider), &out), c.error) << c.provider->name().toStdString();
        setNetLogHandler(nullptr);
        EXPECT_TRUE(out.isEmpty()) << c.provider->name().toStdString();
        EXPECT_EQ(lines, c.lines) << c.provider->name().toStdString() << ": " << lines.join(u'|').toStdString();
    }
}

}  // namespace
}  // namespace fendrake
