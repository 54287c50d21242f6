// SPDX-License-Identifier: MIT
#include "results/ResultColumns.h"

namespace fendrake {

const std::array<ResultColumnSpec, kResultColumnCount>& ResultColumnSpecs()
{
    // Built once on first call; entries must stay in id order because ResultColumnHeader indexes
    // the array by id.
    static const std::array<ResultColumnSpec, kResultColumnCount> specs = {{
        {kColumnName, "Name", false, 130},
        {kColumnLocation, "Location", false, 240},
        {kColumnSize, "Size(KB)", true, 70},
        {kColumnType, "Type", false, 100},
        {kColumnCreated, "Created", false, 100},
        {kColumnChanged, "Changed", false, 100},
        {kColumnAttributes, "Attributes", true, 70},
    }};
    return specs;
}

QString ResultColumnHeader(int id)
{
    // The range check keeps an out-of-range id from indexing past the array.
    if (id < 0 || id >= kResultColumnCount)
        return {};
    return QString::fromLatin1(ResultColumnSpecs()[id].header);
}

QString ResultColumnText(const ResultRecord& record, int id)
{
    switch (id) {
    case kColumnName: return record.name;
    case kColumnLocation: return record.location;
    // The list shows rounded KiB, while the reports write the size in bytes.
    case kColumnSize: return SizeKBText(record);
    case kColumnType: return record.typeName;
    case kColumnCreated: return DateText(record.created);
    case kColumnChanged: return DateText(record.changed);
    case kColumnAttributes: return AttributeLetters(record);
    }
    // Any id outside the cases above ends here.
    return {};
}

}  // namespace fendrake
