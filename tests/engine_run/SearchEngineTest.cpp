// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FakeNetwork.h"
#include "RecordingSink.h"
#include "engine/run/CRemotePinger.h"
#include "engine/run/ErrorText.h"
#include "engine/run/IpRange.h"
#include "engine/run/SearchEngine.h"
#include "options/SearchOptions.h"
#include "settings/IniSettingsStore.h"

namespace fendrake {
namespace {

using testing::FakeNetwork;
using testing::RecordingSink;

// FileNames(3) gives f0.txt, f1.txt and f2.txt, the fake listing of one share.
QStringList FileNames(int n) {
    QStringList names;
    for (int i = 0; i < n; ++i) names << QStringLiteral("f%1.txt").arg(i);
    return names;
}

// Hosts are loopback addresses, which answer ping; their shares and files are fakes.
class SearchEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hosts are reached by ping, so without an ICMP socket no run could find them.
        if (!CRemotePinger().available()) GTEST_SKIP() << "no ICMP socket allowed here";
        // Settings live in a file in the temporary directory, so each test starts from its own
        // empty store.
        store = std::make_unique<IniSettingsStore>(dir.filePath(QStringLiteral("settings.ini")));
        settings = std::make_unique<ProgramSettings>(*store);
        settings->performance.ProbeSmbPort = false;  // nothing listens on 445 here
        network = std::make_shared<FakeNetwork>();
        // With the name pattern * every fake file is expected to match, which is why Found() in
        // the tests equals the files of the searched shares.
        options.FileName = QStringLiteral("*");
        options.ComputersSearch = false;
    }

    void addHost(const QString& host, QList<RemoteShare> shares, int filesPerShare) {
        for (const RemoteShare& share : shares)
            network->files.insert(QStringLiteral("\\\\") + host + QLatin1Char('\\') + share.name, FileNames(filesPerShare));
        network->hosts[host].shares = std::move(shares);
    }

    std::unique_ptr<SearchEngine> makeEngine(bool scheduled = false, bool withWindow = true) {
        // Without a window the engine gets a null sink; the after-search work counts its runs and
        // takes Found() as it stands at that moment.
        auto engine = std::make_unique<SearchEngine>(withWindow ? &sink : nullptr, scheduled, settings.get(), network);
        engine->setAfterSearchWork([this](SearchEngine& e) {
            ++afterSearchRuns;
            recordsAtAfterSearch = e.Found();
        });
        return engine;
    }

    // What the main window does when the Stop Search command arrives.
    void answerStopCommand(SearchEngine& engine) {
        // Blocks until the engine posts WM_COMMAND, then answers with Stop(true) and allows the
        // engine ten seconds to go idle.
        ASSERT_TRUE(sink.waitFor(WM_COMMAND));
        engine.Stop(true);
        ASSERT_TRUE(engine.WaitUntilIdle(10000));
    }

    QTemporaryDir dir;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ProgramSettings> settings;
    std::shared_ptr<FakeNetwork> network;
    RecordingSink sink;
    SearchOptions options;
    // Written by the after-search work and read by the test, hence atomic.
    std::atomic<int> afterSearchRuns{0};
    std::atomic<quint32> recordsAtAfterSearch{0};
};

