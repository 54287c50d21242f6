// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

namespace fendrake {

// A four-part version number: major, minor, build, revision. A default-constructed object
// holds the program's own version. Value type; no shared state.
class CQdAppVersion {
public:
    CQdAppVersion() = default;
    CQdAppVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision)
        : parts_{major, minor, build, revision} {}

    // True when this version is strictly lower than other; parts compare as unsigned
    // numbers, major first.
    bool IsOlderThan(const CQdAppVersion& other) const;
    // "major.minor.build.revision" in decimal.
    QString ToString() const;

    // Reads up to four unsigned decimal numbers separated by full stops from the start of
    // text (leading blanks before each number allowed) and stores them from major on.
    // Stops at the first part that is missing or does not fit in 32 bits; the parts not
    // read keep their values. Returns how many parts were read (0 to 4).
    int ReadParts(const QString& text);

    uint32_t Part(int index) const { return parts_[index]; }
    bool operator==(const CQdAppVersion&) const = default;

private:
    uint32_t parts_[4] = {2, 0, 1, 0};
};

}  // namespace fendrake
