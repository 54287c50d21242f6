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

namespace {

// Length in UTF-16 units of the character at i: 2 for a surrogate pair, else 1.
qsizetype charLength(const QString& text, qsizetype i) {
    return (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
}

}  // namespace

// Greedy match with one backtrack point: on a mismatch after a "*", the star takes one more
// character. Linear in practice, never exponential, whatever the number of stars. "?" and the
// star's steps take whole characters, so a character beyond the 16-bit range (a surrogate
// pair) counts as one, as the user sees it; other characters compare unit by unit, which for
// a pair compares both halves.
bool WildcardMask::matchFolded(const QString& mask, const QString& name) {
    qsizetype m = 0, n = 0;
    qsizetype starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'?') {
            ++m;
            n += charLength(name, n);
        } else if (m < mask.size() && mask[m] != u'*' && mask[m] == name[n]) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            starName += charLength(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

}  // namespace fendrake
