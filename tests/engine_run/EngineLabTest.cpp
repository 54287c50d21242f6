// SPDX-License-Identifier: MIT
// Whole search runs against the real Samba hosts of scripts/smb-lab.sh (label "smb").
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "RecordingSink.h"
#include "engine/run/ErrorText.h"
#include "engine/run/IpRange.h"
#include "engine/run/SearchEngine.h"
#include "engine/run/SmbSearchNetwork.h"
#include "options/SearchOptions.h"
#include "settings/IniSettingsStore.h"

namespace fendrake {
namespace {

using testing::RecordingSink;
using Clock = std::chrono::steady_clock;

// Empty when the variable is unset, which SetUp uses to skip the tests.
QString Env(const char* name) { return qEnvironmentVariable(name); }

// Files and folders under a share folder whose names end in suffix, skipping folders the
// lab's accounts may not read (root may, smbd does not let them).
int CountOnDisk(const QString& folder, const QString& suffix) {
    int count = 0;
    // Hidden and system entries are listed too, and folders whose names end in the suffix count as
    // well as files.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.fileName().endsWith(suffix)) ++count;
        // Descends only into folders that others may read and enter, so the count covers what the
        // lab's accounts can reach through the share.
        if (info.isDir() && (info.permissions() & QFileDevice::ReadOther) && (info.permissions() & QFileDevice::ExeOther))
            count += CountOnDisk(info.filePath(), suffix);
    }
    return count;
}

// The PIDs of the smbd processes (parent and connection children) of one lab host.
QList<pid_t> SmbdPids(const QString& conf) {
    // Walks the numeric entries of /proc and splits each cmdline at its NUL separators. A process
    // counts when its program name ends in smbd and one of its arguments equals conf exactly,
    // which picks out the servers started with that host's config file. Processes that end before
    // their cmdline is opened are skipped.
    QList<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (!ok) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (!args.isEmpty() && args[0].endsWith("smbd") && args.contains(conf.toUtf8())) pids << pid;
    }
    return pids;
}

// Each test gets its own temporary settings file, a recording sink and an engine with computer
// search on. The after-search hook only counts its runs, so tests can check that it ran exactly
// once per run.
class EngineLabTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("FENDRAKE_LAB_DIR").isEmpty()) GTEST_SKIP() << "needs the Samba lab (scripts/smb-lab.sh)";
        if (Env("FENDRAKE_LAB_KILL_HOST").isEmpty()) GTEST_SKIP() << "the running lab predates its probe hosts; restart it";
        store = std::make_unique<IniSettingsStore>(dir.filePath(QStringLiteral("settings.ini")));
        settings = std::make_unique<ProgramSettings>(*store);
        options.ComputersSearch = true;
        engine = std::make_unique<SearchEngine>(&sink, false, settings.get());
        // Counted from whatever thread the engine runs the work on, hence the atomic.
        engine->setAfterSearchWork([this](SearchEngine&) { ++afterSearchRuns; });
    }

    void TearDown() override {
        // Resumes any smbd processes a test froze and did not resume itself, so a failed assertion
        // does not leave the lab host frozen for the following tests.
        if (!stopped.isEmpty()) {
            for (pid_t pid : stopped) ::kill(pid, SIGCONT);
        }
    }

    void saveAccounts(QList<AccountEntry> entries) {
        settings->accounts.Entries = std::move(entries);
        // A failed ASSERT here returns only from this helper; the test itself goes on.
        ASSERT_TRUE(settings->saveAccounts());
    }

    // What the main window does with the Stop Search command of a run that ended.
    void finishRun(int timeoutMs = 60000) {
        // The engine posts WM_COMMAND when a run ends, so this waits for the end, then stops the
        // engine as the window would and waits until it is idle.
        ASSERT_TRUE(sink.waitFor(WM_COMMAND, 1, timeoutMs));
        engine->Stop(true);
        ASSERT_TRUE(engine->WaitUntilIdle(20000));
    }

    QTemporaryDir dir;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ProgramSettings> settings;
    RecordingSink sink;
    SearchOptions options;
    std::unique_ptr<SearchEngine> engine;
    std::atomic<int> afterSearchRuns{0};
    QList<pid_t> stopped;
};

