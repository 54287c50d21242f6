// SPDX-License-Identifier: MIT
#include "engine/FileCriteria.h"

#include "filetypes/FileTypeCatalogue.h"

namespace fendrake {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

qint64 dayNumber(qint64 seconds) { return seconds / kSecondsPerDay; }

// The text after the last dot, or nullopt for a name without one.
std::optional<QString> extensionOf(const QString& name) {
    // lastIndexOf takes only the final part, so "a.tar.gz" gives "gz", ".zip" gives "zip" and
    // "name." gives an empty string rather than nullopt.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    return name.mid(dot + 1);
}

}  // namespace

bool IsZipName(const QString& name) {
    const std::optional<QString> ext = extensionOf(name);
    // The compare ignores case, so "Data.ZIP" passes; "zip" with no dot fails because there is no
    // extension at all.
    return ext && ext->compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
}

// The order matters: chooseExtensions checks masks_.size(), so cutMasks must run first. The masks
// are cut from FileName before any trailing ".*" is dropped, so they keep that ".*".
void FileCriteria::PrepareCriteria(SearchOptions& options, const ExtensionLookup& lookup) {
    options_ = &options;
    cutMasks(options.FileName);
    chooseExtensions(options, lookup);
    foldAttributes(options);
}

// Masks are cut from the end, so the last mask of the text comes first. A token without any
// wildcard or dot is a part of a name: it gets a star on each side.
void FileCriteria::cutMasks(const QString& fileName) {
    masks_.clear();
    QString rest = fileName;
    while (!rest.isEmpty()) {
        const qsizetype slash = rest.lastIndexOf(u'/');
        const QString token = slash < 0 ? rest : rest.mid(slash + 1);
        if (!token.isEmpty()) {
            const bool plain = !token.contains(u'*') && !token.contains(u'?') && !token.contains(u'.');
            masks_.append(WildcardMask(plain ? u'*' + token + u'*' : token));
        }
        // Truncating at the slash removes both the token and its separator. With no slash left,
        // rest becomes empty and the loop ends.
        rest.truncate(slash < 0 ? 0 : slash);
    }
}

void FileCriteria::chooseExtensions(SearchOptions& options, const ExtensionLookup& lookup) {
    extensions_.clear();
    // A type group is used only when FileName holds exactly one mask.
    if (!options.Type || masks_.size() != 1)
        return;
    // The dot is searched in the whole FileName, not in one token. "x.txt" keeps its own extension
    // and gets no group; "x" or "x.*" take the group.
    const qsizetype dot = options.FileName.lastIndexOf(u'.');
    if (dot >= 0 && options.FileName.mid(dot) != QLatin1String(".*"))
        return;
    // A null lookup is treated the same as a group name the catalogue does not know.
    const std::optional<QStringList> group = lookup ? lookup(options.FileType) : std::nullopt;
    if (!group)
        return;
    extensions_ = *group;
    if (dot >= 0)
        options.FileName.truncate(dot);
}

void FileCriteria::foldAttributes(const SearchOptions& options) {
    const AttributeFlags& a = options.AttributeFlags;
    const auto bit = [](bool on, quint32 value) { return on ? value : 0u; };
    // An entry passes AttributesMatch when it has at least one of the chosen bits. With no switch
    // on, the mask is 0 and no entry passes.
    attributeMask_ = bit(a.Archive, kAttrArchive) | bit(a.Compressed, kAttrCompressed) |
                     bit(a.Directory, kAttrDirectory) | bit(a.Hidden, kAttrHidden) |
                     bit(a.ReadOnly, kAttrReadOnly) | bit(a.System, kAttrSystem) |
                     bit(a.Temporary, kAttrTemporary);
}

bool FileCriteria::walkSubFolders() const {
    // Without AdvancedOptions, subfolders are walked regardless of the stored flag.
    return !options_->AdvancedOptions || options_->SearchFlags.SearchSubFolders;
}

bool FileCriteria::caseSensitive() const {
    return options_->AdvancedOptions && options_->SearchFlags.CaseSensitiveSearch;
}

bool FileCriteria::searchInZip() const {
    return options_->AdvancedOptions && options_->SearchFlags.SearchInZip;
}

// This implies searchInZip, so it is never true without AdvancedOptions.
bool FileCriteria::onlyArchives() const { return searchInZip() && options_->SearchFlags.OnlyArchives; }

