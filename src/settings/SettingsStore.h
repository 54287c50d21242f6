// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace fendrake {

// The per-user store of the program settings: named sections of named values of three kinds
// (32-bit integers, strings, binary). Every reader returns its default when the value is
// missing or unreadable. Writers may be buffered until sync().
// Thread safety: implementations are safe for concurrent use.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual qint32 readInt(const QString& section, const QString& key, qint32 defaultValue) = 0;
    virtual void writeInt(const QString& section, const QString& key, qint32 value) = 0;
    virtual QString readString(const QString& section, const QString& key, const QString& defaultValue) = 0;
    virtual void writeString(const QString& section, const QString& key, const QString& value) = 0;
    virtual QByteArray readBinary(const QString& section, const QString& key, const QByteArray& defaultValue) = 0;
    virtual void writeBinary(const QString& section, const QString& key, const QByteArray& value) = 0;

    // Flushes buffered writes; false when the store refused them.
    virtual bool sync() = 0;
};

}  // namespace fendrake
