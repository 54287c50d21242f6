// SPDX-License-Identifier: MIT
#include "engine/CodePage.h"

#include <QSysInfo>
#include <iconv.h>

namespace fendrake {

namespace {

// The code point of one byte decoded alone, or kNone.
char32_t decodeByte(iconv_t cd, unsigned char byte) {
    char in = static_cast<char>(byte);
    char32_t out[2] = {};
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // A lead byte leaves the input unconsumed; a byte that decodes to two characters is no
    // single character either.
    if (done == size_t(-1) || inLeft != 0 || outLeft != sizeof out - sizeof(char32_t))
        return CodePage::kNone;
    return out[0];
}

}  // namespace

std::optional<CodePage> CodePage::byName(const QString& name) {
    const QByteArray wanted = name.trimmed().toLatin1();
    if (wanted.isEmpty())
        return std::nullopt;
    const char* target = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-32LE" : "UTF-32BE";
    iconv_t cd = iconv_open(target, wanted.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    CodePage page;
    page.name_ = name.trimmed();
    for (int b = 0; b < 256; ++b)
        page.table_[size_t(b)] = decodeByte(cd, static_cast<unsigned char>(b));
    iconv_close(cd);
    // The text search takes ASCII text from the file's bytes as they are, so a code page that
    // moves it (EBCDIC, UTF-7, ...) cannot be offered.
    for (int b = 0x20; b < 0x7F; ++b) {
        if (page.table_[size_t(b)] != char32_t(b))
            return std::nullopt;
    }
    return page;
}

CodePage CodePage::byNameOrDefault(const QString& name) {
    if (std::optional<CodePage> page = byName(name))
        return *page;
    return defaultPage();
}

const CodePage& CodePage::defaultPage() {
    static const CodePage page = [] {
        if (std::optional<CodePage> byDefault = byName(QString::fromLatin1(kDefaultName)))
            return *byDefault;
        // A system without the converter modules still has Latin-1, the default's close kin.
        CodePage latin1;
        latin1.name_ = QStringLiteral("ISO-8859-1");
        for (int b = 0; b < 256; ++b)
            latin1.table_[size_t(b)] = char32_t(b);
        return latin1;
    }();
    return page;
}

}  // namespace fendrake