// The list mixes two hosts with stored accounts, one without, a host that refuses the SMB port, a
// silent host and one deaf to ICMP. Each gets its exact sequence of log lines, and the number of
// results must match a count taken from the lab's folders on disk.
TEST_F(EngineLabTest, WholeRunOverHostsAccountsAndDeadAddresses) {
    const QString lab = Env("FENDRAKE_LAB_DIR");
    const QString noSmb = Env("FENDRAKE_LAB_NOSMB"), silent = Env("FENDRAKE_LAB_SILENT"), quiet = Env("FENDRAKE_LAB_QUIET");
    options.FileName = QStringLiteral("*.txt");
    // The three last entries come from the lab's environment, so their addresses are not fixed
    // here.
    options.ComputersList = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4"),
                             noSmb, silent, quiet};
    saveAccounts({{QStringLiteral("127.0.0.2"), Env("FENDRAKE_LAB_USER"), Env("FENDRAKE_LAB_PASSWORD")},
                  {QStringLiteral("127.0.0.3"), Env("FENDRAKE_LAB_USER2"), Env("FENDRAKE_LAB_PASSWORD2")},
                  {noSmb, Env("FENDRAKE_LAB_USER"), Env("FENDRAKE_LAB_PASSWORD")}});
    // Hidden shares are searched, yet the administrative C$ must stay out of the results.
    settings->performance.SearchHidden = true;  // data$ yes, C$ (administrative) no

    engine->Start(&options);
    finishRun();

    auto lines = [&](const QString& host) { return sink.linesOf(QStringLiteral("\\\\") + host); };
    // Every host found online gets these two lines first; middle holds what follows them.
    auto frame = [](const QString& host, QStringList middle) {
        const QString name = QStringLiteral("\\\\") + host;
        middle.prepend(QStringLiteral("Host %1 is online").arg(name));
        middle.prepend(QStringLiteral("Checking host %1...").arg(name));
        return middle;
    };
    auto connected = [](const QString& host, int shares) {
        const QString name = QStringLiteral("\\\\") + host;
        return QStringList{QStringLiteral("Connected to host %1. Retrieving shared resources...").arg(name),
                           QStringLiteral("Host %1 has %2 shared resource(s)").arg(name).arg(shares)};
    };
    const QString connecting = QStringLiteral("Connecting to host \\\\%1...");
    EXPECT_EQ(lines(QStringLiteral("127.0.0.2")),
              frame(QStringLiteral("127.0.0.2"), QStringList{connecting.arg(QStringLiteral("127.0.0.2"))} +
                                                     connected(QStringLiteral("127.0.0.2"), 5)));
    EXPECT_EQ(lines(QStringLiteral("127.0.0.3")),
              frame(QStringLiteral("127.0.0.3"), QStringList{connecting.arg(QStringLiteral("127.0.0.3"))} +
                                                     connected(QStringLiteral("127.0.0.3"), 2)));
    // No account is stored for this host, so no "Connecting" line appears before the connected
    // lines.
    EXPECT_EQ(lines(QStringLiteral("127.0.0.4")), frame(QStringLiteral("127.0.0.4"), connected(QStringLiteral("127.0.0.4"), 1)));
    EXPECT_EQ(lines(noSmb), frame(noSmb, {connecting.arg(noSmb), QStringLiteral("Failed to connect to host \\\\%1: ").arg(noSmb) +
                                                                   ErrorText(ECONNREFUSED)}));
    // An offline host gets only the check and the offline line, with no connection attempt.
    EXPECT_EQ(lines(silent), (QStringList{QStringLiteral("Checking host \\\\%1...").arg(silent),
                                          QStringLiteral("Host \\\\%1 is offline").arg(silent)}));
    EXPECT_EQ(lines(quiet), frame(quiet, connected(quiet, 1)));  // online through ARP or port 445

    // Every *.txt of the searched shares, nothing of C$ or of folders alice may not read.
    const QString txt = QStringLiteral(".txt");
    // Built from the shares searched on each host, using the same suffix rule as the search
    // pattern.
    int expected = 0;
    for (const char* share : {"public", "private", "rw", "data$"})
        expected += CountOnDisk(lab + QStringLiteral("/127.0.0.2/shares/") + QLatin1String(share), txt);
    for (const char* share : {"docs", "tree"})
        expected += CountOnDisk(lab + QStringLiteral("/127.0.0.3/shares/") + QLatin1String(share), txt);
    expected += CountOnDisk(lab + QStringLiteral("/127.0.0.4/shares/pub4"), txt);
    expected += CountOnDisk(lab + QStringLiteral("/") + quiet + QStringLiteral("/shares/pub"), txt);
    // A lower bound guards against a partly built lab, where a small count could match by chance.
    ASSERT_GT(expected, 2400);
    EXPECT_EQ(int(engine->Found()), expected);
    // Each result must reach the sink once, so both counts agree.
    EXPECT_EQ(sink.count(WM_RESULT_FOUND), expected);
    bool adminShare = false;
    const ResultRecord* plain = nullptr;
    for (const ResultRecord* record : engine->records().snapshot()) {
        // Any result under C$ means the administrative share was searched.
        adminShare = adminShare || record->location.startsWith(QStringLiteral("\\\\127.0.0.2\\C$"));
        if (record->name == QLatin1String("plain.txt")) plain = record;
    }
    EXPECT_FALSE(adminShare);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->location, QStringLiteral("\\\\127.0.0.2\\public"));
    // plain.txt is checked for its share, its size in bytes and its change time in seconds since
    // the epoch.
    EXPECT_EQ(plain->size, 11u);
    EXPECT_EQ(plain->changed, 1614834367);  // 2021-03-04 05:06:07 UTC

    // Every searched share is announced; the share's own folder comes after its subfolders.
    QStringList announced;
    // Only the "searching in" messages, in the order the engine sent them.
    for (const auto& m : sink.messages())
        if (m.number == WM_LOG_SEARCHING_IN) announced << m.text;
    for (const QString& share : {QStringLiteral("\\\\127.0.0.2\\public"), QStringLiteral("\\\\127.0.0.2\\data$"),
                                 QStringLiteral("\\\\127.0.0.3\\tree"), QStringLiteral("\\\\%1\\pub").arg(quiet)})
        EXPECT_TRUE(announced.contains(share)) << share.toStdString();
    // indexOf gives -1 for a missing entry, but both were checked above, so this tests only their
    // order.
    EXPECT_LT(announced.indexOf(QStringLiteral("\\\\127.0.0.2\\public\\sub")),
              announced.indexOf(QStringLiteral("\\\\127.0.0.2\\public")));

    // The run's frame: start line first; the end line, the status and the Stop Search
    // command last; the status of Stop(true) after them; the after-search work once.
    const auto messages = sink.messages();
    EXPECT_TRUE(messages.first().text.startsWith(QStringLiteral("Search started on ")));
    ASSERT_GE(messages.size(), 4);
    // The last four messages are checked as a block, so nothing may be sent between the end line
    // and the status of Stop(true).
    EXPECT_TRUE(messages[messages.size() - 4].text.startsWith(QStringLiteral("Search ended on ")));
    EXPECT_EQ(messages[messages.size() - 3].number, WM_SEARCH_STATUS);
    EXPECT_EQ(messages[messages.size() - 2].number, WM_COMMAND);
    EXPECT_EQ(messages[messages.size() - 1].number, WM_SEARCH_STATUS);
    EXPECT_EQ(afterSearchRuns.load(), 1);
    EXPECT_TRUE(engine->ended());
}

