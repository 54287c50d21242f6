// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <array>

#include "results/ResultRecord.h"

namespace fendrake {

// Column ids of the results list, the reports and the column settings. The id is also the
// column's sub-item index and never changes, whatever order the user gives the columns.
enum ResultColumn : int {
    kColumnName = 0,
    kColumnLocation = 1,
    kColumnSize = 2,
    kColumnType = 3,
    kColumnCreated = 4,
    kColumnChanged = 5,
    kColumnAttributes = 6,
};
constexpr int kResultColumnCount = 7;

struct ResultColumnSpec {
    int id;
    const char* header;  // ASCII
    bool rightAligned;
    int defaultWidth;  // pixels
};

// The seven columns in id order.
const std::array<ResultColumnSpec, kResultColumnCount>& ResultColumnSpecs();
// The header of a column id; empty for an id outside 0..6.
QString ResultColumnHeader(int id);
// The display text of one column of a record (date texts by the current locale);
// empty for an id outside 0..6.
QString ResultColumnText(const ResultRecord& record, int id);

}  // namespace fendrake
