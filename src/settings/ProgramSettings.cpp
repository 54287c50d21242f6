// SPDX-License-Identifier: MIT
#include "settings/ProgramSettings.h"

#include <QStringList>
#include <algorithm>

#include "settings/IniSettingsStore.h"

namespace fendrake {

namespace {

// Section names of the store. Each load and its matching save use the same name, so renaming one
// makes the values already stored under the old name unreadable to the load.
const QString kPerformance = QStringLiteral("Performance");
const QString kAccounts = QStringLiteral("Accounts");
const QString kScheduling = QStringLiteral("Scheduling");
const QString kColumns = QStringLiteral("Columns");
const QString kUpdate = QStringLiteral("Update");

// Stored in the Passwords list for an empty password. An empty item would end splitAccounts'
// reading, so joinAccounts writes this mark instead and splitAccounts turns it back into an empty
// password.
const QString kEmptyPasswordMark = QStringLiteral("-");

// Key suffixes indexed by column id. widthKey and hideKey prefix them, so id 2 gives "WidthSize"
// and "HideSize".
constexpr const char* kColumnKeyNames[ColumnSettings::kColumnCount] = {
    "Name", "Location", "Size", "Type", "Created", "Changed", "Attributes",
};

// One row of the period table: the text an option page shows, and the interval in seconds.
struct PeriodEntry {
    const char* text;
    qint64 seconds;
};

// Indexed by SchedulingSettings::Period. Index 0 ("only once") has 0 seconds, the same result
// periodSecondsFor gives for an index outside the table. For example, index 4 gives 3600.
constexpr PeriodEntry kPeriods[ProgramSettings::kPeriodCount] = {
    {"only once", 0},      {"15 minutes", 900},   {"30 minutes", 1800},  {"45 minutes", 2700},
    {"1 hour", 3600},      {"1 hour 30 minutes", 5400}, {"2 hours", 7200}, {"4 hours", 14400},
    {"8 hours", 28800},    {"12 hours", 43200},   {"18 hours", 64800},   {"1 day", 86400},
    {"2 days", 172800},    {"3 days", 259200},    {"1 week", 604800},
};

// Indexed by the Priority setting 0..6, as is kThreadPriorities below, so both tables must keep
// the same order. The default index 3 gives level 0 and QThread::NormalPriority.
constexpr int kPriorityLevels[ProgramSettings::kPriorityCount] = {-15, -2, -1, 0, 1, 2, 15};

constexpr QThread::Priority kThreadPriorities[ProgramSettings::kPriorityCount] = {
    QThread::IdlePriority,  QThread::LowestPriority,  QThread::LowPriority,         QThread::NormalPriority,
    QThread::HighPriority, QThread::HighestPriority, QThread::TimeCriticalPriority,
};

QString widthKey(int id)
{
    // The id is not checked; both callers loop over 0..kColumnCount-1.
    return QStringLiteral("Width") + QLatin1String(kColumnKeyNames[id]);
}

QString hideKey(int id)
{
    return QStringLiteral("Hide") + QLatin1String(kColumnKeyNames[id]);
}

// Takes the text before the first "," of rest and moves rest past it; false when there is no
// item (no "," or an empty item).
bool takeItem(QString& rest, QString& item)
{
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    // A result of -1 (no comma) and 0 (empty item) both end the list. For example, "pc1,pc2,"
    // yields "pc1" and leaves "pc2,", while ",x," yields nothing.
    if (comma <= 0)
        return false;
    item = rest.left(comma);
    // Removes the item together with its comma, so the next call starts at the following item.
    rest.remove(0, comma + 1);
    return true;
}

// An empty name would end the lists when they are read back and a comma would shift every
// later item into the wrong entry.
bool keepsTheListsInStep(const AccountEntry& entry)
{
    // An empty Password is allowed because joinAccounts writes the mark for it; no mark exists for
    // an empty Computer or Account.
    const QLatin1Char comma(',');
    return !entry.Computer.isEmpty() && !entry.Account.isEmpty() && !entry.Computer.contains(comma) &&
           !entry.Account.contains(comma) && !entry.Password.contains(comma);
}

}  // namespace

ProgramSettings::ProgramSettings(SettingsStore& store)
    : store_(store)
{
}

ProgramSettings& ProgramSettings::global()
{
    // Function-local statics are created on the first call. The store is declared first, so it is
    // destroyed after settings, and its destructor syncs the file at exit.
    static const std::unique_ptr<IniSettingsStore> store = IniSettingsStore::openUserStore();
    static ProgramSettings settings(*store);
    return settings;
}

void ProgramSettings::loadAll()
{
    // None of the loads writes to the store. A key missing from the file yields the default passed
    // to the reader.
    loadColumns();
    loadPerformance();
    loadAccounts();
    loadScheduling();
    loadUpdate();
}

void ProgramSettings::loadColumns()
{
    for (int id = 0; id < ColumnSettings::kColumnCount; ++id) {
        // The current member values serve as defaults, so a missing key keeps what the member
        // held. Any nonzero Hide value reads as true.
        columns.Width[id] = store_.readInt(kColumns, widthKey(id), columns.Width[id]);
        columns.Hide[id] = store_.readInt(kColumns, hideKey(id), columns.Hide[id] ? 1 : 0) != 0;
    }
    const QByteArray order = store_.readBinary(kColumns, QStringLiteral("Order"), QByteArray());
    // At most seven bytes are used. A shorter stored order replaces only the leading positions:
    // stored bytes {2,0} over the defaults give {2,0,2,3,4,5,6}.
    const qsizetype count = std::min<qsizetype>(order.size(), ColumnSettings::kColumnCount);
    // A byte beyond the empty mark names no column; using it would index past the column
    // tables, so such a stored order is not used at all.
    const bool usable = std::all_of(order.begin(), order.begin() + count, [](char byte) {
        // Byte 7 (kEmptyPosition) passes; a single byte of 8 or more rejects the whole stored
        // order.
        return static_cast<quint8>(byte) <= ColumnSettings::kEmptyPosition;
    });
    if (!usable)
        return;
    for (qsizetype p = 0; p < count; ++p)
        columns.Order[p] = static_cast<quint8>(order[p]);
}

void ProgramSettings::loadPerformance()
{
    PerformanceSettings& p = performance;
    p.StopIf = store_.readInt(kPerformance, QStringLiteral("StopIf"), 0) != 0;
    // StopCount is taken as stored, without a clamp.
    p.StopCount = store_.readInt(kPerformance, QStringLiteral("StopCount"), 1000);
    // Out-of-range hand edits load inside the range: a stored 500 loads as 100, and 0 loads as 5.
    p.MaxThreads = clampMaxThreads(store_.readInt(kPerformance, QStringLiteral("MaxThreads"), 25));
    p.Priority = clampPriority(store_.readInt(kPerformance, QStringLiteral("Priority"), 3));
    p.SearchHidden = store_.readInt(kPerformance, QStringLiteral("SearchHidden"), 0) != 0;
    // The && short-circuits, so SearchAdmin is read only when SearchHidden is on. This keeps
    // SearchAdmin false whenever SearchHidden is false.
    p.SearchAdmin = p.SearchHidden && store_.readInt(kPerformance, QStringLiteral("SearchAdmin"), 0) != 0;
    p.LogLevel = clampLogLevel(store_.readInt(kPerformance, QStringLiteral("LogLevel"), 0));
    p.CheckForUpdates = store_.readInt(kPerformance, QStringLiteral("CheckForUpdates"), 0) != 0;
    p.MaxProbes = clampMaxProbes(store_.readInt(kPerformance, QStringLiteral("MaxProbes"), 64));
    p.ProbeSmbPort = store_.readInt(kPerformance, QStringLiteral("ProbeSmbPort"), 1) != 0;
    p.ProbeArp = store_.readInt(kPerformance, QStringLiteral("ProbeArp"), 1) != 0;
    // Text that is not a valid host address loads as empty, meaning no WINS server.
    p.WinsServer = normalWinsServer(store_.readString(kPerformance, QStringLiteral("WinsServer"), QString()));
    p.TextCodePage = store_.readString(kPerformance, QStringLiteral("TextCodePage"), QString()).trimmed();
    if (p.TextCodePage.isEmpty())
        p.TextCodePage = QString::fromLatin1(PerformanceSettings::kDefaultTextCodePage);
}

void ProgramSettings::loadAccounts()
{
    // Replaces the whole member, including UseDefault and the default account.
    accounts = readAccounts();
}

AccountSettings ProgramSettings::readAccounts() const
{
    AccountSettings a;
    // The three lists are read separately and paired by position in splitAccounts; the shortest
    // list bounds the result.
    a.Entries = splitAccounts(store_.readString(kAccounts, QStringLiteral("Computers"), QString()),
                              store_.readString(kAccounts, QStringLiteral("Accounts"), QString()),
                              store_.readString(kAccounts, QStringLiteral("Passwords"), QString()));
    a.UseDefault = store_.readInt(kAccounts, QStringLiteral("UseDefault"), 0) != 0;
    a.DefAccount = store_.readString(kAccounts, QStringLiteral("DefAccount"), QString());
    a.DefPassword = store_.readString(kAccounts, QStringLiteral("DefPassword"), QString());
    return a;
}

void ProgramSettings::loadScheduling()
{
    SchedulingSettings& s = scheduling;
    s.Enabled = store_.readInt(kScheduling, QStringLiteral("Enabled"), 0) != 0;
    s.SoFile = store_.readString(kScheduling, QStringLiteral("SoFile"), QString());
    // The store keeps the low 32 bits of the time; the high half reads back as zero.
    s.StartDate = static_cast<quint32>(store_.readInt(kScheduling, QStringLiteral("StartDate"), 0));
    // Not clamped here; periodSecondsFor and periodText treat an index outside the table as 0
    // seconds and empty text.
    s.Period = store_.readInt(kScheduling, QStringLiteral("Period"), 0);
}

void ProgramSettings::loadUpdate()
{
    // Holds the built-in addresses from the UpdateSettings initialisers.
    const UpdateSettings defaults;
    update.UpdateUrl = store_.readString(kUpdate, QStringLiteral("UpdateUrl"), QString()).trimmed();
    update.DownloadUrl = store_.readString(kUpdate, QStringLiteral("DownloadUrl"), QString()).trimmed();
    // An emptied address would only make the check fail; the built-in one is what was meant.
    if (update.UpdateUrl.isEmpty())
        update.UpdateUrl = defaults.UpdateUrl;
    if (update.DownloadUrl.isEmpty())
        update.DownloadUrl = defaults.DownloadUrl;
}

bool ProgramSettings::savePerformance()
{
    PerformanceSettings& p = performance;
    // What is stored is what a later load would produce, so memory and store agree.
    p.MaxThreads = clampMaxThreads(p.MaxThreads);
    p.Priority = clampPriority(p.Priority);
    // Clears SearchAdmin when hidden search is off, matching what loadPerformance would read back.
    p.SearchAdmin = p.SearchAdmin && p.SearchHidden;
    p.LogLevel = clampLogLevel(p.LogLevel);
    p.MaxProbes = clampMaxProbes(p.MaxProbes);
    p.WinsServer = normalWinsServer(p.WinsServer);
    // The writes may only be buffered; the sync at the end reports whether the store took them,
    // and the normalised members stay either way.
    store_.writeInt(kPerformance, QStringLiteral("StopIf"), p.StopIf ? 1 : 0);
    store_.writeInt(kPerformance, QStringLiteral("StopCount"), p.StopCount);
    store_.writeInt(kPerformance, QStringLiteral("Priority"), p.Priority);
    store_.writeInt(kPerformance, QStringLiteral("MaxThreads"), p.MaxThreads);
    store_.writeInt(kPerformance, QStringLiteral("SearchHidden"), p.SearchHidden ? 1 : 0);
    store_.writeInt(kPerformance, QStringLiteral("SearchAdmin"), p.SearchAdmin ? 1 : 0);
    store_.writeInt(kPerformance, QStringLiteral("LogLevel"), p.LogLevel);
    store_.writeInt(kPerformance, QStringLiteral("CheckForUpdates"), p.CheckForUpdates ? 1 : 0);
    store_.writeInt(kPerformance, QStringLiteral("MaxProbes"), p.MaxProbes);
    store_.writeInt(kPerformance, QStringLiteral("ProbeSmbPort"), p.ProbeSmbPort ? 1 : 0);
    store_.writeInt(kPerformance, QStringLiteral("ProbeArp"), p.ProbeArp ? 1 : 0);
    store_.writeString(kPerformance, QStringLiteral("WinsServer"), p.WinsServer);
    // Normalised like the load, so a blank code page is saved as the default name.
    p.TextCodePage = p.TextCodePage.trimmed();
    if (p.TextCodePage.isEmpty())
        p.TextCodePage = QString::fromLatin1(PerformanceSettings::kDefaultTextCodePage);
    store_.writeString(kPerformance, QStringLiteral("TextCodePage"), p.TextCodePage);
    return store_.sync();
}

bool ProgramSettings::saveAccounts()
{
    // Entries that would break the lists are dropped from the stored texts but stay in
    // accounts.Entries.
    const AccountTexts texts = joinAccounts(accounts.Entries);
    store_.writeString(kAccounts, QStringLiteral("Computers"), texts.computers);
    store_.writeString(kAccounts, QStringLiteral("Accounts"), texts.accounts);
    store_.writeString(kAccounts, QStringLiteral("Passwords"), texts.passwords);
    store_.writeInt(kAccounts, QStringLiteral("UseDefault"), accounts.UseDefault ? 1 : 0);
    store_.writeString(kAccounts, QStringLiteral("DefAccount"), accounts.DefAccount);
    store_.writeString(kAccounts, QStringLiteral("DefPassword"), accounts.DefPassword);
    return store_.sync();
}

bool ProgramSettings::saveScheduling()
{
    store_.writeInt(kScheduling, QStringLiteral("Enabled"), scheduling.Enabled ? 1 : 0);
    store_.writeString(kScheduling, QStringLiteral("SoFile"), scheduling.SoFile);
    store_.writeInt(kScheduling, QStringLiteral("StartDate"),
                    static_cast<qint32>(static_cast<quint32>(scheduling.StartDate)));
    store_.writeInt(kScheduling, QStringLiteral("Period"), scheduling.Period);
    return store_.sync();
}

bool ProgramSettings::saveColumns()
{
    for (int id = 0; id < ColumnSettings::kColumnCount; ++id) {
        store_.writeInt(kColumns, widthKey(id), columns.Width[id]);
        store_.writeInt(kColumns, hideKey(id), columns.Hide[id] ? 1 : 0);
    }
    QByteArray order;
    // One byte per position, so the stored order is always kColumnCount bytes.
    for (quint8 id : columns.Order)
        order.append(static_cast<char>(id));
    store_.writeBinary(kColumns, QStringLiteral("Order"), order);
    return store_.sync();
}

bool ProgramSettings::saveUpdate()
{
    store_.writeString(kUpdate, QStringLiteral("UpdateUrl"), update.UpdateUrl);
    store_.writeString(kUpdate, QStringLiteral("DownloadUrl"), update.DownloadUrl);
    return store_.sync();
}

int ProgramSettings::priorityLevelFor(int priorityIndex)
{
    // The clamp keeps the table index valid: -3 gives level -15, and 9 gives 15.
    return kPriorityLevels[clampPriority(priorityIndex)];
}

QThread::Priority ProgramSettings::threadPriorityFor(int priorityIndex)
{
    return kThreadPriorities[clampPriority(priorityIndex)];
}

qint64 ProgramSettings::periodSecondsFor(int periodIndex)
{
    // Unlike priorities, an unknown period is not clamped to the nearest entry but means "only
    // once".
    if (periodIndex < 0 || periodIndex >= kPeriodCount)
        return 0;
    return kPeriods[periodIndex].seconds;
}

QString ProgramSettings::periodText(int periodIndex)
{
    if (periodIndex < 0 || periodIndex >= kPeriodCount)
        return QString();
    return QString::fromLatin1(kPeriods[periodIndex].text);
}

int ProgramSettings::clampMaxThreads(qint64 value)
{
    // The qint64 parameter lets wide values clamp correctly before the narrowing cast.
    return static_cast<int>(std::clamp<qint64>(value, 5, 100));
}

int ProgramSettings::clampPriority(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 0, kPriorityCount - 1));
}

