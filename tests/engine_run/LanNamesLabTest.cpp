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

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <chrono>
#include <thread>

#include "RecordingSink.h"
#include "engine/run/CRemotePinger.h"
#include "engine/run/LanNameResolver.h"
#include "engine/run/SearchEngine.h"
#include "options/SearchOptions.h"
#include "settings/IniSettingsStore.h"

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

constexpr quint32 kWinsServer = 0x0A4D0029u;  // 10.77.0.41
constexpr quint32 kFarPc = 0x0A4E0005u;       // 10.78.0.5, behind the WINS server

TEST(LanNamesLab, TheWinsServerIsAskedFirstAndTheBroadcastAfterIt) {
    if (qEnvironmentVariable("FENDRAKE_NETLAB_DIR").isEmpty()) GTEST_SKIP() << "needs scripts/net-lab.sh";
    LanNameResolver::Config wins;
    wins.winsServer = kWinsServer;
    struct Case {
        const char* what;
        const char* name;
        LanNameResolver::Config config;
        std::optional<NameAnswer> expected;
    };
    const Case cases[] = {
        // FARPC's segment is out of reach of every broadcast of ours: only the server knows it.
        {"registered with the WINS server", "FARPC", wins, NameAnswer{kFarPc, NameSource::Wins}},
        {"no WINS server set", "FARPC", {}, std::nullopt},
        // NB1 never registered with the server, which says so; the broadcast finds it.
        {"unknown to the WINS server", "NB1", wins, NameAnswer{0x0A4D000Bu, NameSource::NetBios}},
    };
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    for (const Case& c : cases) {
        // NB1 is in the lab's hosts file; the child sees none.
        const int result = WithoutHostsFile([&c] {
            std::optional<NameAnswer> answer;
            // FARPC registers a few seconds after its nmbd started.
            for (int i = 0; i < 40 && !answer; ++i) {
                answer = LanNameResolver::Resolve(QString::fromLatin1(c.name), c.config);
                if (!c.expected) break;
                if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            if (answer.has_value() != c.expected.has_value()) return 2;
            return !answer || (answer->address == c.expected->address && answer->source == c.expected->source) ? 0 : 1;
        });
        if (result == 77) GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(result, 0) << c.what << (result == 2 ? ": answered or not, unlike expected" : ": wrong address or service");
    }
}

TEST(LanNamesLab, ASearchAsksTheWinsServerOfTheSettings) {
    if (qEnvironmentVariable("FENDRAKE_NETLAB_DIR").isEmpty()) GTEST_SKIP() << "needs scripts/net-lab.sh";
    LanNameResolver::Config wins;
    wins.winsServer = kWinsServer;
    for (int i = 0; i < 40 && !LanNameResolver::QueryNetBios("FARPC", wins, true); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // FARPC's registration
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    ProgramSettings settings(store);
    settings.performance.WinsServer = QStringLiteral("10.77.0.41");
    settings.performance.ProbeSmbPort = false;
    ASSERT_TRUE(settings.savePerformance());
    SearchOptions options;
    options.ComputersSearch = true;
    options.FileName = QStringLiteral("*");
    options.ComputersList = {QStringLiteral("FARPC")};
    testing::RecordingSink sink;
    SearchEngine engine(&sink, false, &settings);
    engine.Start(&options);
    ASSERT_TRUE(sink.waitFor(WM_COMMAND, 1, 60000)) << "the search did not end";
    engine.Stop(true);
    engine.WaitUntilIdle(30000);
    EXPECT_TRUE(sink.logTexts().contains(QStringLiteral("Host \\\\FARPC resolved by the WINS server to 10.78.0.5")))
        << sink.logTexts().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace fendrake