// A wrong password yields the EACCES text after the connection attempt. "." and an unresolvable
// name end offline. With the port and ARP probes turned off, only ping decides, so the ICMP-deaf
// host is offline as well.
TEST_F(EngineLabTest, WrongPasswordUnknownNamesAndNoPortProbe) {
    options.FileName = QStringLiteral("*");
    const QString quiet = Env("FENDRAKE_LAB_QUIET");
    options.ComputersList = {QStringLiteral("127.0.0.2"), QStringLiteral("."), QStringLiteral("no-such-host.invalid"), quiet};
    // Judged by ping alone: the ICMP-deaf host is offline then.
    settings->performance.ProbeSmbPort = false;
    settings->performance.ProbeArp = false;
    saveAccounts({{QStringLiteral("127.0.0.2"), Env("FENDRAKE_LAB_USER"), QStringLiteral("wrong-password")}});
    engine->Start(&options);
    finishRun();
    EXPECT_EQ(sink.linesOf(QStringLiteral("\\\\127.0.0.2")),
              (QStringList{QStringLiteral("Checking host \\\\127.0.0.2..."), QStringLiteral("Host \\\\127.0.0.2 is online"),
                           QStringLiteral("Connecting to host \\\\127.0.0.2..."),
                           QStringLiteral("Failed to connect to host \\\\127.0.0.2: ") + ErrorText(EACCES)}));
    const QStringList all = sink.logTexts();
    EXPECT_TRUE(all.contains(QStringLiteral("Host \\\\. is offline")));
    EXPECT_TRUE(all.contains(QStringLiteral("Host \\\\no-such-host.invalid is offline")));
    EXPECT_TRUE(all.contains(QStringLiteral("Host \\\\%1 is offline").arg(quiet)));
    EXPECT_EQ(engine->Found(), 0u);
}

