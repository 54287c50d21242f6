// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

namespace fendrake {

// One file name extension the system has registered, with its type's description and icons.
struct RegisteredType {
    QString extension;    // without the leading "."
    QString description;  // empty when the type has none
    QString icon;         // theme icon name; may be empty
    QString genericIcon;  // theme icon name of the type's family; may be empty
};

// Where the registered file types come from. Each extension appears at most once; the order
// is the enumeration order, which decides a merged group's letter case and icons.
class RegisteredTypeSource {
public:
    virtual ~RegisteredTypeSource() = default;
    virtual QList<RegisteredType> registeredTypes() const = 0;
};

}  // namespace fendrake
