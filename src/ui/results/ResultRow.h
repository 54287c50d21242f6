// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <QtGlobal>
#include <vector>

#include "results/ResultRecord.h"

namespace fendrake {

// One row of the results list: the display copy of a found file. The name and location are
// texts shared with the record (the location with every row of its folder); type and
// attribute texts live once per distinct value in the RowTexts table. Size and dates are kept
// as numbers and formatted when a cell is shown: only the rows on screen ever need those texts,
// and a flood of found files then costs no formatting and no text allocation per row.
struct ResultRow {
    QString nameText;
    QString locationText;
    quint64 sizeKB = 0;
    qint64 created = 0;  // seconds since 1970-01-01 UTC
    qint64 changed = 0;
    qint32 iconIndex = -1;  // the row's type in RowTexts (type text and icon)
    quint32 memberRef = 0;  // an archive member: 1 + its index in RowTexts' member table
    quint32 locationIndex = 0;  // the location's index in RowTexts (one per distinct folder text)
    quint8 attributeBits = 0;  // RowTexts::attributeText index (ResultRecord::attributeBits order)
    quint8 inArchive = 0;

    QString sizeText() const;
    QString createdText() const;
    QString changedText() const;
    // Location + "\" + Name: the path the commands act on (for a member, inside its archive).
    QString path() const { return locationText + u'\\' + nameText; }
};

// The texts and icons that many rows share, and the building of rows from records.
// Thread safety: user-interface thread only (icons).
class RowTexts {
public:
    // A row of record: location and type shared with earlier rows.
    ResultRow build(const ResultRecord& record);
    void clear();

    const QString& typeText(qint32 iconIndex) const;
    // The type's icon (TypeIcons.h), looked up on the first request for the type.
    QIcon icon(qint32 iconIndex) const;
    const QString& attributeText(quint8 bits) const;
    int typeCount() const { return int(types_.size()); }
    const QString& location(quint32 locationIndex) const { return locationList_[locationIndex]; }
    quint32 locationCount() const { return quint32(locationList_.size()); }

    // Which member of its archive a member row is (see ResultRecord); null for other rows.
    struct Member {
        QString path;
        qint32 index = -1;
        quint32 crc = 0;
        quint64 size = 0;
    };
    const Member* member(const ResultRow& row) const
    {
        return row.memberRef ? &members_[row.memberRef - 1] : nullptr;
    }

    // The seven attribute flags packed into one byte, and back.
    static quint8 AttributeBits(const ResultRecord& record);

private:
    struct Type {
        QString text;
        QString sampleName;  // a file name of the type, to find its icon
        mutable QIcon icon;
        mutable bool looked = false;
    };
    qint32 typeIndex(const ResultRecord& record);
    qint32 typeIndexOf(const ResultRecord& record);

    std::vector<Type> types_;
    QHash<QString, qint32> typeIndexes_;
    QString lastType_;  // the type of the row built last, and its index
    bool lastTypeDirectory_ = false;
    qint32 lastTypeIndex_ = -1;
    QHash<QString, quint32> locations_;  // each folder text once, its index in locationList_
    std::vector<QString> locationList_;
    QString lastLocation_;
    quint32 lastLocationIndex_ = 0;
    std::vector<Member> members_;
};

}  // namespace fendrake
