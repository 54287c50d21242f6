// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "settings/IniSettingsStore.h"
#include "settings/ProgramSettings.h"

using namespace fendrake;

namespace {

// Returns only the permission bits so they compare directly with 0600; a failed stat gives 0,
// which fails those comparisons.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

class ProgramSettingsTest : public ::testing::Test {
protected:
    // Each test writes its settings file in its own temporary folder, removed with the fixture.
    QString path() const { return dir_.filePath(QStringLiteral("Fendrake.ini")); }

    // Writes raw values the way a hand edit or an older program would leave them.
    void storeRaw(const QString& key, const QVariant& value)
    {
        // The QSettings object writes when it is destroyed at the end of this scope, so the value
        // is on disk before the next load reads it.
        QSettings raw(path(), QSettings::IniFormat);
        raw.setValue(key, value);
    }

    // Writes the text byte for byte, bypassing QSettings, for content QSettings would not produce.
    void writeRawFile(const QByteArray& text)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // A new store is opened each time so it reads the file as it is now; it is kept in the fixture
    // so it outlives the returned settings, which later calls still save through.
    ProgramSettings loaded()
    {
        store_ = std::make_unique<IniSettingsStore>(path());
        ProgramSettings settings(*store_);
        settings.loadAll();
        return settings;
    }

