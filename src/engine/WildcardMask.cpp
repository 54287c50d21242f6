// SPDX-License-Identifier: MIT
#include "engine/WildcardMask.h"

namespace fendrake {

QString WildcardMask::Fold(const QString& name) { return name.toCaseFolded(); }

WildcardMask::WildcardMask(const QString& mask) : mask_(mask), folded_(Fold(mask)) {
    if (folded_.endsWith(QLatin1String(".*"))) {
        hasDotStar_ = true;
        foldedWithoutDotStar_ = folded_.left(folded_.size() - 2);
    }
}

bool WildcardMask::matches(const QString& name) const { return matchesFolded(Fold(name)); }

bool WildcardMask::matchesFolded(const QString& folded) const {
    if (matchFolded(folded_, folded))
        return true;
    return hasDotStar_ && matchFolded(foldedWithoutDotStar_, folded);
}

// Greedy match with one backtrack point: on a mismatch after a "*", the star takes one more
// character. Linear in practice, never exponential, whatever the number of stars.
bool WildcardMask::matchFolded(const QString& mask, const QString& name) {
    qsizetype m = 0, n = 0;
    qsizetype starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || (mask[m] != u'*' && mask[m] == name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

}  // namespace fendrake
