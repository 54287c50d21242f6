// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <deque>

#include "engine/run/Target.h"

namespace fendrake {

class SearchOptions;

// The hosts of one search run, in the order they are probed.
// Thread safety: built on one thread before the run's threads start; afterwards its length
// never changes and each Target carries its own publication rule.
class TargetList {
public:
    // Empties the list, then fills it from the computers or the IP ranges of options:
    // the list named by ComputersSearch if it has entries, else the other one; never both.
    void BuildTargets(const SearchOptions& options);

    // Appends "\\" + name. Refused (false) once the list holds kMaxSearchAddresses targets;
    // truncated() tells that this happened.
    bool AddTarget(const QString& name);

    // Appends every address from start to end inclusive, ascending, as dotted text. A side
    // that does not parse, or start above end, adds nothing.
    void AddRange(const QString& startText, const QString& endText);

    void clear();
    bool truncated() const { return truncated_; }
    std::size_t size() const { return targets_.size(); }
    bool empty() const { return targets_.empty(); }
    Target& operator[](std::size_t i) { return targets_[i]; }
    const Target& operator[](std::size_t i) const { return targets_[i]; }

private:
    std::deque<Target> targets_;  // a deque never moves its elements, which hold atomics
    bool truncated_ = false;
};

}  // namespace fendrake