// Without the port probe, the ICMP-deaf host on its segment still answers ARP, which the lab's
// root may ask: it is online, and searched.
TEST_F(EngineLabTest, AnIcmpDeafHostOnTheSegmentIsFoundByArp) {
    // Runs only as root, where the ARP helper can work.
    if (::geteuid() != 0) GTEST_SKIP() << "asks by ARP only with CAP_NET_RAW";
    const QString quiet = Env("FENDRAKE_LAB_QUIET");
    options.FileName = QStringLiteral("*.txt");
    options.ComputersList = {quiet};
    settings->performance.ProbeSmbPort = false;
    engine->Start(&options);
    finishRun();
    const QString name = QStringLiteral("\\\\") + quiet;
    EXPECT_EQ(sink.linesOf(name),
              (QStringList{QStringLiteral("Checking host %1...").arg(name), QStringLiteral("Host %1 is online").arg(name),
                           QStringLiteral("Connected to host %1. Retrieving shared resources...").arg(name),
                           QStringLiteral("Host %1 has 1 shared resource(s)").arg(name)}));
    // With SMB and ARP available, one file matches in the host's only share.
    EXPECT_EQ(engine->Found(), 1u);  // quiet.txt
}

// With StopIf at 10, the run ends once at least ten results are found and well short of the host's
// full tree, and it still ends with its end line and a single after-search run.
TEST_F(EngineLabTest, StopIfOnARealShare) {
    options.FileName = QStringLiteral("*.txt");
    options.ComputersList = {Env("FENDRAKE_LAB_KILL_HOST")};
    settings->performance.StopIf = true;
    settings->performance.StopCount = 10;
    engine->Start(&options);
    finishRun();
    EXPECT_GE(engine->Found(), 10u);
    EXPECT_LT(engine->Found(), 2000u);
    EXPECT_EQ(afterSearchRuns.load(), 1);
    EXPECT_TRUE(sink.logTexts().last().startsWith(QStringLiteral("Search ended on ")));
}

TEST_F(EngineLabTest, StopWhileAHostHangsInARead) {
    const QString conf = Env("FENDRAKE_LAB_KILL_CONF");
    options.FileName = QStringLiteral("*");
    options.ComputersList = {Env("FENDRAKE_LAB_KILL_HOST")};
    engine->Start(&options);
    ASSERT_TRUE(sink.waitFor(WM_RESULT_FOUND, 1, 20000));
    // Kept in the fixture so TearDown resumes them if an assertion below fails.
    stopped = SmbdPids(conf);
    ASSERT_FALSE(stopped.isEmpty());
    for (pid_t pid : stopped) ::kill(pid, SIGSTOP);  // the host stops answering mid-walk
    // Gives work already in flight time to block on the frozen server before Stop is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const quint32 before = engine->Found();

    const auto start = Clock::now();
    engine->Stop(true);
    // Stop must return at once even though a read is hanging; the engine then has ten seconds to
    // become idle.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_TRUE(engine->WaitUntilIdle(10000));
    EXPECT_GE(engine->Found(), before);  // what was found stays
    EXPECT_EQ(afterSearchRuns.load(), 1);
    EXPECT_TRUE(engine->ended());
    EXPECT_TRUE(sink.logTexts().last().startsWith(QStringLiteral("Search ended on ")));
    // Resumed here and the list cleared, so TearDown has nothing left to do.
    for (pid_t pid : stopped) ::kill(pid, SIGCONT);
    stopped.clear();
}

