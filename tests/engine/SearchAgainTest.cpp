// SPDX-License-Identifier: MIT
// Which places a run searches again, read from an ended run's ledger.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "engine/CoverageLedger.h"
#include "engine/SearchAgain.h"

namespace fendrake {
namespace {

struct Failure {
    CoverageKind kind;
    const char* where;
    qsizetype archiveLength = 0;
};

QString Q(const char* text) { return QString::fromUtf8(text); }

SearchAgainList ListOf(std::initializer_list<Failure> failures) {
    CoverageLedger ledger;
    ledger.reset(1);
    for (const Failure& f : failures) ledger.notSearched(f.kind, Q(f.where), QStringLiteral("why"), EACCES, f.archiveLength);
    return SearchAgainFrom(ledger);
}

QStringList NotRetried(const SearchAgainList& list) {
    QStringList out;
    for (const CoverageEntry& e : list.notRetried) out << QLatin1String(CoverageKindName(e.kind)) + u' ' + e.where;
    return out;
}

const qsizetype kZip = qsizetype(std::strlen(R"(\\H\s\a.zip)"));

// Each kind of failure lands in the list that searches it again, and shares left out by a rule
// are kept aside as they were.
TEST(SearchAgainTest, EachKindGoesWhereItIsSearchedAgain) {
    const SearchAgainList list = ListOf({
        {CoverageKind::HostOffline, R"(\\OFF)"},
        {CoverageKind::HostNoSmb, R"(\\NOSMB)"},
        {CoverageKind::LoginFailed, R"(\\LOCKED)"},
        {CoverageKind::SharesNotListed, R"(\\NOLIST)"},
        {CoverageKind::HostNotReached, R"(\\LATE)"},
        {CoverageKind::ShareDenied, R"(\\H\denied)"},
        {CoverageKind::ShareSkipped, R"(\\H\C$)"},
        {CoverageKind::FolderNotListed, R"(\\H\s\dir)"},
        {CoverageKind::FileNotRead, R"(\\H\s\f.txt)"},
        {CoverageKind::ArchiveNotOpened, R"(\\H\s\bad.zip)"},
        {CoverageKind::MemberNotTested, R"(\\H\s\a.zip\x\m1.txt)", kZip},
        {CoverageKind::MemberNotTested, R"(\\H\s\a.zip\m2.txt)", kZip},
    });
    EXPECT_EQ(list.hosts, (QStringList{Q(R"(\\OFF)"), Q(R"(\\NOSMB)"), Q(R"(\\LOCKED)"), Q(R"(\\NOLIST)"), Q(R"(\\LATE)")}));
    EXPECT_EQ(list.shares, QStringList{Q(R"(\\H\denied)")});
    EXPECT_EQ(list.folders, QStringList{Q(R"(\\H\s\dir)")});
    EXPECT_EQ(list.files, (QStringList{Q(R"(\\H\s\f.txt)"), Q(R"(\\H\s\bad.zip)")}));
    ASSERT_EQ(list.members.size(), 1);
    EXPECT_EQ(list.members.value(Q(R"(\\H\s\a.zip)")), (QStringList{Q(R"(\\H\s\a.zip\x\m1.txt)"), Q(R"(\\H\s\a.zip\m2.txt)")}));
    EXPECT_EQ(NotRetried(list), QStringList{Q(R"(share-skipped \\H\C$)")});
    EXPECT_EQ(list.size(), 5 + 1 + 1 + 2 + 1);
}

// A place inside one that is searched again anyway is not searched twice, whatever order the
// ledger holds them in; a place that only shares a prefix of the name is not inside.
TEST(SearchAgainTest, PlacesInsideOthersAreSearchedOnce) {
    const struct {
        const char* name;
        std::initializer_list<Failure> failures;
        QStringList shares, folders, files;
        int archives;
    } cases[] = {
        {"deep folder first",
         {{CoverageKind::FolderNotListed, R"(\\H\s\a\b)"}, {CoverageKind::FolderNotListed, R"(\\H\s\a)"}},
         {},
         {Q(R"(\\H\s\a)")},
         {},
         0},
        {"folder in a denied share, other case",
         {{CoverageKind::FolderNotListed, R"(\\H\S\x)"}, {CoverageKind::ShareDenied, R"(\\H\s)"}},
         {Q(R"(\\H\s)")},
         {},
         {},
         0},
        {"file and member inside a folder",
         {{CoverageKind::FileNotRead, R"(\\H\s\a\f.txt)"},
          {CoverageKind::MemberNotTested, R"(\\H\s\a.zip\m.txt)", kZip},
          {CoverageKind::FolderNotListed, R"(\\H\s\a)"}},
         {},
         {Q(R"(\\H\s\a)")},
         {},
         1},
        {"same name prefix is not inside",
         {{CoverageKind::FolderNotListed, R"(\\H\s\a)"}, {CoverageKind::FileNotRead, R"(\\H\s\ab.txt)"}},
         {},
         {Q(R"(\\H\s\a)")},
         {Q(R"(\\H\s\ab.txt)")},
         0},
        {"everything on a host searched whole",
         {{CoverageKind::FolderNotListed, R"(\\H\s\a)"}, {CoverageKind::HostNotReached, R"(\\H)"}},
         {},
         {},
         {},
         0},
        {"the same file twice",
         {{CoverageKind::FileNotRead, R"(\\H\s\f.txt)"}, {CoverageKind::FileNotRead, R"(\\H\s\f.txt)"}},
         {},
         {},
         {Q(R"(\\H\s\f.txt)")},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchAgainList list = ListOf(c.failures);
        EXPECT_EQ(list.shares, c.shares);
        EXPECT_EQ(list.folders, c.folders);
        EXPECT_EQ(list.files, c.files);
        EXPECT_EQ(list.members.size(), c.archives);
    }
}

// What cannot be searched by its entry is carried, so a run that searches the list again
// still counts it: paths the ledger cut, members without their archive, failures beyond the
// bound of entries.
TEST(SearchAgainTest, WhatHasNoUsableEntryIsCarried) {
    CoverageLedger ledger;
    ledger.reset(1);
    const QString longPath = QStringLiteral("\\\\H\\s\\") + QString(CoverageLedger::kMaxTextChars, u'd');
    ledger.notSearched(CoverageKind::FolderNotListed, longPath, QStringLiteral("too long"));
    ledger.notSearched(CoverageKind::MemberNotTested, QStringLiteral("\\\\H\\s\\a.zip\\m"), QStringLiteral("encrypted"));
    for (std::size_t i = 0; i < CoverageLedger::kMaxEntries + 7; ++i)
        ledger.notSearched(CoverageKind::FileNotRead, QStringLiteral("\\\\H\\s\\f%1").arg(i), QStringLiteral("denied"));
    ASSERT_EQ(ledger.entries().size(), CoverageLedger::kMaxEntries);
    const SearchAgainList list = SearchAgainFrom(ledger);
    EXPECT_EQ(NotRetried(list).size(), 2);
    EXPECT_TRUE(list.notRetried[0].cut);
    EXPECT_TRUE(list.folders.isEmpty());
    EXPECT_TRUE(list.members.isEmpty());
    EXPECT_EQ(list.files.size(), qsizetype(CoverageLedger::kMaxEntries) - 2);
    EXPECT_EQ(list.unnamed[std::size_t(CoverageKind::FileNotRead)], 9u);
    EXPECT_EQ(list.unnamed[std::size_t(CoverageKind::FolderNotListed)], 0u);

    // Carried into the ledger of the run that searches again, the counts are unchanged.
    CoverageLedger again;
    again.reset(0);
    for (const CoverageEntry& e : list.notRetried) again.carry(e);
    for (std::size_t kind = 0; kind < kCoverageKindCount; ++kind)
        again.notSearchedUnnamed(CoverageKind(kind), list.unnamed[kind]);
    const CoverageLedger::Totals t = again.totals();
    EXPECT_EQ(t.notSearched[std::size_t(CoverageKind::FileNotRead)], 9u);
    EXPECT_EQ(t.notSearched[std::size_t(CoverageKind::FolderNotListed)], 1u);
    EXPECT_EQ(t.entriesDropped, 9u);
    EXPECT_TRUE(again.entries()[0].cut);
}

TEST(SearchAgainTest, CompleteRunGivesNothingToSearch) {
    CoverageLedger ledger;
    ledger.reset(3);
    ledger.hostListed();
    ledger.folderListed();
    const SearchAgainList list = SearchAgainFrom(ledger);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.notRetried.empty());
}

}  // namespace
}  // namespace fendrake
