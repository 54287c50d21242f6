// SPDX-License-Identifier: MIT
#pragma once

#include "platform/IoStatus.h"
#include "results/ResultRecord.h"

namespace fendrake {

class CZipArchive;

// The index, in an open archive, of exactly the member an inArchive record was found as, or -1
// with *why set when that member cannot be told apart with certainty.
//
// A record that knows its member (memberPath set) matches only members of that whole stored
// name, uncompressed size and CRC-32; where several still match, only the one at the
// recorded position does. A record that does not know it matches by file name (case ignored)
// only when one member alone has that name. Every action on a found member goes through this,
// so an action never reaches a member that was not found.
int LocateFoundMember(const CZipArchive& zip, const ResultRecord& record, IoStatus* why);

}  // namespace fendrake
