// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "engine/TextScanner.h"
#include "engine/WildcardMask.h"
#include "options/SearchOptions.h"
#include "platform/FileSystem.h"

namespace fendrake {

class FileTypeCatalogue;

// True when the text after the last "." of the name is "zip" in any case; false without a dot.
bool IsZipName(const QString& name);

// The criteria of one search, prepared once at its start, and the test of one entry.
//
// PrepareCriteria cuts the masks out of FileName, fetches the extension list of the chosen
// file type group and folds the attribute switches into one mask; every other criterion is
// read from the options record while the search runs.
// Thread safety: PrepareCriteria REQUIRES that no test runs; after it the object is only
// read, and the tests are safe for concurrent use. The options record must outlive the
// object and stay unchanged while tests run.
class FileCriteria {
public:
    // The extensions (without the dot) of the file type group of that name, compared without
    // regard to case; nullopt when the catalogue has no such group.
    using ExtensionLookup = std::function<std::optional<QStringList>(const QString& groupName)>;
    // Feeds the bytes of the entry being tested into the scanner (TextScanner::reset first)
    // and returns whether the text was found; false when the bytes cannot be read.
    using ContentReader = std::function<bool(TextScanner&)>;

    // Prepares from the record; may shorten options.FileName (a trailing ".*" is dropped
    // when a file type group takes its place). A null lookup means no group is known.
    void PrepareCriteria(SearchOptions& options, const ExtensionLookup& lookup);

    const QList<WildcardMask>& masks() const { return masks_; }
    const QStringList& extensions() const { return extensions_; }
    quint32 attributeMask() const { return attributeMask_; }
    const SearchOptions& options() const { return *options_; }

    // The flags that count only while AdvancedOptions is on, already combined with it.
    bool walkSubFolders() const;
    bool caseSensitive() const;
    bool searchInZip() const;
    bool onlyArchives() const;
    bool textTestActive() const;

    // The 8-bit code page a text that is not ASCII only is also searched in; the default
    // until set. REQUIRES that no test runs.
    void setCodePage(const CodePage& codePage) { codePage_ = codePage; }
    const CodePage& codePage() const { return codePage_; }

    // A scanner for the text of this search; one per worker, since it carries a read buffer.
    std::unique_ptr<TextScanner> NewTextScanner() const;

    // The whole test, in order: archive rule, type, attributes, date, size, text. scanner may
    // be null only when the text test is not in force. nowSeconds is the current time.
    bool FileMatches(const FileInfo& entry, bool inArchive, TextScanner* scanner,
                     const ContentReader& content, qint64 nowSeconds) const;
    // Whether a ZIP archive of a folder is to be entered: FileMatches without the text test,
    // whose subject is the members (the archive's own bytes are mostly compressed and would
    // hide a text its members hold).
    bool ArchiveMayBeEntered(const FileInfo& archive, qint64 nowSeconds) const;

    bool TypeMatches(const FileInfo& entry) const;
    bool AttributesMatch(const FileInfo& entry) const;
    // Reads the time stamps of the entry itself: the listing of every file system in use
    // reports the same times as a status read, and an archive member has no path to read.
    bool DateMatches(const FileInfo& entry, qint64 nowSeconds) const;
    bool SizeMatches(const FileInfo& entry) const;
    bool TextMatches(TextScanner& scanner, const ContentReader& content) const;

private:
    void cutMasks(const QString& fileName);
    void chooseExtensions(SearchOptions& options, const ExtensionLookup& lookup);
    void foldAttributes(const SearchOptions& options);
    // Every test but the text test, in order.
    bool cheapTestsPass(const FileInfo& entry, bool inArchive, bool* passedAtOnce, qint64 nowSeconds) const;

    const SearchOptions* options_ = nullptr;
    QList<WildcardMask> masks_;  // last mask of FileName first
    QStringList extensions_;
    quint32 attributeMask_ = 0;
    CodePage codePage_ = CodePage::defaultPage();
};

// The extension lookup over a file type catalogue: the group whose name equals the given one
// without regard to case. The catalogue must outlive the lookup and stay unchanged while
// PrepareCriteria uses it (both on the user-interface thread).
FileCriteria::ExtensionLookup ExtensionsFromCatalogue(const FileTypeCatalogue& catalogue);

}  // namespace fendrake
