// SPDX-License-Identifier: MIT
#include "ui/options/IpAddressEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "engine/run/IpRange.h"

namespace fendrake {

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QLineEdit(parent)
{
    // The alternation refuses leading zeros such as "01" and any value above 255.
    static const QString octet = QStringLiteral("(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])");
    // Every octet but the last must be complete before its full stop; the last may be empty.
    const QRegularExpression pattern(QStringLiteral("^(?:%1\\.){0,3}(?:%1)?$").arg(octet));
    setValidator(new QRegularExpressionValidator(pattern, this));
    setPlaceholderText(QStringLiteral("0.0.0.0"));
    // Fifteen characters is four three-digit octets plus three full stops.
    setMaxLength(15);
}

std::optional<quint32> CIpAddressEdit::address() const
{
    const QString content = text().trimmed();
    if (content.isEmpty()) return std::nullopt;
    const QStringList parts = content.split(QLatin1Char('.'));
    quint32 address = 0;
    for (int i = 0; i < 4; ++i) {
        // Missing or empty parts count as 0. For example, "192.168" gives 192, 168, 0, 0, which is
        // 0xC0A80000, and "10." has an empty second part that reads as 0.
        const quint32 value = i < parts.size() ? parts[i].toUInt() : 0;
        address = (address << 8) | (value & 0xFF);
    }
    return address;
}

void CIpAddressEdit::setAddress(quint32 address) { setText(DottedText(address)); }

}  // namespace fendrake
