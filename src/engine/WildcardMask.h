// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace fendrake {

// One file name mask as the folder listing applies it: "*" matches any run of characters
// (also none), "?" exactly one; case is ignored. A mask ending in ".*" also matches a name
// that has no further dot at that place ("*.*" matches every name, "report.*" matches
// "report"). No other character is special.
// Thread safety: immutable after construction; safe for concurrent use.
class WildcardMask {
public:
    explicit WildcardMask(const QString& mask);

    bool matches(const QString& name) const;
    // The same for a name already passed through Fold, so one name can meet many masks
    // with one folding.
    bool matchesFolded(const QString& foldedName) const;
    static QString Fold(const QString& name);
    const QString& text() const { return mask_; }

private:
    static bool matchFolded(const QString& mask, const QString& name);

    QString mask_;
    QString folded_;
    QString foldedWithoutDotStar_;  // empty unless the mask ends in ".*"
    bool hasDotStar_ = false;
};

}  // namespace fendrake