    QTemporaryDir dir_;
    std::unique_ptr<IniSettingsStore> store_;
};

TEST_F(ProgramSettingsTest, EmptyStoreGivesTheLoadDefaults)
{
    // With no file, loadAll must give exactly the default-constructed sections.
    const ProgramSettings s = loaded();
    EXPECT_EQ(s.performance, PerformanceSettings{});
    EXPECT_FALSE(s.performance.StopIf);
    EXPECT_EQ(s.performance.StopCount, 1000);
    EXPECT_EQ(s.performance.MaxThreads, 25);
    // Stored priority 3 is the middle of the 0..6 scale and maps to level 0 and the normal thread
    // priority.
    EXPECT_EQ(s.performance.Priority, 3);
    EXPECT_EQ(s.priorityLevel(), 0);
    EXPECT_EQ(s.threadPriority(), QThread::NormalPriority);
    EXPECT_FALSE(s.performance.SearchHidden);
    EXPECT_FALSE(s.performance.SearchAdmin);
    EXPECT_EQ(s.performance.LogLevel, 0);
    EXPECT_FALSE(s.performance.CheckForUpdates);
    EXPECT_EQ(s.performance.MaxProbes, 64);
    EXPECT_TRUE(s.performance.ProbeSmbPort);
    EXPECT_EQ(s.performance.TextCodePage, QStringLiteral("windows-1252"));
    EXPECT_TRUE(s.performance.ProbeArp);
    EXPECT_TRUE(s.performance.WinsServer.isEmpty());
    EXPECT_TRUE(s.accounts.Entries.isEmpty());
    EXPECT_FALSE(s.accounts.UseDefault);
    EXPECT_TRUE(s.accounts.DefAccount.isEmpty());
    EXPECT_FALSE(s.scheduling.Enabled);
    EXPECT_EQ(s.scheduling.Period, 0);
    EXPECT_EQ(s.scheduling.StartDate, 0);
    // Period index 0 has no length, so periodSeconds is 0.
    EXPECT_EQ(s.periodSeconds(), 0);
    const ColumnSettings columns;
    EXPECT_EQ(s.columns, columns);
    // Default widths and order match the column table checked in the result column tests.
    EXPECT_EQ(columns.Width, (std::array<qint32, 7>{130, 240, 70, 100, 100, 100, 70}));
    EXPECT_EQ(columns.Order, (std::array<quint8, 7>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(s.update.UpdateUrl, QStringLiteral("http://www.fendrake.example/fendrake_version.xml"));
    EXPECT_EQ(s.update.DownloadUrl, QStringLiteral("http://www.fendrake.example/downloads/fendrake_setup.exe"));
}

TEST_F(ProgramSettingsTest, PerformanceValuesAreClampedOnLoad)
{
    // Each case stores one raw value under the Performance section and names its field through a
    // member pointer, so one loop checks every clamp.
    struct Case {
        const char* key;
        QVariant stored;
        int expected;
        int PerformanceSettings::*field;
    };
    // From the cases: MaxThreads is clamped to 5..100, Priority to 0..6, LogLevel to 0..3 and
    // MaxProbes to 1..256, StopCount is not clamped, and text that is not a number or does not fit
    // an int falls back to the default 25, while surrounding spaces are accepted.
    const Case cases[] = {
        {"MaxThreads", 200, 100, &PerformanceSettings::MaxThreads},
        {"MaxThreads", 1, 5, &PerformanceSettings::MaxThreads},
        {"MaxThreads", 60, 60, &PerformanceSettings::MaxThreads},
        {"Priority", 9, 6, &PerformanceSettings::Priority},
        {"Priority", -4, 0, &PerformanceSettings::Priority},
        {"LogLevel", 7, 3, &PerformanceSettings::LogLevel},
        {"LogLevel", -1, 0, &PerformanceSettings::LogLevel},
        {"LogLevel", 2, 2, &PerformanceSettings::LogLevel},
        {"MaxProbes", 0, 1, &PerformanceSettings::MaxProbes},
        {"MaxProbes", 1000, 256, &PerformanceSettings::MaxProbes},
        {"StopCount", -5, -5, &PerformanceSettings::StopCount},
        {"MaxThreads", QStringLiteral("lots"), 25, &PerformanceSettings::MaxThreads},
        {"MaxThreads", QStringLiteral("99999999999"), 25, &PerformanceSettings::MaxThreads},
        {"MaxThreads", QStringLiteral(" 42 "), 42, &PerformanceSettings::MaxThreads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.stored.toString().toStdString());
        // The file is removed first so each case loads only its own value.
        QFile::remove(path());
        storeRaw(QStringLiteral("Performance/") + QLatin1String(c.key), c.stored);
        const ProgramSettings s = loaded();
        EXPECT_EQ(s.performance.*c.field, c.expected);
    }
}

TEST_F(ProgramSettingsTest, WinsServerIsAPlainDottedAddressOrNothing)
{
    struct Case {
        const char* stored;
        const char* loaded;
    };
    // Only four decimal parts of 0..255 with no leading zero, sign or hex prefix count; the text
    // is trimmed, and the all-zero and all-255 forms are refused. Anything else loads as empty.
    const Case cases[] = {
        {"10.0.0.5", "10.0.0.5"},
        {" 192.168.1.250 ", "192.168.1.250"},
        {"", ""},
        {"wins.example.org", ""},   // a name would need resolving before every search
        {"10.0.0", ""},
        {"10.0.0.5.6", ""},
        {"10.0.0.256", ""},
        {"10.0.0.010", ""},         // octal to some parsers, decimal to others
        {"10.0.0.+5", ""},
        {"0x0a.0.0.5", ""},
        {"0.0.0.0", ""},
        {"255.255.255.255", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QFile::remove(path());
        storeRaw(QStringLiteral("Performance/WinsServer"), QString::fromLatin1(c.stored));
        ProgramSettings s = loaded();
        EXPECT_EQ(s.performance.WinsServer, QString::fromLatin1(c.loaded));
        // Saved as loaded, and a bad value set in memory is not stored.
        s.performance.WinsServer = QString::fromLatin1(c.stored);
        ASSERT_TRUE(s.savePerformance());
        EXPECT_EQ(loaded().performance.WinsServer, QString::fromLatin1(c.loaded));
    }
}

// The name is kept as written (the search checks it against the system's converters); only
// an empty one means the default.
TEST_F(ProgramSettingsTest, TextCodePageLoadsTrimmedAndNeverEmpty)
{
    // Stored names are trimmed but not checked; blank or missing text gives the default page.
    const std::pair<QVariant, QString> cases[] = {
        {QStringLiteral(" CP1251 "), QStringLiteral("CP1251")},
        {QStringLiteral("no-such-page"), QStringLiteral("no-such-page")},
        {QStringLiteral("  "), QStringLiteral("windows-1252")},
        {QString(), QStringLiteral("windows-1252")},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        QFile::remove(path());
        storeRaw(QStringLiteral("Performance/TextCodePage"), stored);
        const ProgramSettings s = loaded();
        EXPECT_EQ(s.performance.TextCodePage, expected);
    }
}

TEST_F(ProgramSettingsTest, SearchAdminNeedsSearchHidden)
{
    // SearchAdmin loads as false while SearchHidden is 0; any nonzero SearchHidden, here 5, reads
    // as true and lets SearchAdmin stay set.
    storeRaw(QStringLiteral("Performance/SearchAdmin"), 1);
    storeRaw(QStringLiteral("Performance/SearchHidden"), 0);
    EXPECT_FALSE(loaded().performance.SearchAdmin);
    storeRaw(QStringLiteral("Performance/SearchHidden"), 5);
    const ProgramSettings s = loaded();
    EXPECT_TRUE(s.performance.SearchHidden);
    EXPECT_TRUE(s.performance.SearchAdmin);
}

TEST(AccountTexts, SplitFollowsTheStoredListRules)
{
    using E = AccountEntry;
    // Each case holds the three comma-separated texts as stored and the entries splitAccounts
    // should build from them.
    struct Case {
        const char* name;
        QString computers, accounts, passwords;
        QList<AccountEntry> expected;
    };
    // The rules the cases show: items pair by index up to the shortest list; an empty item in any
    // list, including one from a leading or trailing comma, ends the list there; only a password
    // of exactly "-" means empty; spaces are kept as written.
    const Case cases[] = {
        {"empty", "", "", "", {}},
        {"placeholder is an empty password", "\\\\A,\\\\B", "u1,u2", "-,p2", {E{"\\\\A", "u1", ""}, E{"\\\\B", "u2", "p2"}}},
        {"only the exact placeholder", "A,B", "u,v", "--,-x", {E{"A", "u", "--"}, E{"B", "v", "-x"}}},
        {"shortest text wins", "A,B,C", "u1,u2", "p,q,r", {E{"A", "u1", "p"}, E{"B", "u2", "q"}}},
        {"empty item ends the list", "A,,C", "u,v,w", "p,q,r", {E{"A", "u", "p"}}},
        {"empty password item ends the list", "A,B", "u,v", ",q", {}},
        {"leading comma", ",A", "u", "p", {}},
        {"trailing comma", "A,", "u,", "p,", {E{"A", "u", "p"}}},
        {"missing passwords", "A", "u", "", {}},
        {"spaces are kept", " A ", "u s", " ", {E{" A ", "u s", " "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgramSettings::splitAccounts(c.computers, c.accounts, c.passwords), c.expected);
    }
}

TEST(AccountTexts, JoinWritesThePlaceholderAndLeavesOutWhatWouldBreakTheList)
{
    // Entries with an empty computer, or a comma in the account or password, are left out of the
    // joined texts since they would split wrongly.
    const QList<AccountEntry> entries = {
        {"A", "u1", ""},       {"", "nobody", "x"},  {"B", "u,2", "y"},
        {"C", "u3", "p,q"},    {"D", "u4", "pw"},    {"E", "u5", "-"},
    };
    const auto texts = ProgramSettings::joinAccounts(entries);
    // An empty password is written as the "-" placeholder, and a password that is itself "-" is
    // written unchanged, so on reading back both become empty, as back shows.
    EXPECT_EQ(texts.computers, QStringLiteral("A,D,E"));
    EXPECT_EQ(texts.accounts, QStringLiteral("u1,u4,u5"));
    EXPECT_EQ(texts.passwords, QStringLiteral("-,pw,-"));
    const QList<AccountEntry> back = ProgramSettings::splitAccounts(texts.computers, texts.accounts, texts.passwords);
    EXPECT_EQ(back, (QList<AccountEntry>{{"A", "u1", ""}, {"D", "u4", "pw"}, {"E", "u5", ""}}));

    // isStorable refuses entries that would not read back equal: a "-" password, an empty account,
    // or a comma in any field.
    EXPECT_TRUE(ProgramSettings::isStorable({"A", "u", ""}));
    EXPECT_FALSE(ProgramSettings::isStorable({"A", "u", "-"}));
    EXPECT_FALSE(ProgramSettings::isStorable({"A", "", "p"}));
    EXPECT_FALSE(ProgramSettings::isStorable({"A,B", "u", "p"}));
    EXPECT_FALSE(ProgramSettings::isStorable({"A", "u", "p,"}));
}

TEST_F(ProgramSettingsTest, HandEditedAccountsWithUnquotedCommasStillRead)
{
    // The file is written by hand with the lists unquoted, as a text editor would leave them.
    writeRawFile("[Accounts]\nComputers=A,B\nAccounts=u1,u2\nPasswords=-,secret\nUseDefault=2\nDefAccount=admin\n");
    const ProgramSettings s = loaded();
    EXPECT_EQ(s.accounts.Entries, (QList<AccountEntry>{{"A", "u1", ""}, {"B", "u2", "secret"}}));
    // UseDefault stored as 2 reads as true.
    EXPECT_TRUE(s.accounts.UseDefault);
    EXPECT_EQ(s.accounts.DefAccount, QStringLiteral("admin"));
}

TEST_F(ProgramSettingsTest, DamagedFileKeepsWhatReadsAndSavesStillWork)
{
    // The first section header lacks its closing bracket.
    const QByteArray damaged = "[Performance\nMaxThreads=50\n[Accounts]\nComputers=A\nAccounts=u\nPasswords=p\n";
    writeRawFile(damaged);
    ProgramSettings s = loaded();
    // The MaxThreads line under that broken header still reads as a Performance value, and the
    // later section reads normally.
    EXPECT_EQ(s.performance.MaxThreads, 50);
    EXPECT_EQ(s.accounts.Entries, (QList<AccountEntry>{{"A", "u", "p"}}));
    s.performance.StopCount = 7;
    // Saving over the damaged file leaves a byte-for-byte copy of it beside it with a ".damaged"
    // suffix and owner-only mode, and writes the settings file afresh.
    EXPECT_TRUE(s.savePerformance());
    QFile copy(path() + QStringLiteral(".damaged"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    EXPECT_EQ(modeOf(copy.fileName()), 0600u);
    // Dropping the store before reloading checks what reached the file, not what a live store
    // still holds.
    store_.reset();
    const ProgramSettings again = loaded();
    EXPECT_EQ(again.performance.StopCount, 7);
    EXPECT_EQ(again.accounts.Entries, (QList<AccountEntry>{{"A", "u", "p"}}));
}

TEST_F(ProgramSettingsTest, EverySectionRoundTrips)
{
    {
        store_ = std::make_unique<IniSettingsStore>(path());
        ProgramSettings s(*store_);
        // The braced list follows PerformanceSettings' field order; the same list is rebuilt below
        // for the comparison.
        s.performance = {true, 77, 40, 5, true, true, 2, true, 12, false};
        s.performance.TextCodePage = QStringLiteral("KOI8-R");
        // The second password holds spaces, '=', ';', brackets, a quote and a non-ASCII letter,
        // all of which an INI file treats specially, to show they survive the round trip.
        s.accounts = {{{"\\\\HOST1", "alice", ""}, {"\\\\HOST2", "bob", "pa ss=;[x]\"é"}}, true, "def", "defpw"};
        // StartDate 3'000'000'000 exceeds the signed 32-bit range but fits the 32 bits the store
        // keeps; period index 14 is one week.
        s.scheduling = {true, "/home/u/nightly.so", 3'000'000'000LL, 14};
        s.columns.Width = {1, 2, 3, 4, 5, 6, 7};
        s.columns.Hide = {true, false, true, false, false, false, true};
        s.columns.Order = {6, 5, 4, 3, 2, 1, 0};
        s.update = {"http://updates.example.org/v.xml", "http://updates.example.org/setup"};
        EXPECT_TRUE(s.savePerformance());
        EXPECT_TRUE(s.saveAccounts());
        EXPECT_TRUE(s.saveScheduling());
        EXPECT_TRUE(s.saveColumns());
        EXPECT_TRUE(s.saveUpdate());
        store_.reset();
    }
    const ProgramSettings s = loaded();
    PerformanceSettings performance{true, 77, 40, 5, true, true, 2, true, 12, false};
    performance.TextCodePage = QStringLiteral("KOI8-R");
    EXPECT_EQ(s.performance, performance);
    // Stored priority 5 maps to level 2 through the priority table.
    EXPECT_EQ(s.priorityLevel(), 2);
    EXPECT_EQ(s.accounts.Entries, (QList<AccountEntry>{{"\\\\HOST1", "alice", ""}, {"\\\\HOST2", "bob", "pa ss=;[x]\"é"}}));
    EXPECT_TRUE(s.accounts.UseDefault);
    EXPECT_EQ(s.accounts.DefPassword, QStringLiteral("defpw"));
    EXPECT_EQ(s.scheduling, (SchedulingSettings{true, "/home/u/nightly.so", 3'000'000'000LL, 14}));
    EXPECT_EQ(s.periodSeconds(), 604800);
    EXPECT_EQ(s.columns.Width, (std::array<qint32, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(s.columns.Hide, (std::array<bool, 7>{true, false, true, false, false, false, true}));
    EXPECT_EQ(s.columns.Order, (std::array<quint8, 7>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(s.update.UpdateUrl, QStringLiteral("http://updates.example.org/v.xml"));
    // readAccounts reads the section from the store again and must agree with what loadAll filled
    // in.
    EXPECT_EQ(s.readAccounts(), s.accounts);
}

TEST_F(ProgramSettingsTest, SaveStoresWhatALoadWouldGive)
{
    store_ = std::make_unique<IniSettingsStore>(path());
    ProgramSettings s(*store_);
    // Out-of-range values are set in memory before saving.
    s.performance.MaxThreads = 500;
    s.performance.Priority = -1;
    s.performance.SearchAdmin = true;
    s.scheduling.StartDate = (qint64{1} << 32) + 5;
    ASSERT_TRUE(s.savePerformance());
    ASSERT_TRUE(s.saveScheduling());
    // Saving clamps the in-memory fields as a load would: MaxThreads to 100, Priority to 0, and
    // SearchAdmin cleared because SearchHidden is off.
    EXPECT_EQ(s.performance.MaxThreads, 100);
    EXPECT_EQ(s.performance.Priority, 0);
    EXPECT_FALSE(s.performance.SearchAdmin);
    EXPECT_EQ(store_->readInt("Performance", "MaxThreads", 0), 100);
    s.loadScheduling();
    // StartDate (1 << 32) + 5 is stored as its low 32 bits, so it reloads as 5.
    EXPECT_EQ(s.scheduling.StartDate, 5);  // only the low 32 bits are kept
}

TEST_F(ProgramSettingsTest, StoredOrderOverlaysTheStartOfTheOrder)
{
    struct Case {
        QByteArray stored;
        std::array<quint8, 7> expected;
    };
    // Stored bytes replace the default order from the front, at most seven of them, and the rest
    // keep their default index. Per the cases, a byte of 7 is taken as it is while 0xff makes the
    // whole stored order be ignored, and an empty value changes nothing.
    const Case cases[] = {
        {QByteArray("\x03\x04\x05", 3), {3, 4, 5, 3, 4, 5, 6}},
        {QByteArray("\x06\x05\x04\x03\x02\x01\x00\x07\x09", 9), {6, 5, 4, 3, 2, 1, 0}},
        {QByteArray("\x01\x07", 2), {1, 7, 2, 3, 4, 5, 6}},
        {QByteArray("\x01\xff", 2), {0, 1, 2, 3, 4, 5, 6}},
        {QByteArray(), {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toHex().toStdString());
        QFile::remove(path());
        storeRaw(QStringLiteral("Columns/Order"), c.stored);
        EXPECT_EQ(loaded().columns.Order, c.expected);
    }
}

TEST_F(ProgramSettingsTest, MissingColumnValuesKeepTheCurrentOnes)
{
    // Only the width of column 3, the Type column, is stored.
    storeRaw(QStringLiteral("Columns/WidthType"), 333);
    store_ = std::make_unique<IniSettingsStore>(path());
    ProgramSettings s(*store_);
    s.columns.Width[0] = 999;
    s.columns.Hide[1] = true;
    // loadColumns leaves every value not in the file at what the object already holds, so it
    // overlays rather than resets.
    s.loadColumns();
    EXPECT_EQ(s.columns.Width[0], 999);
    EXPECT_TRUE(s.columns.Hide[1]);
    EXPECT_EQ(s.columns.Width[3], 333);
}

TEST(ProgramSettingsTables, PeriodAndPriority)
{
    // Period indexes 0 to 14 map to lengths in seconds, 1 being 15 minutes and 14 one week; an
    // index outside that range has length 0 and empty text.
    EXPECT_EQ(ProgramSettings::periodSecondsFor(0), 0);
    EXPECT_EQ(ProgramSettings::periodSecondsFor(1), 900);
    EXPECT_EQ(ProgramSettings::periodSecondsFor(5), 5400);
    EXPECT_EQ(ProgramSettings::periodSecondsFor(13), 259200);
    EXPECT_EQ(ProgramSettings::periodSecondsFor(14), 604800);
    EXPECT_EQ(ProgramSettings::periodSecondsFor(15), 0);
    EXPECT_EQ(ProgramSettings::periodSecondsFor(-1), 0);
    EXPECT_EQ(ProgramSettings::periodText(5), QStringLiteral("1 hour 30 minutes"));
    EXPECT_EQ(ProgramSettings::periodText(14), QStringLiteral("1 week"));
    EXPECT_TRUE(ProgramSettings::periodText(15).isEmpty());
    // Priority 0..6 maps to these levels, the middle value 3 giving 0, and the two ends map to the
    // idle and time-critical thread priorities.
    const int levels[] = {-15, -2, -1, 0, 1, 2, 15};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ProgramSettings::priorityLevelFor(i), levels[i]);
    EXPECT_EQ(ProgramSettings::threadPriorityFor(0), QThread::IdlePriority);
    EXPECT_EQ(ProgramSettings::threadPriorityFor(6), QThread::TimeCriticalPriority);
}

TEST_F(ProgramSettingsTest, SettingsFileIsOwnerOnly)
{
    {
        store_ = std::make_unique<IniSettingsStore>(path());
        // Opening the store alone makes the file owner-only before any value is written.
        EXPECT_EQ(modeOf(path()), 0600u);  // before anything is written
        ProgramSettings s(*store_);
        s.accounts.Entries = {{"A", "u", "secret"}};
        ASSERT_TRUE(s.saveAccounts());
        EXPECT_EQ(modeOf(path()), 0600u);
        s.performance.StopCount = 5;
        ASSERT_TRUE(s.savePerformance());
        EXPECT_EQ(modeOf(path()), 0600u);
        store_.reset();
    }
    // A file that others could read is made private when it is opened and stays so.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    store_ = std::make_unique<IniSettingsStore>(path());
    // Reopening the store narrows the file back to 0600, and the stored password still reads.
    EXPECT_EQ(modeOf(path()), 0600u);
    ProgramSettings s(*store_);
    s.loadAll();
    EXPECT_EQ(s.accounts.Entries.value(0).Password, QStringLiteral("secret"));
    s.accounts.DefPassword = QStringLiteral("x");
    ASSERT_TRUE(s.saveAccounts());
    EXPECT_EQ(modeOf(path()), 0600u);
}

TEST_F(ProgramSettingsTest, RefusedWriteIsReportedAndKeepsTheValues)
{
    // A plain file with the parent folder's name makes the settings folder impossible to create.
    QFile blocker(dir_.filePath(QStringLiteral("notafolder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    IniSettingsStore store(dir_.filePath(QStringLiteral("notafolder/Fendrake.ini")));
    ProgramSettings s(store);
    s.performance.StopCount = 42;
    // The refused save returns false, keeps the in-memory value and leaves no file behind.
    EXPECT_FALSE(s.savePerformance());
    EXPECT_EQ(s.performance.StopCount, 42);
    EXPECT_FALSE(QFile::exists(store.filePath()));

    // Once the cause is gone the next save goes through.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // With a real folder in place the same object saves, and the new file is owner-only.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("notafolder")));
    s.performance.StopCount = 43;
    EXPECT_TRUE(s.savePerformance());
    IniSettingsStore again(store.filePath());
    EXPECT_EQ(again.readInt("Performance", "StopCount", 0), 43);
    EXPECT_EQ(modeOf(store.filePath()), 0600u);
}

TEST_F(ProgramSettingsTest, UserStoreLivesUnderTheConfigFolder)
{
    // The previous XDG_CONFIG_HOME is kept so it can be restored, or unset if it was not set, at
    // the end.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    // The user store path is a vendor folder holding the settings file, directly under
    // XDG_CONFIG_HOME.
    EXPECT_EQ(IniSettingsStore::userStorePath(), dir_.filePath(QStringLiteral("Veltrask/Fendrake.ini")));
    {
        auto store = IniSettingsStore::openUserStore();
        ProgramSettings s(*store);
        s.scheduling.Enabled = true;
        // The store is closed at the end of the block before the file's mode is checked.
        EXPECT_TRUE(s.saveScheduling());
    }
    EXPECT_EQ(modeOf(dir_.filePath(QStringLiteral("Veltrask/Fendrake.ini"))), 0600u);
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