qint32 ProgramSettings::clampLogLevel(qint64 value)
{
    return static_cast<qint32>(std::clamp<qint64>(value, 0, 3));
}

int ProgramSettings::clampMaxProbes(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 1, 256));
}

QString ProgramSettings::normalWinsServer(const QString& text)
{
    const QString trimmed = text.trimmed();
    // split keeps empty parts, so "1..2.3" and "1.2.3.4." fail (an empty part, or five parts).
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QString();
    quint32 address = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok, 10);
        // Only plain decimal octets: "010" would mean 8 to the classic parser.
        if (!ok || octet > 255 || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0')))
            || !part.front().isDigit())
            return QString();
        address = address << 8 | octet;
    }
    if (address == 0 || address == 0xFFFFFFFFu)
        return QString();
    // Returns the text itself, which the checks above confine to plain dotted decimal.
    return trimmed;
}

bool ProgramSettings::isStorable(const AccountEntry& entry)
{
    // joinAccounts would write a password of "-" as it is, but it would read back empty, so such
    // an entry is refused here.
    return keepsTheListsInStep(entry) && entry.Password != kEmptyPasswordMark;
}

ProgramSettings::AccountTexts ProgramSettings::joinAccounts(const QList<AccountEntry>& entries)
{
    const QLatin1Char comma(',');
    AccountTexts texts;
    for (const AccountEntry& entry : entries) {
        // Leaving out an entry that would upset the lists keeps the others intact.
        if (!keepsTheListsInStep(entry))
            continue;
        // Stored Computer names are never empty, so an empty computers text means no entry has
        // been written yet; commas go only between entries.
        if (!texts.computers.isEmpty()) {
            texts.computers += comma;
            texts.accounts += comma;
            texts.passwords += comma;
        }
        texts.computers += entry.Computer;
        texts.accounts += entry.Account;
        texts.passwords += entry.Password.isEmpty() ? kEmptyPasswordMark : entry.Password;
    }
    return texts;
}

QList<AccountEntry> ProgramSettings::splitAccounts(const QString& computers, const QString& accounts,
                                                   const QString& passwords)
{
    // The added comma terminates the last item for takeItem, so "a,b" becomes "a,b,". An empty
    // text becomes ",", whose empty first item yields no entries.
    QString restComputers = computers + QLatin1Char(',');
    QString restAccounts = accounts + QLatin1Char(',');
    QString restPasswords = passwords + QLatin1Char(',');
    QList<AccountEntry> entries;
    AccountEntry entry;
    // Stops at the shortest list: computers "a,b", accounts "x" and passwords "p,q" give one
    // entry, a/x/p.
    while (!restComputers.isEmpty() && !restAccounts.isEmpty() && !restPasswords.isEmpty()) {
        // The entry object is reused; all three fields are set on success, and a failed take
        // breaks before the append, so no half-filled entry is added.
        if (!takeItem(restComputers, entry.Computer) || !takeItem(restAccounts, entry.Account) ||
            !takeItem(restPasswords, entry.Password))
            break;
        if (entry.Password == kEmptyPasswordMark)
            entry.Password.clear();
        entries.append(entry);
    }
    return entries;
}

}  // namespace fendrake
