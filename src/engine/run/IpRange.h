// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace fendrake {

// The most addresses one search holds (a /16). Larger range lists are refused when a range is
// added, and a search built from a stored list that exceeds it stops adding at the bound.
inline constexpr quint64 kMaxSearchAddresses = 65536;

// Parses an IPv4 address by the rules of the classic inet_addr parser: one to four parts,
// each decimal, octal (leading 0) or hexadecimal (0x); the last part fills the remaining
// bytes ("10.1" is 10.0.0.1, "257" is 0.0.1.1); trailing blanks end the text. Returns the
// address in host order (first octet most significant), or nothing when the text does not
// parse. Like inet_addr, 255.255.255.255 counts as a failure.
std::optional<quint32> ParseInetAddr(const QString& text);

// Four decimal octets without leading zeros, "192.168.1.7".
QString DottedText(quint32 address);

// "192.168.1.1 - 192.168.1.20" (the range list's line) to "3232235777-3232235796" (the item
// stored in IpRanges). A side that does not parse is written as 4294967295, which no search
// accepts.
QString RangeToStored(const QString& display);

// The stored item to the range list's line; an item without "-" gives an empty line.
QString RangeToDisplay(const QString& stored);

// How many addresses a stored item covers: 0 when it does not parse or is reversed.
quint64 StoredRangeSize(const QString& stored);

// Outcome of CheckNewRange.
struct NewRangeCheck {
    enum Result { Refused, Duplicate, Add };
    Result result = Refused;
    QString displayText;  // the line to add (Add, Duplicate)
    QString message;      // the message box text (Refused)
};

// The search pane's Add button: start and end are the two address fields, nothing when a
// field is blank. Refused with "Invalid IP range" when a field is blank or start > end, and
// with kTooManyAddressesText when the list together with the new range would hold more than
// kMaxSearchAddresses addresses. A line equal to one of displayLines is a duplicate.
NewRangeCheck CheckNewRange(std::optional<quint32> start, std::optional<quint32> end,
                            const QStringList& displayLines);

inline constexpr const char* kInvalidRangeText = "Invalid IP range";
inline constexpr const char* kTooManyAddressesText =
    "Too many IP addresses: a search covers at most 65536 addresses (for example 10.0.0.0 - 10.0.255.255).";

}  // namespace fendrake
