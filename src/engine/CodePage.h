// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace fendrake {

// A legacy 8-bit code page as a table of 256 code points, read from the system's converter.
// Only its single bytes count: a byte that starts a longer sequence, or that the code page
// leaves undefined, stands for no character.
// Thread safety: immutable after construction; safe for concurrent use.
class CodePage {
public:
    static constexpr char32_t kNone = 0xFFFFFFFF;
    // The default for the content search: what Windows used for Western European text.
    static constexpr const char* kDefaultName = "windows-1252";

    // The code page of that name (as the system's iconv knows it, any case), or nullopt when
    // the system has no such converter or it does not keep the ASCII letters and digits where
    // ASCII has them.
    static std::optional<CodePage> byName(const QString& name);
    // byName(name), else the default; name may be empty.
    static CodePage byNameOrDefault(const QString& name);
    // The default code page, read from the system once.
    static const CodePage& defaultPage();

    const QString& name() const { return name_; }
    // The character that byte stands for, or kNone.
    char32_t decode(unsigned char byte) const { return table_[byte]; }

private:
    QString name_;
    std::array<char32_t, 256> table_{};
};

}  // namespace fendrake
