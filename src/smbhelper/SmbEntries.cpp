// SPDX-License-Identifier: MIT
#include "smbhelper/SmbEntries.h"

#include <cctype>
#include <cstring>

namespace fendrake::smbentries {

using smbproto::Entry;

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool splitUrl(const std::string& url, std::string* parent, std::string* encodedName)
{
    const std::size_t slash = url.rfind('/');
    if (slash == std::string::npos || slash + 1 >= url.size())
        return false;
    *parent = url.substr(0, slash);
    *encodedName = url.substr(slash + 1);
    return true;
}

std::string percentDecode(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // `i + 2 < s.size()` makes sure both hex digits exist. For "a%41", '%' is at i=1 and 3<4,
        // so it becomes 'A'. A trailing "%4" or "%zz" is copied byte by byte.
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string percentEncode(const std::string& s)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes of 0x80 and above are always escaped, so UTF-8 "é" (0xC3 0xA9) becomes "%C3%A9".
        if (std::isalnum(c) && c < 0x80) {
            out += ch;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            // The high nibble is written first, then the low one, in uppercase: a space (0x20)
            // gives "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool equalsIgnoringAsciiCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        // Each char is cast to unsigned char first, because tolower on a negative char value is
        // undefined.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

Entry entryFrom(const libsmb_file_info* info)
{
    Entry e;
    // A missing name becomes an empty string.
    e.name = info->name ? info->name : "";
    e.size = info->size;
    e.attributes = info->attrs;
    // Only whole seconds are kept from each timestamp.
    e.created = info->btime_ts.tv_sec;
    e.modified = info->mtime_ts.tv_sec;
    e.accessed = info->atime_ts.tv_sec;
    return e;
}

// libsmbclient's stat folds the DOS bits into the mode the same way smbd maps them onto Unix
// permissions: archive = owner execute, system = group execute, hidden = other execute,
// read-only = no owner write.
Entry entryFromStat(const struct stat& st)
{
    Entry e;
    e.size = static_cast<std::uint64_t>(st.st_size);
    if (S_ISDIR(st.st_mode))
        e.attributes |= 0x10;
    if (!(st.st_mode & S_IWUSR))
        e.attributes |= 0x01;
    if (st.st_mode & S_IXOTH)
        e.attributes |= 0x02;
    if (!S_ISDIR(st.st_mode)) {
        if (st.st_mode & S_IXGRP)
            e.attributes |= 0x04;
        if (st.st_mode & S_IXUSR)
            e.attributes |= 0x20;
    }
    // A file with none of the bits above is reported as 0x80, the "normal" attribute, so
    // attributes is never zero here.
    if (e.attributes == 0)
        e.attributes = 0x80;
    e.modified = st.st_mtime;
    e.accessed = st.st_atime;
    // A stat has no creation time; the last write is the closest honest stand-in.
    e.created = st.st_mtime;
    return e;
}

}  // namespace fendrake::smbentries