TEST_F(SearchEngineTest, WholeRunWithAccountsSharesAndMessages) {
    // Four hosts: .2 with five shares of mixed types, .3 whose stored account is right, .4 whose
    // stored password is wrong, and .5 whose share listing fails with EIO.
    const RemoteShare disk{QStringLiteral("data"), kShareTypeDisk, false};
    addHost(QStringLiteral("127.0.0.2"),
            {disk, {QStringLiteral("data$"), kShareTypeDisk, false}, {QStringLiteral("C$"), kShareTypeDisk, false},
             {QStringLiteral("IPC$"), kShareTypeIpc, false}, {QStringLiteral("printer1"), kShareTypePrintQueue, false}},
            3);
    addHost(QStringLiteral("127.0.0.3"), {{QStringLiteral("docs"), kShareTypeDisk, false}}, 2);
    network->hosts[QStringLiteral("127.0.0.3")].account = QStringLiteral("bob");
    network->hosts[QStringLiteral("127.0.0.3")].password = QStringLiteral("pw");
    addHost(QStringLiteral("127.0.0.4"), {disk}, 5);
    network->hosts[QStringLiteral("127.0.0.4")].account = QStringLiteral("carol");
    network->hosts[QStringLiteral("127.0.0.4")].password = QStringLiteral("right");
    addHost(QStringLiteral("127.0.0.5"), {disk}, 5);
    network->hosts[QStringLiteral("127.0.0.5")].listError = EIO;
    // Account entries are keyed by host address.
    settings->accounts.Entries = {{QStringLiteral("127.0.0.3"), QStringLiteral("bob"), QStringLiteral("pw")},
                                  {QStringLiteral("127.0.0.4"), QStringLiteral("carol"), QStringLiteral("wrong")}};
    ASSERT_TRUE(settings->saveAccounts());
    settings->performance.SearchHidden = true;  // data$ yes, C$ (administrative) no
    // The range covers .2 through .5, four addresses.
    options.IpRanges = {RangeToStored(QStringLiteral("127.0.0.2 - 127.0.0.5"))};

    auto engine = makeEngine();
    engine->Start(&options);
    EXPECT_TRUE(engine->IsSearching());
    // The run ends on its own; answering its Stop Search command completes it.
    answerStopCommand(*engine);

    // data (3) and data$ (3) of .2, docs (2) of .3; nothing of .4 (wrong password) or .5.
    EXPECT_EQ(engine->Found(), 8u);
    EXPECT_EQ(sink.count(WM_RESULT_FOUND), 8);
    EXPECT_EQ(afterSearchRuns.load(), 1);
    EXPECT_EQ(recordsAtAfterSearch.load(), 8u);
    EXPECT_TRUE(engine->ended());
    // The network is closed once for the whole run, not once per host.
    EXPECT_EQ(network->closes.load(), 1);

    const QString h2 = QStringLiteral("\\\\127.0.0.2"), h3 = QStringLiteral("\\\\127.0.0.3"),
                  h4 = QStringLiteral("\\\\127.0.0.4"), h5 = QStringLiteral("\\\\127.0.0.5");
    // Only .3 and .4, the hosts with account entries, show a Connecting to host line; .2 is
    // connected without one.
    EXPECT_EQ(sink.linesOf(h2), (QStringList{QStringLiteral("Checking host \\\\127.0.0.2..."),
                                             QStringLiteral("Host \\\\127.0.0.2 is online"),
                                             QStringLiteral("Connected to host \\\\127.0.0.2. Retrieving shared resources..."),
                                             QStringLiteral("Host \\\\127.0.0.2 has 3 shared resource(s)")}));
    EXPECT_EQ(sink.linesOf(h3), (QStringList{QStringLiteral("Checking host \\\\127.0.0.3..."),
                                             QStringLiteral("Host \\\\127.0.0.3 is online"),
                                             QStringLiteral("Connecting to host \\\\127.0.0.3..."),
                                             QStringLiteral("Connected to host \\\\127.0.0.3. Retrieving shared resources..."),
                                             QStringLiteral("Host \\\\127.0.0.3 has 1 shared resource(s)")}));
    EXPECT_EQ(sink.linesOf(h4), (QStringList{QStringLiteral("Checking host \\\\127.0.0.4..."),
                                             QStringLiteral("Host \\\\127.0.0.4 is online"),
                                             QStringLiteral("Connecting to host \\\\127.0.0.4..."),
                                             QStringLiteral("Failed to connect to host \\\\127.0.0.4: ") + ErrorText(EACCES)}));
    // The enumeration failure names no host; it stands between its host's lines.
    const QStringList all = sink.logTexts();
    const qsizetype failure = all.indexOf(QStringLiteral("Failed to retrive shared resources(5): ") + ErrorText(EIO));
    ASSERT_GE(failure, 0);
    EXPECT_GT(failure, all.indexOf(QStringLiteral("Connected to host \\\\127.0.0.5. Retrieving shared resources...")));
    // After the failure .5 reports 0 shared resources, so nothing of it is searched.
    EXPECT_LT(failure, all.indexOf(QStringLiteral("Host \\\\127.0.0.5 has 0 shared resource(s)")));

    // Levels, images and colours of the host lines and the run's own lines.
    for (const auto& m : sink.messages()) {
        if (m.number != WM_LOG_ENTRY) continue;
        const LogEntry& e = m.entry;
        // Each log entry is checked against every prefix it matches, as a (level, image, colour)
        // triple; entries that match none go unchecked.
        const auto expectStyleIf = [&e](bool fits, auto want) {
            if (fits) {
                EXPECT_EQ(std::tuple(e.level, e.image, e.colour), want) << qPrintable(e.text);
            }
        };
        expectStyleIf(e.text.startsWith(QStringLiteral("Checking host")), std::tuple(0, 2, 0u));
        expectStyleIf(e.text.endsWith(QStringLiteral("is online")), std::tuple(1, 3, 0x9600u));
        expectStyleIf(e.text.startsWith(QStringLiteral("Connecting")), std::tuple(0, 6, 0u));
        expectStyleIf(e.text.startsWith(QStringLiteral("Connected")), std::tuple(0, 7, 0x7F0000u));
        expectStyleIf(e.text.startsWith(QStringLiteral("Failed to connect")), std::tuple(0, 10, 0xFFu));
        expectStyleIf(e.text.startsWith(QStringLiteral("Failed to retrive")), std::tuple(0, 10, 0x7Fu));
        expectStyleIf(e.text.contains(QStringLiteral("shared resource(s)")), std::tuple(1, 5, 0u));
        expectStyleIf(e.text.startsWith(QStringLiteral("Search started on ")), std::tuple(3, 0, 0xFF0000u));
        expectStyleIf(e.text.startsWith(QStringLiteral("Search ended on ")), std::tuple(3, 1, 0xFF0000u));
    }

    // The run's frame: start line first; end line, then the status and the Stop Search
    // command; then the status of Stop(true).
    const auto messages = sink.messages();
    ASSERT_GE(messages.size(), 4);
    EXPECT_TRUE(messages.first().text.startsWith(QStringLiteral("Search started on ")));
    int endLine = -1;
    for (int i = 0; i < messages.size(); ++i)
        if (messages[i].text.startsWith(QStringLiteral("Search ended on "))) endLine = i;
    // The last Search ended on line must be fourth from the end, so exactly three messages follow
    // it.
    ASSERT_EQ(endLine, messages.size() - 4);
    EXPECT_EQ(messages[endLine + 1].number, WM_SEARCH_STATUS);
    EXPECT_EQ(messages[endLine + 2].number, WM_COMMAND);
    EXPECT_EQ(messages[endLine + 3].number, WM_SEARCH_STATUS);

    // The folders announced are the two searched shares.
    QStringList folders;
    for (const auto& m : messages)
        if (m.number == WM_LOG_SEARCHING_IN) folders << m.text;
    folders.sort();
    // C$ is absent even with SearchHidden on, because administrative shares also need SearchAdmin,
    // as a later test shows.
    EXPECT_EQ(folders, (QStringList{QStringLiteral("\\\\127.0.0.2\\data"), QStringLiteral("\\\\127.0.0.2\\data$"),
                                    QStringLiteral("\\\\127.0.0.3\\docs")}));

    // A second Stop after the end does nothing.
    const int before = sink.messages().size();
    // Stopping a finished engine posts nothing and does not run the after-search work again.
    engine->Stop(true);
    EXPECT_EQ(sink.messages().size(), before);
    EXPECT_EQ(afterSearchRuns.load(), 1);
}