// A server that stops answering for a while (frozen longer than the SMB timeout) loses none
// of its files; one that stays frozen is given up with a line naming it and its shares.
TEST_F(EngineLabTest, ASlowServerIsAskedAgainAndADeadOneIsNamed) {
    const QString lab = Env("FENDRAKE_LAB_DIR");
    const QString conf = Env("FENDRAKE_LAB_KILL_CONF");
    const QString host = Env("FENDRAKE_LAB_KILL_HOST");
    SmbSearchNetwork::Options quick;
    // A freeze of 2500 ms lies between these two timeouts, and the test expects no files lost for
    // such a freeze.
    quick.smbTimeoutMs = 1000;
    quick.patientTimeoutMs = 6000;
    auto network = std::make_shared<SmbSearchNetwork>(quick);
    // The loop below builds its own engines, and all of them share this network object with its
    // short timeouts.
    engine = std::make_unique<SearchEngine>(&sink, false, settings.get(), network);
    options.FileName = QStringLiteral("*.txt");
    options.ComputersList = {host};
    const int expected = CountOnDisk(lab + QStringLiteral("/") + host + QStringLiteral("/shares/many"), QStringLiteral(".txt"));
    ASSERT_GT(expected, 1000);
    // The server's share-list service starts on the first request and takes longer than the
    // short timeout; that start is not what this test is about.
    QList<RemoteShare> shares;
    // Uses a network with default options and ignores the result; it only starts the server's
    // share-list service before the timed runs.
    SmbSearchNetwork().listShares(host, *ParseInetAddr(host), SmbPortState::Unknown, {}, &shares);

    struct Case {
        int frozenMs;
        bool allFound;
    };
    // The first case freezes for 2500 ms and then resumes; the second stays frozen until the run
    // has ended, and only then are the processes resumed.
    for (const Case c : {Case{2500, true}, Case{0, false}}) {
        RecordingSink runSink;
        SearchEngine run(&runSink, false, settings.get(), network);
        run.Start(&options);
        ASSERT_TRUE(runSink.waitFor(WM_RESULT_FOUND, 1, 20000));
        stopped = SmbdPids(conf);
        ASSERT_FALSE(stopped.isEmpty());
        for (pid_t pid : stopped) ::kill(pid, SIGSTOP);
        // Checks that the freeze came while the walk was still going; otherwise the case proves
        // nothing.
        EXPECT_LT(int(run.Found()), expected) << "the freeze came after the walk";
        if (c.allFound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.frozenMs));
            for (pid_t pid : stopped) ::kill(pid, SIGCONT);
            stopped.clear();
        }
        // Waits up to a minute for the run to end, whether by finishing or by giving up on the
        // host.
        ASSERT_TRUE(runSink.waitFor(WM_COMMAND, 1, 60000));
        run.Stop(true);
        ASSERT_TRUE(run.WaitUntilIdle(20000));
        QList<LogEntry> notices;
        // Keeps only the log entries that report a host that stopped answering.
        for (const auto& m : runSink.messages())
            if (m.number == WM_LOG_ENTRY && m.text.contains(QStringLiteral("stopped answering"))) notices << m.entry;
        if (c.allFound) {
            EXPECT_EQ(int(run.Found()), expected) << "frozen for " << c.frozenMs << " ms";
            EXPECT_TRUE(notices.isEmpty()) << notices.value(0).text.toStdString();
        } else {
            EXPECT_LT(int(run.Found()), expected);
            ASSERT_EQ(notices.size(), 1);
            EXPECT_EQ(notices[0].level, kLogLevelNotice);
            // The notice names the host and the share the walk never finished.
            EXPECT_EQ(notices[0].text,
                      QStringLiteral("Host \\\\%1 stopped answering; shares not searched (or cut short): many").arg(host));
            for (pid_t pid : stopped) ::kill(pid, SIGCONT);
            stopped.clear();
        }
    }
}

// Kills the kill host's smbd processes with SIGKILL in the middle of a walk. The run must still
// end, keeping what it found, with a single after-search run, and the server is then started again
// for later tests.
TEST_F(EngineLabTest, KillingTheServerInTheMiddleEndsTheRun) {
    const QString conf = Env("FENDRAKE_LAB_KILL_CONF");
    const QString host = Env("FENDRAKE_LAB_KILL_HOST");
    // The narrow pattern keeps the result count small while the walk still covers the whole tree.
    options.FileName = QStringLiteral("f0*.txt");
    options.ComputersList = {host, QStringLiteral("127.0.0.4")};
    engine->Start(&options);
    ASSERT_TRUE(sink.waitFor(WM_RESULT_FOUND, 1, 20000));
    // Not recorded in stopped, since killed processes need no resuming in TearDown.
    for (pid_t pid : SmbdPids(conf)) ::kill(pid, SIGKILL);
    const quint32 atKill = engine->Found();

    finishRun(30000);
    EXPECT_GE(engine->Found(), atKill);
    EXPECT_LT(engine->Found(), 2000u);  // the walk did not finish
    EXPECT_EQ(afterSearchRuns.load(), 1);

    // The lab host comes back for the next test.
    ASSERT_EQ(std::system(QStringLiteral("smbd -F -s '%1' --debug-stdout -d0 >/dev/null 2>&1 &")
                              .arg(conf).toUtf8().constData()),
              0);
    // Checks the port up to 100 times, each with a 200 ms probe and then a 50 ms pause, and
    // returns as soon as it is open.
    for (int i = 0; i < 100; ++i) {
        if (SmbSearchNetwork::TryPort(*ParseInetAddr(host), 200) == SmbPortState::Open) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Reached only when the port never opened during those tries.
    FAIL() << "smbd of " << host.toStdString() << " did not come back";
}

}  // namespace
}  // namespace fendrake
