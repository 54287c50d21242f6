// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <optional>

namespace fendrake {

// An IPv4 address field: up to four decimal octets 0..255 separated by full stops. Typing
// anything else is refused as it is typed. A blank field holds no address; a field with
// fewer than four octets counts its missing octets as 0, as the address fields of the
// platform do.
class CIpAddressEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    // Nothing while the field is blank.
    std::optional<quint32> address() const;
    void setAddress(quint32 address);
    void clearAddress() { clear(); }
};

}  // namespace fendrake