// "Search these again": after the causes are fixed (the password stored, the share readable),
// a run over only what the last one could not search, with its options, finds what was
// missed and adds it to the records; the shares searched before are not listed again, the
// after-search work sees only the new records, and the ledger keeps what a rule left out.
TEST_F(SearchEngineTest, SearchAgainAddsWhatWasMissedToTheRecords) {
    const QString gone = QStringLiteral("\\\\127.0.0.2\\gone"), data = QStringLiteral("\\\\127.0.0.2\\data");
    addHost(QStringLiteral("127.0.0.2"),
            {{QStringLiteral("data"), kShareTypeDisk, false}, {QStringLiteral("gone"), kShareTypeDisk, false},
             {QStringLiteral("C$"), kShareTypeDisk, false}},
            2);
    network->files.remove(gone);  // its listing fails: a denied share
    addHost(QStringLiteral("127.0.0.3"), {{QStringLiteral("docs"), kShareTypeDisk, false}}, 3);
    network->hosts[QStringLiteral("127.0.0.3")].account = QStringLiteral("bob");
    network->hosts[QStringLiteral("127.0.0.3")].password = QStringLiteral("pw");
    // The stored password is wrong, so the first run records a failed login for .3.
    settings->accounts.Entries = {{QStringLiteral("127.0.0.3"), QStringLiteral("bob"), QStringLiteral("wrong")}};
    ASSERT_TRUE(settings->saveAccounts());
    options.IpRanges = {RangeToStored(QStringLiteral("127.0.0.2 - 127.0.0.3"))};
    std::atomic<std::size_t> afterSearchSaw{0};
    auto engine = makeEngine();
    // This replaces the work set by makeEngine, so afterSearchRuns is not touched here; it records
    // how many records the run itself added.
    engine->setAfterSearchWork([&afterSearchSaw](SearchEngine& e) { afterSearchSaw = e.runRecords().size(); });
    // Sorted kind-and-place strings from the coverage ledger, so the checks do not depend on the
    // order in which places were met.
    const auto kinds = [&engine] {
        QStringList out;
        for (const CoverageEntry& e : engine->coverage().entries()) out << QLatin1String(CoverageKindName(e.kind)) + u' ' + e.where;
        out.sort();
        return out;
    };

    SearchAgainList beforeAnyRun;
    beforeAnyRun.hosts = {QStringLiteral("\\\\127.0.0.3")};
    // Nothing has been searched yet, so there is nothing to search again and the call refuses.
    EXPECT_FALSE(engine->SearchAgain(beforeAnyRun));
    engine->Start(&options);
    ASSERT_TRUE(sink.waitFor(WM_COMMAND, 1));
    engine->Stop(true);
    ASSERT_TRUE(engine->WaitUntilIdle(10000));
    // Only data's two files: gone is denied, C$ is skipped by rule, and docs cannot be reached.
    EXPECT_EQ(engine->Found(), 2u);
    EXPECT_EQ(kinds(), (QStringList{QStringLiteral("login-failed \\\\127.0.0.3"), QStringLiteral("share-denied ") + gone,
                                    QStringLiteral("share-skipped \\\\127.0.0.2\\C$")}));

    // Both causes are now fixed: gone lists four files and the right password is stored.
    network->files.insert(gone, FileNames(4));
    settings->accounts.Entries = {{QStringLiteral("127.0.0.3"), QStringLiteral("bob"), QStringLiteral("pw")}};
    ASSERT_TRUE(settings->saveAccounts());
    // The list holds the failed host and the denied share, but not C$, which a rule skipped.
    const SearchAgainList again = SearchAgainFrom(engine->coverage());
    EXPECT_EQ(again.hosts, QStringList{QStringLiteral("\\\\127.0.0.3")});
    EXPECT_EQ(again.shares, QStringList{gone});
    // An empty list is refused as well.
    EXPECT_FALSE(engine->SearchAgain(SearchAgainList{}));
    ASSERT_TRUE(engine->SearchAgain(again));
    EXPECT_TRUE(engine->searchingAgain());
    // The second run ends with the second WM_COMMAND in the shared sink.
    ASSERT_TRUE(sink.waitFor(WM_COMMAND, 2));
    engine->Stop(true);
    ASSERT_TRUE(engine->WaitUntilIdle(10000));

    // The new 4 + 3 records are added to the earlier 2, while the after-search work counts only
    // the 4 + 3.
    EXPECT_EQ(engine->Found(), 2u + 4u + 3u);
    EXPECT_EQ(afterSearchSaw.load(), 4u + 3u);
    QStringList locations;
    for (const ResultRecord* r : engine->records().snapshot()) locations << r->location;
    EXPECT_EQ(locations.count(data), 2);
    EXPECT_EQ(locations.count(gone), 4);
    EXPECT_EQ(locations.count(QStringLiteral("\\\\127.0.0.3\\docs")), 3);
    // data was listed by the first run only.
    EXPECT_EQ(network->started().count(data), 1);
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("share-skipped \\\\127.0.0.2\\C$")});
    const CoverageLedger::Totals t = engine->coverage().totals();
    // The totals describe the second run: one host (.3), listed once, and two shares, gone and
    // docs.
    EXPECT_EQ(t.hosts, 1u);
    EXPECT_EQ(t.hostsListed, 1u);
    EXPECT_EQ(t.sharesSearched, 2u);
    EXPECT_FALSE(engine->coverage().partial());
    EXPECT_TRUE(sink.logTexts().contains(QStringLiteral("Searching again 2 place(s) the last search could not search")));
    // With true the line begins with Searched again, and the rule-skipped C$ remains as still not
    // searched.
    EXPECT_EQ(CoverageSummaryLine(t, true),
              QStringLiteral("Searched again 1 host, 2 shares, 2 folders, 0 bytes read; still not searched: 1 share skipped by rule"));

    // A new search starts from an empty list again.
    engine->Start(&options);
    ASSERT_TRUE(sink.waitFor(WM_COMMAND, 3));
    engine->Stop(true);
    ASSERT_TRUE(engine->WaitUntilIdle(10000));
    EXPECT_FALSE(engine->searchingAgain());
    // With the causes fixed, the fresh run finds 2 + 4 + 3 = 9 again, and all 9 are records of
    // this run.
    EXPECT_EQ(engine->Found(), 2u + 4u + 3u);
    EXPECT_EQ(engine->runRecords().size(), 9u);
}