bool FileCriteria::textTestActive() const {
    return options_->ContainingText && !options_->ContainingStrings.isEmpty();
}

std::unique_ptr<TextScanner> FileCriteria::NewTextScanner() const {
    return std::make_unique<TextScanner>(options_->ContainingStrings, caseSensitive(), codePage_);
}

bool FileCriteria::FileMatches(const FileInfo& entry, bool inArchive, TextScanner* scanner,
                               const ContentReader& content, qint64 nowSeconds) const {
    bool passedAtOnce = false;
    if (!cheapTestsPass(entry, inArchive, &passedAtOnce, nowSeconds))
        return false;
    // An archive that passed at once skips the text test. A missing scanner or reader gives false
    // whenever the text test is active.
    if (passedAtOnce || !textTestActive())
        return true;
    return scanner && content && TextMatches(*scanner, content);
}

bool FileCriteria::ArchiveMayBeEntered(const FileInfo& archive, qint64 nowSeconds) const {
    bool passedAtOnce = false;
    return cheapTestsPass(archive, false, &passedAtOnce, nowSeconds);
}

bool FileCriteria::cheapTestsPass(const FileInfo& entry, bool inArchive, bool* passedAtOnce,
                                  qint64 nowSeconds) const {
    const SearchOptions& o = *options_;
    // Outside an archive, under "archives only", a ZIP name skips the type, attribute, date, size
    // and text tests.
    if (!inArchive && onlyArchives() && IsZipName(entry.name)) {
        *passedAtOnce = true;
        return true;
    }
    if (o.Type && !extensions_.isEmpty() && !TypeMatches(entry))
        return false;
    if (o.Attributes && !AttributesMatch(entry))
        return false;
    if (o.SearchDate && !DateMatches(entry, nowSeconds))
        return false;
    if (o.SearchSize && !SizeMatches(entry))
        return false;
    return true;
}

bool FileCriteria::TypeMatches(const FileInfo& entry) const {
    const std::optional<QString> ext = extensionOf(entry.name);
    return ext && extensions_.contains(*ext, Qt::CaseInsensitive);
}

bool FileCriteria::AttributesMatch(const FileInfo& entry) const {
    return (entry.attributes & attributeMask_) != 0;
}

bool FileCriteria::DateMatches(const FileInfo& entry, qint64 nowSeconds) const {
    const DateCriterion& d = options_->DateCriterion;
    // DateType 1 selects modified and 2 selects accessed; any other value uses created.
    const qint64 stamp = d.DateType == 1 ? entry.modified : d.DateType == 2 ? entry.accessed : entry.created;
    const qint64 fileDay = dayNumber(stamp);
    const qint64 today = dayNumber(nowSeconds);
    switch (d.DatePeriod) {
    case 0:
        // Example: today is day 20000 and LastDays is 7, so days 19993 and later pass, including
        // stamps later than now.
        return fileDay >= today - d.LastDays;
    case 1:
        // A month is counted as 30 days.
        return fileDay >= today - 30 * static_cast<qint64>(d.LastMonths);
    default:
        // Both ends are cut to whole days, so every second of the DateTo day is inside the range.
        return dayNumber(d.DateFrom) <= fileDay && fileDay <= dayNumber(d.DateTo);
    }
}

bool FileCriteria::SizeMatches(const FileInfo& entry) const {
    const SizeCriterion& s = options_->SizeCriterion;
    const quint64 unit = s.SizeMeasure == 1 ? 1024 : s.SizeMeasure == 2 ? 1048576 : 1;
    // A negative size counts as 0. The division truncates, so a 1500-byte file is 1 unit when
    // SizeMeasure is 1.
    const quint64 units = static_cast<quint64>(entry.size < 0 ? 0 : entry.size) / unit;
    // A nonzero SizeType means "at most"; zero means "at least". Both bounds are inclusive.
    return s.SizeType != 0 ? units <= s.Size : units >= s.Size;
}

FileCriteria::ExtensionLookup ExtensionsFromCatalogue(const FileTypeCatalogue& catalogue) {
    // The catalogue is captured by reference, and the group's list is returned by value into the
    // optional.
    return [&catalogue](const QString& name) -> std::optional<QStringList> {
        const FileTypeGroup* group = catalogue.findByName(name);
        if (!group)
            return std::nullopt;
        return group->Extensions;
    };
}

bool FileCriteria::TextMatches(TextScanner& scanner, const ContentReader& content) const {
    return content(scanner);
}

}  // namespace fendrake
