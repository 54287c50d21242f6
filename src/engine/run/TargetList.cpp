// SPDX-License-Identifier: MIT
#include "engine/run/TargetList.h"

#include "engine/run/IpRange.h"
#include "options/SearchOptions.h"

namespace fendrake {

// Resets truncated_ as well, so a rebuild does not report a cap reached by an earlier build.
void TargetList::clear() {
    targets_.clear();
    truncated_ = false;
}

void TargetList::BuildTargets(const SearchOptions& options) {
    clear();
    auto addComputers = [this, &options] {
        for (const QString& name : options.ComputersList) {
            if (!AddTarget(name)) return;
        }
    };
    auto addRanges = [this, &options] {
        for (const QString& item : options.IpRanges) {
            const qsizetype dash = item.lastIndexOf(QLatin1Char('-'));
            AddRange(dash < 0 ? QString() : item.left(dash), item.mid(dash + 1));
            // Once the cap is reached, the remaining ranges are not even parsed.
            if (truncated_) return;
        }
    };
    // ComputersSearch picks the computers only if the list has entries; when it is off, the
    // computers are still used if there are no IP ranges, even when that list is empty too.
    const bool computers = options.ComputersSearch ? !options.ComputersList.isEmpty()
                                                   : options.IpRanges.isEmpty();
    if (computers)
        addComputers();
    else
        addRanges();
}

bool TargetList::AddTarget(const QString& name) {
    // Checked before appending, so the list never grows past kMaxSearchAddresses and every call
    // after the cap returns false.
    if (targets_.size() >= kMaxSearchAddresses) {
        truncated_ = true;
        return false;
    }
    targets_.emplace_back(QStringLiteral("\\\\") + name);
    return true;
}

void TargetList::AddRange(const QString& startText, const QString& endText) {
    const auto start = ParseInetAddr(startText);
    const auto end = ParseInetAddr(endText);
    if (!start || !end || *start > *end) return;
    // 64-bit counter: a range that ends at the top of the address space must not wrap.
    for (quint64 a = *start; a <= *end; ++a) {
        // A refused address ends the whole range, and through the caller every later range too.
        if (!AddTarget(DottedText(quint32(a)))) return;
    }
}

}  // namespace fendrake