TEST_F(SearchEngineTest, AdministrativeSharesNeedBothSettings) {
    addHost(QStringLiteral("127.0.0.2"),
            {{QStringLiteral("C$"), kShareTypeDisk, false}, {QStringLiteral("data$"), kShareTypeDisk, false},
             {QStringLiteral("pub"), kShareTypeDisk, false}},
            1);
    options.IpRanges = {RangeToStored(QStringLiteral("127.0.0.2 - 127.0.0.2"))};
    // Expected counts: pub alone; pub and data$ with hidden on; all three with hidden and admin
    // on. Admin without hidden is not tried.
    struct Case {
        bool hidden, admin;
        quint32 found;
    };
    for (const Case c : {Case{false, false, 1}, Case{true, false, 2}, Case{true, true, 3}}) {
        settings->performance.SearchHidden = c.hidden;
        settings->performance.SearchAdmin = c.admin;
        auto engine = makeEngine(false, false);  // no main window: ends itself
        engine->Start(&options);
        // Without a sink the engine waits for no Stop Search answer, so waiting until idle is
        // enough.
        ASSERT_TRUE(engine->WaitUntilIdle(10000));
        EXPECT_EQ(engine->Found(), c.found) << c.hidden << c.admin;
        EXPECT_TRUE(engine->ended());
    }
}

