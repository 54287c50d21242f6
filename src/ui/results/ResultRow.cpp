// SPDX-License-Identifier: MIT
#include "ui/results/ResultRow.h"


#include "results/ResultColumns.h"
#include "shell/LocaleTimeText.h"
#include "ui/results/TypeIcons.h"

namespace fendrake {

namespace {

// The bit of each flag in the packed attribute byte, in letter order D H S C A R T.
constexpr quint8 kD = 1 << 6, kH = 1 << 5, kS = 1 << 4, kC = 1 << 3, kA = 1 << 2, kR = 1 << 1, kT = 1;

// The inverse of AttributeBits: only the seven attribute flags are set, every other field keeps
// its default, which is all AttributeLetters needs to build the table.
ResultRecord recordOfBits(quint8 bits)
{
    ResultRecord r;
    r.directory = bits & kD;
    r.hidden = bits & kH;
    r.system = bits & kS;
    r.compressed = bits & kC;
    r.archive = bits & kA;
    r.readOnly = bits & kR;
    r.temporary = bits & kT;
    return r;
}

}  // namespace

quint8 RowTexts::AttributeBits(const ResultRecord& record)
{
    // For example hidden and read-only give 32 | 2 = 34; bit 7 is never set, so every result is
    // within 0..127.
    return quint8((record.directory ? kD : 0) | (record.hidden ? kH : 0) | (record.system ? kS : 0)
                  | (record.compressed ? kC : 0) | (record.archive ? kA : 0) | (record.readOnly ? kR : 0)
                  | (record.temporary ? kT : 0));
}

const QString& RowTexts::attributeText(quint8 bits) const
{
    // The 128 texts are built once, on the first call; a function-local static is initialised only
    // once even if two threads reach it.
    static const std::vector<QString> texts = [] {
        std::vector<QString> all;
        for (int bits = 0; bits < 128; ++bits)
            all.push_back(AttributeLetters(recordOfBits(quint8(bits))));
        return all;
    }();
    // Masking with 127 ignores bit 7, so any byte maps into the table.
    return texts[bits & 127];
}

qint32 RowTexts::typeIndex(const ResultRecord& record)
{
    // Found files mostly come in runs of one type: the same text is not looked up again.
    if (lastTypeIndex_ >= 0 && record.directory == lastTypeDirectory_ && record.typeName == lastType_)
        return lastTypeIndex_;
    // Both the type text and the directory flag are remembered, so a folder never reuses the index
    // of a file with the same type text.
    lastType_ = record.typeName;
    lastTypeDirectory_ = record.directory;
    lastTypeIndex_ = typeIndexOf(record);
    return lastTypeIndex_;
}

qint32 RowTexts::typeIndexOf(const ResultRecord& record)
{
    // Folders get their own entry: they share no icon with files of an empty type text.
    const QString key = record.directory ? QStringLiteral("\x01") + record.typeName : record.typeName;
    const auto known = typeIndexes_.constFind(key);
    if (known != typeIndexes_.cend())
        return *known;
    // Indexes are handed out in order and entries are never removed (clear keeps them), so an
    // index stays valid for later searches.
    const qint32 index = qint32(types_.size());
    // A folder's sample name is a null string, which icon() takes as a request for the folder
    // icon; a file type keeps the name of the first file found with it.
    types_.push_back(Type{record.typeName, record.directory ? QString() : record.name, {}, false});
    typeIndexes_.insert(key, index);
    return index;
}

QString ResultRow::sizeText() const
{
    // The plain number, with no digit grouping or unit.
    return QString::number(sizeKB);
}

QString ResultRow::createdText() const
{
    return FormatLocaleDateTime(created);
}

QString ResultRow::changedText() const
{
    return FormatLocaleDateTime(changed);
}

ResultRow RowTexts::build(const ResultRecord& record)
{
    ResultRow row;
    row.nameText = record.name;
    // The empty-list check forces a lookup on the first row after clear; without it an empty
    // location would match the cleared lastLocation_ and reuse a stale index.
    if (locationList_.empty() || record.location != lastLocation_) {
        auto known = locations_.constFind(record.location);
        if (known == locations_.cend()) {
            known = locations_.insert(record.location, quint32(locationList_.size()));
            locationList_.push_back(record.location);
        }
        lastLocationIndex_ = *known;
        // Taken from the list entry, so every row of one folder copies the same shared QString.
        lastLocation_ = locationList_[lastLocationIndex_];
    }
    row.locationText = lastLocation_;
    row.locationIndex = lastLocationIndex_;
    row.sizeKB = SizeKB(record);
    row.created = record.created;
    row.changed = record.changed;
    row.iconIndex = typeIndex(record);
    row.attributeBits = AttributeBits(record);
    row.inArchive = record.inArchive ? 1 : 0;
    if (record.inArchive) {
        // memberRef is 1 + the member's index, leaving 0 for rows that are not members: the first
        // member pushed gives size 1, so memberRef 1 refers to members_[0].
        members_.push_back({record.memberPath, record.memberIndex, record.memberCrc, record.size});
        row.memberRef = quint32(members_.size());
    }
    return row;
}

void RowTexts::clear()
{
    // Types and their icons stay: the next search finds the same kinds of files.
    locations_.clear();
    // Swapping with an empty vector releases the memory, which clear alone would keep.
    std::vector<QString>().swap(locationList_);
    lastLocation_.clear();
    lastLocationIndex_ = 0;
    std::vector<Member>().swap(members_);
}

const QString& RowTexts::typeText(qint32 iconIndex) const
{
    static const QString none;
    // Out of range, including -1 for a row without a type, gives a static empty string, so the
    // returned reference stays valid.
    if (iconIndex < 0 || iconIndex >= qint32(types_.size()))
        return none;
    return types_[size_t(iconIndex)].text;
}

QIcon RowTexts::icon(qint32 iconIndex) const
{
    if (iconIndex < 0 || iconIndex >= qint32(types_.size()))
        return {};
    const Type& type = types_[size_t(iconIndex)];
    // looked and icon are mutable so this const method can fill the cache; the lookup runs once
    // per type even when it yields a null icon.
    if (!type.looked) {
        type.looked = true;
        type.icon = type.sampleName.isNull() ? FolderTypeIcon() : FileTypeIcon(type.sampleName);
    }
    return type.icon;
}

}  // namespace fendrake
