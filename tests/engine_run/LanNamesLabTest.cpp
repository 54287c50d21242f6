// SPDX-License-Identifier: MIT
// Names only the LAN knows, against the hosts of scripts/net-lab.sh (label "netlab"): nmbd
// hosts answer NetBIOS name queries, an avahi-daemon host answers multicast DNS. The lab's
// hosts file names them; the test resolves in a child process that sees an empty one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryFile>
#include <chrono>
#include <thread>

#include "engine/run/CRemotePinger.h"
#include "engine/run/LanNameResolver.h"

namespace fendrake {
namespace {

// Runs body in a child whose /etc/hosts is empty; the child's exit code is body's result.
int WithoutHostsFile(const std::function<int()>& body) {
    QTemporaryFile empty;
    if (!empty.open()) return 90;
    const QByteArray path = empty.fileName().toUtf8();
    const pid_t child = ::fork();
    if (child < 0) return 91;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount(path.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 92;
    return WEXITSTATUS(status);
}

TEST(LanNamesLab, NamesInNoHostsFileResolveByNetBiosAndMulticastDns) {
    if (qEnvironmentVariable("FENDRAKE_NETLAB_DIR").isEmpty()) GTEST_SKIP() << "needs scripts/net-lab.sh";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    struct Case {
        const char* name;
        quint32 address;
        NameSource source;
    };
    const Case cases[] = {
        {"NB1", 0x0A4D000Bu, NameSource::NetBios},           // 10.77.0.11
        {"nb2", 0x0A4D000Cu, NameSource::NetBios},           // any case, as NetBIOS names are
        {"avhost.local", 0x0A4D001Fu, NameSource::Mdns},     // 10.77.0.31
    };
    for (const Case& c : cases) {
        const int result = WithoutHostsFile([&c] {
            // nmbd answers once it has claimed its name, a few seconds after it started.
            for (int i = 0; i < 20; ++i) {
                const auto answer = LanNameResolver::Resolve(QString::fromLatin1(c.name));
                // The probe's own resolution goes the same way.
                if (answer) return answer->address == c.address && answer->source == c.source && ResolveIPv4(QString::fromLatin1(c.name)) == c.address ? 0 : 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            return 2;
        });
        if (result == 77) GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(result, 0) << c.name << (result == 2 ? ": no answer" : ": wrong address or service");
    }
    // A name nobody has: nothing, after the bounded waits.
    EXPECT_EQ(WithoutHostsFile([] { return LanNameResolver::Resolve(QStringLiteral("NOBODY")) ? 1 : 0; }), 0);
}

}  // namespace
}  // namespace fendrake