TEST_F(SearchEngineTest, MaxThreadsSlotsAreReused) {
    QList<RemoteShare> shares;
    for (int i = 0; i < 8; ++i) shares.push_back({QStringLiteral("s%1").arg(i), kShareTypeDisk, false});
    addHost(QStringLiteral("127.0.0.2"), shares, 1);
    // Each share's listing blocks until unblocked, so started listings stay busy and keep their
    // slots.
    for (int i = 0; i < 8; ++i) network->block(QStringLiteral("\\\\127.0.0.2\\s%1").arg(i));
    settings->performance.MaxThreads = 5;
    options.IpRanges = {RangeToStored(QStringLiteral("127.0.0.2 - 127.0.0.2"))};

    auto engine = makeEngine();
    engine->Start(&options);
    ASSERT_TRUE(network->waitStarted(5));
    // Gives a sixth listing time to start if the limit of 5 were not kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(network->started().size(), 5);  // the sixth waits for a slot

    const QString first = network->started().first();
    // Unblocking the first listing frees its slot, which the sixth must then take.
    network->unblock(first);
    ASSERT_TRUE(network->waitStarted(6));
    const QString sixth = network->started()[5];
    // Unblocks all eight, including the one already freed, so the run can finish.
    for (int i = 0; i < 8; ++i) network->unblock(QStringLiteral("\\\\127.0.0.2\\s%1").arg(i));
    answerStopCommand(*engine);
    EXPECT_EQ(engine->Found(), 8u);

    QHash<QString, qint16> slotOf;
    QSet<qint16> used;
    for (const auto& m : sink.messages()) {
        if (m.number != WM_LOG_SEARCHING_IN) continue;
        slotOf.insert(m.text, m.slot);
        used.insert(m.slot);
    }
    // Five slots, numbered 0 to 4, serve all eight shares.
    EXPECT_EQ(used, (QSet<qint16>{0, 1, 2, 3, 4}));
    EXPECT_EQ(slotOf.value(sixth), slotOf.value(first));
}

