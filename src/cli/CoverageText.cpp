// SPDX-License-Identifier: MIT
#include "cli/CoverageText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdint>

namespace fendrake {

namespace {

// Counts are unsigned while these JSON numbers are signed: a value above INT64_MAX, such as
// 2^64-1, is written as 9223372036854775807 instead of turning negative.
qint64 JsonNumber(quint64 n) { return qint64(std::min<quint64>(n, quint64(INT64_MAX))); }

QJsonObject TotalsObject(const CoverageLedger::Totals& t) {
    QJsonObject totals;
    totals.insert(QStringLiteral("hosts"), JsonNumber(t.hosts));
    totals.insert(QStringLiteral("hostsOnline"), JsonNumber(t.hostsOnline));
    totals.insert(QStringLiteral("hostsListed"), JsonNumber(t.hostsListed));
    totals.insert(QStringLiteral("sharesSearched"), JsonNumber(t.sharesSearched));
    totals.insert(QStringLiteral("foldersListed"), JsonNumber(t.foldersListed));
    totals.insert(QStringLiteral("filesTested"), JsonNumber(t.filesTested));
    totals.insert(QStringLiteral("bytesRead"), JsonNumber(t.bytesRead));
    totals.insert(QStringLiteral("archivesTested"), JsonNumber(t.archivesTested));
    totals.insert(QStringLiteral("membersTested"), JsonNumber(t.membersTested));
    QJsonObject notSearched;
    // Every kind gets a key, with 0 for kinds that never happened, so a reader finds the same keys
    // in each run.
    for (std::size_t i = 0; i < kCoverageKindCount; ++i)
        notSearched.insert(QLatin1String(CoverageKindName(CoverageKind(i))), JsonNumber(t.notSearched[i]));
    totals.insert(QStringLiteral("notSearched"), notSearched);
    totals.insert(QStringLiteral("entriesDropped"), JsonNumber(t.entriesDropped));
    return totals;
}

QJsonObject EntryObject(const CoverageEntry& e) {
    // Each entry has the same four keys, used by both the --json object and the --coverage lines.
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QLatin1String(CoverageKindName(e.kind)));
    o.insert(QStringLiteral("where"), e.where);
    o.insert(QStringLiteral("reason"), e.reason);
    o.insert(QStringLiteral("error"), e.error);
    return o;
}

}  // namespace

// Here partial sits beside the totals and entries inside "coverage"; CoverageJsonLines puts it
// inside "totals" instead.
QByteArray CoverageJsonObject(const CoverageLedger& ledger) {
    QJsonObject coverage = TotalsObject(ledger.totals());
    QJsonArray entries;
    for (const CoverageEntry& e : ledger.entries()) entries.append(EntryObject(e));
    coverage.insert(QStringLiteral("entries"), entries);
    coverage.insert(QStringLiteral("partial"), ledger.partial());
    QJsonObject root;
    root.insert(QStringLiteral("coverage"), coverage);
    // Compact keeps the whole object on one line, as the last --json line must be.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray CoverageJsonLines(const CoverageLedger& ledger) {
    QByteArray out;
    // Compact JSON has no line end, so each entry gets its own "\n" to make one line per entry;
    // with no entries only the totals line is written.
    for (const CoverageEntry& e : ledger.entries()) out += QJsonDocument(EntryObject(e)).toJson(QJsonDocument::Compact) + '\n';
    QJsonObject totals = TotalsObject(ledger.totals());
    totals.insert(QStringLiteral("partial"), ledger.partial());
    QJsonObject last;
    last.insert(QStringLiteral("totals"), totals);
    out += QJsonDocument(last).toJson(QJsonDocument::Compact) + '\n';
    return out;
}

}  // namespace fendrake
