// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QThread>
#include <array>

#include "settings/AccountEntry.h"
#include "settings/SettingsStore.h"

namespace fendrake {

// Section "Performance". Loaded values are always inside the stated ranges.
struct PerformanceSettings {
    bool StopIf = false;
    qint32 StopCount = 1000;
    int MaxThreads = 25;  // 5..100
    int Priority = 3;     // 0..6, index into the priority table
    bool SearchHidden = false;
    bool SearchAdmin = false;  // never true while SearchHidden is false
    qint32 LogLevel = 0;       // 0..3
    bool CheckForUpdates = false;
    int MaxProbes = 64;  // 1..256: hosts probed at the same time
    bool ProbeSmbPort = true;
    // Hosts on the local segment are asked by ARP where the program may (root, or its helper
    // with cap_net_raw); off: by ping (and port 445) alone.
    bool ProbeArp = true;
    // The WINS server asked for NetBIOS names before the broadcast: four-part dotted IPv4
    // text, empty for none.
    QString WinsServer;
    // The 8-bit code page that a search text beyond ASCII is also looked for in, by its
    // iconv name; never empty (an empty stored value loads as the default). A name the
    // system does not know searches with the default.
    static constexpr const char* kDefaultTextCodePage = "windows-1252";
    QString TextCodePage = QString::fromLatin1(kDefaultTextCodePage);

    bool operator==(const PerformanceSettings&) const = default;
};

// Section "Accounts".
struct AccountSettings {
    QList<AccountEntry> Entries;  // stored accounts in list order
    bool UseDefault = false;      // false: "Use my current"; true: "Custom:" with DefAccount/DefPassword
    QString DefAccount;
    QString DefPassword;

    bool operator==(const AccountSettings&) const = default;
};

// Section "Scheduling".
struct SchedulingSettings {
    bool Enabled = false;
    QString SoFile;
    qint64 StartDate = 0;  // seconds since 1970 UTC, 0..2^32-1 (the store keeps 32 bits); 0 = not set
    qint32 Period = 0;     // index into the period table; outside 0..14 means "only once"

    bool operator==(const SchedulingSettings&) const = default;
};

// Section "Columns", indexed by column id 0..6 (Name, Location, Size, Type, Created, Changed,
// Attributes).
struct ColumnSettings {
    static constexpr int kColumnCount = 7;
    static constexpr quint8 kEmptyPosition = 7;

    std::array<qint32, kColumnCount> Width{130, 240, 70, 100, 100, 100, 70};
    std::array<bool, kColumnCount> Hide{};
    // Order[p] is the id of the column shown at position p, or kEmptyPosition. Every byte is at
    // most 7, but a stored order is not checked for being a permutation: readers must cope
    // with repeated ids.
    std::array<quint8, kColumnCount> Order{0, 1, 2, 3, 4, 5, 6};

    bool operator==(const ColumnSettings&) const = default;
};

// Section "Update": where the update check fetches its version document and where the setup
// download lives. Plain texts; a hand-edited store may point them elsewhere.
struct UpdateSettings {
    static constexpr const char* kDefaultUpdateUrl = "http://www.fendrake.example/fendrake_version.xml";
    static constexpr const char* kDefaultDownloadUrl = "http://www.fendrake.example/downloads/fendrake_setup.exe";

    QString UpdateUrl = QString::fromLatin1(kDefaultUpdateUrl);
    QString DownloadUrl = QString::fromLatin1(kDefaultDownloadUrl);

    bool operator==(const UpdateSettings&) const = default;
};

// The program settings: one value object per section, loaded from and saved to a
// SettingsStore section by section. A fresh object holds the load defaults of every section.
// Thread safety: the section members have no lock; they are read and written on the
// user-interface thread. A search run on another thread uses readAccounts(), which touches
// only the (thread-safe) store, never the members.
class ProgramSettings {
public:
    // store must outlive this object.
    explicit ProgramSettings(SettingsStore& store);

    // The process-wide settings of the program, over the user's settings file
    // (IniSettingsStore::openUserStore). Created on the first call; not loaded until loadAll().
    static ProgramSettings& global();

    PerformanceSettings performance;
    AccountSettings accounts;
    SchedulingSettings scheduling;
    ColumnSettings columns;
    UpdateSettings update;

    // Start-up order: Columns, Performance, Accounts, Scheduling, Update.
    void loadAll();
    // Missing Columns values leave the member as it is.
    void loadColumns();
    void loadPerformance();
    void loadAccounts();
    void loadScheduling();
    void loadUpdate();

    // Each save writes its whole section and flushes the store; false when the store refused
    // the write (the members keep their values either way).
    bool savePerformance();
    bool saveAccounts();
    bool saveScheduling();
    bool saveColumns();
    bool saveUpdate();

    // The Accounts section as stored now, without touching the members.
    AccountSettings readAccounts() const;

    // Platform-neutral level of the current Priority: -15, -2, -1, 0, 1, 2 or 15.
    int priorityLevel() const { return priorityLevelFor(performance.Priority); }
    QThread::Priority threadPriority() const { return threadPriorityFor(performance.Priority); }
    // Interval of the current Period in seconds; 0 for "only once" and for unknown indexes.
    qint64 periodSeconds() const { return periodSecondsFor(scheduling.Period); }

    // The tables and clamps, shared with the option pages.
    static constexpr int kPeriodCount = 15;
    static constexpr int kPriorityCount = 7;
    static int priorityLevelFor(int priorityIndex);                  // index clamped to 0..6
    static QThread::Priority threadPriorityFor(int priorityIndex);  // index clamped to 0..6
    static qint64 periodSecondsFor(int periodIndex);
    static QString periodText(int periodIndex);  // "only once", "15 minutes", ...; empty when unknown
    static int clampMaxThreads(qint64 value);    // 5..100
    static int clampPriority(qint64 value);      // 0..6
    static qint32 clampLogLevel(qint64 value);   // 0..3
    static int clampMaxProbes(qint64 value);     // 1..256
    // text without its blanks when it is a four-part dotted IPv4 address of a host (neither
    // 0.0.0.0 nor 255.255.255.255); empty otherwise.
    static QString normalWinsServer(const QString& text);

    // The stored form of the account list: three ","-joined texts, "-" for an empty password.
    struct AccountTexts {
        QString computers;
        QString accounts;
        QString passwords;
    };
    // Entries that cannot be stored (see isStorable) are left out, except that a password of
    // "-" is written as it is and reads back empty.
    static AccountTexts joinAccounts(const QList<AccountEntry>& entries);
    // False when the entry would not read back as it is: an empty Computer or Account, a ","
    // in any text, or a Password of exactly "-". Option pages refuse such entries.
    static bool isStorable(const AccountEntry& entry);
    // Reads items until any of the three texts runs out or holds an empty item.
    static QList<AccountEntry> splitAccounts(const QString& computers, const QString& accounts,
                                             const QString& passwords);

private:
    SettingsStore& store_;
};

}  // namespace fendrake