TEST_F(SearchEngineTest, WorkersRunAtThePriorityOfTheSetting) {
    addHost(QStringLiteral("127.0.0.2"), {{QStringLiteral("a"), kShareTypeDisk, false}, {QStringLiteral("b"), kShareTypeDisk, false}}, 1);
    settings->performance.Priority = 0;  // idle
    options.IpRanges = {RangeToStored(QStringLiteral("127.0.0.2 - 127.0.0.2"))};
    auto engine = makeEngine(false, false);
    engine->Start(&options);
    ASSERT_TRUE(engine->WaitUntilIdle(10000));
    // Priority 0 gives nice 19 to both listers, one for each share.
    EXPECT_EQ(network->niceOfListers, (QList<int>{19, 19}));
    // A higher setting maps to a lower nice value, and setting 3 maps to 0.
    EXPECT_LT(SearchEngine::WorkerNiceValue(6), SearchEngine::WorkerNiceValue(4));
    EXPECT_EQ(SearchEngine::WorkerNiceValue(3), 0);
}

TEST_F(SearchEngineTest, StopIfEndsTheRunLikeANaturalEnd) {
    addHost(QStringLiteral("127.0.0.2"), {{QStringLiteral("many"), kShareTypeDisk, false}}, 500);
    settings->performance.StopIf = true;
    // With 500 files and a stop count of 3, the run is expected to end after at least 3 and fewer
    // than 500 results.
    settings->performance.StopCount = 3;
    options.IpRanges = {RangeToStored(QStringLiteral("127.0.0.2 - 127.0.0.2"))};

    auto engine = makeEngine();
    engine->Start(&options);
    answerStopCommand(*engine);
    EXPECT_GE(engine->Found(), 3u);
    EXPECT_LT(engine->Found(), 500u);
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(afterSearchRuns.load(), 1);  // the run was stopped by the count, not by Stop
    // The end line must be the last log line, so nothing is logged after the stop by count.
    EXPECT_TRUE(sink.logTexts().last().startsWith(QStringLiteral("Search ended on ")));
}

