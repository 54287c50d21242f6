// SPDX-License-Identifier: MIT
#pragma once

#include <libsmbclient.h>
#include <sys/stat.h>

#include <string>

#include "platform/SmbProtocol.h"

// Small conversions of the helper: libsmbclient's directory entries and stat results into
// protocol entries, and the URL pieces a stat by listing needs.
namespace fendrake::smbentries {

// The last component of a URL, still percent-encoded, and the URL of its folder; false for a
// URL that ends in '/' or has none.
bool splitUrl(const std::string& url, std::string* parent, std::string* encodedName);
// Decodes %XX escapes; a malformed escape stays as it is.
std::string percentDecode(const std::string& s);
// Encodes every byte but ASCII letters, digits and "-._~" as %XX.
std::string percentEncode(const std::string& s);
bool equalsIgnoringAsciiCase(const std::string& a, const char* b);
smbproto::Entry entryFrom(const libsmb_file_info* info);
smbproto::Entry entryFromStat(const struct stat& st);

}  // namespace fendrake::smbentries
