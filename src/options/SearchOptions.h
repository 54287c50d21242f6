// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace fendrake {

// The four search flags. They count only while SearchOptions::AdvancedOptions is true;
// with it false the engine walks subfolders, compares text without case and skips archives.
// Edited in place by the Advanced popup, which keeps OnlyArchives false while SearchInZip is.
struct SearchFlags {
    bool SearchSubFolders = true;
    bool CaseSensitiveSearch = false;
    bool SearchInZip = false;
    bool OnlyArchives = false;  // only members of ZIP archives are searched

    bool operator==(const SearchFlags&) const = default;
};

// The attributes a file must carry while SearchOptions::Attributes is true.
struct AttributeFlags {
    bool Archive = false;
    bool Compressed = false;
    bool Directory = false;
    bool Hidden = false;
    bool ReadOnly = false;
    bool System = false;
    bool Temporary = false;

    bool operator==(const AttributeFlags&) const = default;
};

// The date criterion, in force while SearchOptions::SearchDate is true.
struct DateCriterion {
    qint32 DateType = 0;    // 0 = created, 1 = changed (last write), 2 = opened (last access)
    qint32 DatePeriod = 0;  // 0 = last LastDays days, 1 = last LastMonths months, 2 = DateFrom..DateTo
    qint32 LastDays = 0;    // 0 to 366
    qint32 LastMonths = 0;  // 0 to 120
    qint64 DateFrom = 0;    // seconds since 1970-01-01 00:00 UTC
    qint64 DateTo = 0;      // seconds since 1970-01-01 00:00 UTC

    bool operator==(const DateCriterion&) const = default;
};

// The size criterion, in force while SearchOptions::SearchSize is true.
struct SizeCriterion {
    qint32 SizeType = 0;      // 0 = at least, 1 = at most
    quint64 Size = 0;         // counted in units of SizeMeasure
    quint32 SizeMeasure = 1;  // 0 = B, 1 = KB, 2 = MB

    bool operator==(const SizeCriterion&) const = default;
};

// Everything one search needs: what to look for, where, and what to do when it ends.
// The field names are the keys of the search options file (SearchOptionsFile).
// Each criterion has an on/off switch separate from its values; switching it off keeps the
// values so that ticking it again brings them back.
// Lists stored in a file must hold no empty item and no item containing ",".
// Thread safety: owned and edited by the user-interface thread; a search run reads it by
// reference for its whole length, so it must not be edited while a run uses it.
class SearchOptions {
public:
    // Every string and list empty, then Reset.
    SearchOptions();

    // "New Search": every field back to its reset value, except that Files,
    // AfterSearchResultsDir and AfterSearchFilesDir keep their contents.
    void Reset();

    bool operator==(const SearchOptions&) const = default;

    QString FileName;    // the "File name:" box: one or more masks
    QStringList Files;   // history of the "File name:" box; not a criterion
    bool ContainingText = false;
    QString ContainingStrings;
    bool ComputersSearch = true;  // true = ComputersList in force, false = IpRanges
    QStringList ComputersList;
    QStringList IpRanges;         // items "%lu-%lu": start and end address as unsigned 32-bit numbers
    bool AdvancedOptions = false;
    fendrake::SearchFlags SearchFlags;
    bool Attributes = false;
    fendrake::AttributeFlags AttributeFlags;
    bool SearchDate = false;
    fendrake::DateCriterion DateCriterion;
    bool Type = false;
    QString FileType;  // name of a file type group, "(All files and folders)" for no restriction
    bool SearchSize = false;
    fendrake::SizeCriterion SizeCriterion;
    bool AfterSearchResults = false;
    qint32 AfterSearchFormat = 0;  // 0 = text, 1 = CSV, 2 = HTML
    qint32 AfterSearchAction = 0;  // 0 = none, 1 = copy, 2 = move, 3 = delete
    QString AfterSearchResultsDir;
    QString AfterSearchFilesDir;
};

}  // namespace fendrake