TEST_F(SearchEngineTest, StopReturnsAtOnceAndTheEndFollows) {
    addHost(QStringLiteral("127.0.0.2"), {{QStringLiteral("slow"), kShareTypeDisk, false}}, 1);
    network->block(QStringLiteral("\\\\127.0.0.2\\slow"));  // a host that stopped answering
    options.IpRanges = {RangeToStored(QStringLiteral("127.0.0.2 - 127.0.0.2"))};

    auto engine = makeEngine();
    engine->Start(&options);
    ASSERT_TRUE(network->waitStarted(1));
    const auto before = std::chrono::steady_clock::now();
    // Stop must return within half a second even though the listing is blocked; the abort counter
    // shows that the network call was cut off.
    engine->Stop(true);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_GE(network->aborts.load(), 1);
    ASSERT_TRUE(engine->WaitUntilIdle(10000));
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(afterSearchRuns.load(), 1);
    EXPECT_EQ(sink.count(WM_COMMAND), 0);  // the user's Stop needs no Stop Search command
    EXPECT_GE(sink.count(WM_SEARCH_STATUS), 1);
    EXPECT_TRUE(sink.logTexts().last().startsWith(QStringLiteral("Search ended on ")));

    engine->Stop(true);  // nothing more
    EXPECT_EQ(afterSearchRuns.load(), 1);
}

// The user's Stop meets the natural end of the run: Stop has registered its request, the
// search thread then finishes the run and starts the after-search work, and only then does
// Stop end the calls in flight. The after-search work must still have the network.
TEST_F(SearchEngineTest, StopAtTheNaturalEndLeavesTheNetworkToTheAfterSearchWork) {
    // Two flags under one mutex force the order: Stop registers, the search thread decides to end,
    // and only then does Stop go on.
    std::mutex m;
    std::condition_variable cv;
    bool stopRegistered = false, searchDecided = false;
    // Waits at most ten seconds, so a step that never comes slows the test down instead of hanging
    // it.
    auto waitFor = [&](bool& flag) {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return flag; });
    };
    auto set = [&](bool& flag) {
        {
            std::lock_guard lock(m);
            flag = true;
        }
        cv.notify_all();
    };
    auto engine = makeEngine();
    engine->setOrderingHook([&](const char* step) {
        const std::string s = step;
        // The search thread holds back its ending until Stop has registered its request.
        if (s == "search-ending") waitFor(stopRegistered);
        if (s == "search-decided") set(searchDecided);
        // Stop reports its request, then waits until the search thread has decided before ending
        // the calls in flight.
        if (s == "stop-requested") {
            set(stopRegistered);
            waitFor(searchDecided);
        }
    });
    std::atomic<int> listing{-1};
    // The work waits up to ten seconds (1000 times 10 ms) for the run's abort, so its own listing
    // comes after that abort.
    engine->setAfterSearchWork([&](SearchEngine& e) {
        // Whatever order the two took, the abort belongs to the run, not to this work.
        for (int i = 0; i < 1000 && network->aborts.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The result code is kept for the ENOENT check below.
        listing = e.network().fileSystem().list(QStringLiteral("\\\\127.0.0.2\\x"), [](const FileInfo&) { return true; }).code();
        ++afterSearchRuns;
    });
    engine->Start(&options);  // no targets: the run ends at once
    engine->Stop(true);
    ASSERT_TRUE(engine->WaitUntilIdle(10000));
    // Exactly one abort, which belongs to the run; the after-search work causes none.
    EXPECT_EQ(network->aborts.load(), 1);
    EXPECT_EQ(afterSearchRuns.load(), 1);
    EXPECT_EQ(listing.load(), ENOENT) << "the after-search work found the network stopped";
    EXPECT_TRUE(engine->ended());
}

TEST_F(SearchEngineTest, ScheduledEnginePostsOnlyLogLines) {
    addHost(QStringLiteral("127.0.0.2"), {{QStringLiteral("data"), kShareTypeDisk, false}}, 4);
    options.IpRanges = {RangeToStored(QStringLiteral("127.0.0.2 - 127.0.0.2"))};
    // Scheduled with the sink attached, yet the run ends by itself and posts nothing but log
    // entries.
    auto engine = makeEngine(true);
    engine->Start(&options);
    ASSERT_TRUE(engine->WaitUntilIdle(10000));
    EXPECT_EQ(engine->Found(), 4u);
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(afterSearchRuns.load(), 1);
    for (const auto& m : sink.messages()) EXPECT_EQ(m.number, WM_LOG_ENTRY) << m.number;
    const auto messages = sink.messages();
    EXPECT_TRUE(messages.first().text.startsWith(QStringLiteral("Scheduled search started on ")));
    // The scheduled start line has its own level, image and colour, different from the Search
    // started line of a run with a window.
    EXPECT_EQ(std::tuple(messages.first().entry.level, messages.first().entry.image, messages.first().entry.colour),
              std::tuple(0, 0, 0x7F0000u));
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("Scheduled search ended on ")));
    EXPECT_EQ(std::tuple(messages.last().entry.level, messages.last().entry.image), std::tuple(0, 1));
}

