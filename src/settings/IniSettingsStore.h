// SPDX-License-Identifier: MIT
#pragma once

#include <QMutex>
#include <QSettings>
#include <memory>

#include "settings/SettingsStore.h"

namespace fendrake {

// SettingsStore over an INI file through QSettings: one group per section, integers as
// decimal numbers, the binary value as a byte array. The file holds passwords, so it is
// created with mode 0600 before anything is written and set to 0600 again after each flush.
// A file QSettings cannot parse is copied to "<file>.damaged" and replaced by a clean file
// holding every value that could be read.
// Thread safety: safe for concurrent use (one lock around the QSettings object).
class IniSettingsStore : public SettingsStore {
public:
    // The store over the given file; the file is created (empty, 0600, with its folder) when
    // missing.
    explicit IniSettingsStore(const QString& filePath);
    ~IniSettingsStore() override;

    // The current user's store: organisation "Veltrask", application "Fendrake" in the user's
    // configuration folder (XDG_CONFIG_HOME or ~/.config).
    static std::unique_ptr<IniSettingsStore> openUserStore();
    static QString userStorePath();

    QString filePath() const { return path_; }

    qint32 readInt(const QString& section, const QString& key, qint32 defaultValue) override;
    void writeInt(const QString& section, const QString& key, qint32 value) override;
    QString readString(const QString& section, const QString& key, const QString& defaultValue) override;
    void writeString(const QString& section, const QString& key, const QString& value) override;
    QByteArray readBinary(const QString& section, const QString& key, const QByteArray& defaultValue) override;
    void writeBinary(const QString& section, const QString& key, const QByteArray& value) override;
    bool sync() override;

private:
    QVariant read(const QString& section, const QString& key);
    void write(const QString& section, const QString& key, const QVariant& value);
    bool restrictFileMode();
    QSettings& settings();     // REQUIRES: mutex_ held
    void repairDamagedFile();  // REQUIRES: mutex_ held

    const QString path_;
    QMutex mutex_;
    std::unique_ptr<QSettings> settings_;  // guarded by mutex_; made on first use
};

}  // namespace fendrake
