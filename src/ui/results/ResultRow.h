// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <vector>

#include "results/ResultRecord.h"

namespace fendrake {

// One row of the results list: the display copy of a found file, with every text formatted
// once when the row is built. The three short texts (size, created, changed) share one buffer
// and the type and attribute texts live once per distinct value in the RowTexts table, so a
// row costs its fixed part plus its name and that one buffer; the location is shared by all
// rows of one folder.
struct ResultRow {
    QString nameText;
    QString locationText;
    QString shortTexts;  // sizeText + createdText + changedText
    quint64 sizeKB = 0;
    quint32 createdKey = 0;  // low 32 bits of the creation time
    quint32 changedKey = 0;
    qint32 iconIndex = -1;  // the row's type in RowTexts (type text and icon)
    quint8 attributeBits = 0;  // RowTexts::attributeText index (ResultRecord::attributeBits order)
    quint8 inArchive = 0;
    quint8 sizeLength = 0;
    quint8 createdLength = 0;
    quint32 memberRef = 0;  // an archive member: 1 + its index in RowTexts' member table
    quint32 locationIndex = 0;  // the location's index in RowTexts (one per distinct folder text)

    QStringView sizeText() const { return QStringView(shortTexts).left(sizeLength); }
    QStringView createdText() const { return QStringView(shortTexts).mid(sizeLength, createdLength); }
    QStringView changedText() const { return QStringView(shortTexts).mid(sizeLength + createdLength); }
    // Location + "\" + Name: the path the commands act on (for a member, inside its archive).
    QString path() const { return locationText + u'\\' + nameText; }
};

// The texts of a row that follow from its record alone (size, created, changed), packed as
// ResultRow keeps them. They may be made on any thread: the window's road makes them on the
// threads that found the files, so that the list's own thread only shares and stores.
struct RowShortTexts {
    QString texts;
    quint8 sizeLength = 0;
    quint8 createdLength = 0;

    static RowShortTexts Format(const ResultRecord& record);
};

// A found record with its short texts made ahead.
struct PreparedRecord {
    const ResultRecord* record = nullptr;
    RowShortTexts texts;
};

// The texts and icons that many rows share, and the building of rows from records.
// Thread safety: user-interface thread only (icons).
class RowTexts {
public:
    // A row of record: texts formatted, location and type shared with earlier rows.
    ResultRow build(const ResultRecord& record);
    // The same with the short texts made ahead (taken over).
    ResultRow build(const ResultRecord& record, RowShortTexts&& shortTexts);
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