TEST_F(SearchEngineTest, EmptyAndOversizedTargetLists) {
    auto engine = makeEngine();
    engine->Start(&options);  // no targets at all
    answerStopCommand(*engine);
    EXPECT_EQ(engine->Found(), 0u);
    // When there is nothing to search, only the start and end lines are logged.
    EXPECT_EQ(sink.logTexts().size(), 2);
    // The elapsed time text is eight characters long.
    EXPECT_EQ(engine->ElapsedText().size(), 8);

    options.IpRanges = {RangeToStored(QStringLiteral("10.0.0.0 - 10.2.0.0"))};
    engine->Start(&options);
    engine->Stop(true);  // before any of these addresses is pinged
    ASSERT_TRUE(engine->WaitUntilIdle(10000));
    EXPECT_TRUE(sink.logTexts().contains(QStringLiteral("Too many IP addresses: only the first 65536 are searched")));
    // The target list is cut to kMaxSearchAddresses.
    EXPECT_EQ(engine->targets().size(), std::size_t(kMaxSearchAddresses));
}

// The code page of the settings reaches the content search of the whole run; a name the
// system does not know is said, and the default is used.
TEST_F(SearchEngineTest, TextCodePageOfTheSettings) {
    const QString share = QStringLiteral("\\\\127.0.0.2\\data");
    addHost(QStringLiteral("127.0.0.2"), {{QStringLiteral("data"), kShareTypeDisk, false}}, 0);
    // These three names replace the FileNames listing; each file holds the same word in a
    // different encoding.
    network->files[share] = {QStringLiteral("koi8.txt"), QStringLiteral("cp1251.txt"), QStringLiteral("utf16.txt")};
    network->contents[share + QStringLiteral("\\koi8.txt")] = "\xF0\xD2\xC9\xD7\xC5\xD4";  // "Привет"
    network->contents[share + QStringLiteral("\\cp1251.txt")] = "\xCF\xF0\xE8\xE2\xE5\xF2";  // the same in windows-1251
    network->contents[share + QStringLiteral("\\utf16.txt")] = QByteArray("\xFF\xFE\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04", 14);
    options.IpRanges = {RangeToStored(QStringLiteral("127.0.0.2 - 127.0.0.2"))};
    options.ContainingText = true;
    options.ContainingStrings = QString::fromUtf8("привет");
    const QString notice = QStringLiteral("Code page no-such-page is not known here: the text is searched in windows-1252 instead");
    struct Case {
        const char* page;
        quint32 found;
        bool noticed;
    };
    // KOI8-R and windows-1251 each match two files and windows-1252 one; an unknown name is
    // searched as windows-1252 and logs one notice.
    const Case cases[] = {{"KOI8-R", 2, false}, {"windows-1251", 2, false}, {"windows-1252", 1, false}, {"no-such-page", 1, true}};
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        settings->performance.TextCodePage = QString::fromLatin1(c.page);
        // All runs share one sink, so notices are counted as the change across this run.
        const qsizetype before = sink.logTexts().count(notice);
        auto engine = makeEngine();
        engine->Start(&options);
        // WM_COMMAND counts add up across runs, so the n-th run waits for the n-th command.
        ASSERT_TRUE(sink.waitFor(WM_COMMAND, ++runs));
        engine->Stop(true);
        ASSERT_TRUE(engine->WaitUntilIdle(10000));
        EXPECT_EQ(engine->Found(), c.found);
        EXPECT_EQ(sink.logTexts().count(notice) - before, c.noticed ? 1 : 0);
    }
}

}  // namespace
}  // namespace fendrake
