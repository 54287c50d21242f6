// SPDX-License-Identifier: MIT
#include "settings/IniSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <limits>

namespace fendrake {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString keyOf(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

// Creates the file empty and owner-only, so that QSettings never writes passwords into a
// file that others may read, not even for a moment.
void createOwnerOnly(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failure shows later as a refused sync; the readers still give their defaults.
    file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
}

}  // namespace

IniSettingsStore::IniSettingsStore(const QString& filePath)
    : path_(filePath)
{
    createOwnerOnly(path_);
    // A file left by an older program or copied in by hand may be readable by others.
    restrictFileMode();
}

IniSettingsStore::~IniSettingsStore()
{
    sync();
}

QString IniSettingsStore::userStorePath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veltrask"),
                     QStringLiteral("Fendrake"))
        .fileName();
}

std::unique_ptr<IniSettingsStore> IniSettingsStore::openUserStore()
{
    return std::make_unique<IniSettingsStore>(userStorePath());
}

QVariant IniSettingsStore::read(const QString& section, const QString& key)
{
    QMutexLocker lock(&mutex_);
    return settings().value(keyOf(section, key));
}

void IniSettingsStore::write(const QString& section, const QString& key, const QVariant& value)
{
    QMutexLocker lock(&mutex_);
    settings().setValue(keyOf(section, key), value);
}

qint32 IniSettingsStore::readInt(const QString& section, const QString& key, qint32 defaultValue)
{
    const QVariant value = read(section, key);
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    qint64 number = 0;
    if (value.typeId() == QMetaType::QString)
        number = value.toString().trimmed().toLongLong(&ok, 10);
    else if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QByteArray)
        number = value.toLongLong(&ok);
    // Any 32-bit pattern is accepted, written signed or unsigned (a time's low half may be
    // either); anything wider is not a value this store wrote.
    if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<quint32>::max())
        return defaultValue;
    return static_cast<qint32>(static_cast<quint32>(number));
}

void IniSettingsStore::writeInt(const QString& section, const QString& key, qint32 value)
{
    write(section, key, value);
}

QString IniSettingsStore::readString(const QString& section, const QString& key, const QString& defaultValue)
{
    const QVariant value = read(section, key);
    if (!value.isValid())
        return defaultValue;
    // A hand-edited value with unquoted commas reads back as a list; the comma-joined account
    // texts must survive that.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void IniSettingsStore::writeString(const QString& section, const QString& key, const QString& value)
{
    write(section, key, value);
}

QByteArray IniSettingsStore::readBinary(const QString& section, const QString& key, const QByteArray& defaultValue)
{
    const QVariant value = read(section, key);
    if (value.typeId() != QMetaType::QByteArray)
        return defaultValue;
    return value.toByteArray();
}

void IniSettingsStore::writeBinary(const QString& section, const QString& key, const QByteArray& value)
{
    write(section, key, value);
}

bool IniSettingsStore::sync()
{
    QMutexLocker lock(&mutex_);
    settings().sync();
    const bool written = settings_->status() == QSettings::NoError;
    const bool restricted = restrictFileMode();
    if (!written) {
        // QSettings keeps its first error for good, and one made while the cause lasts starts
        // with an error too; making the next one only at the next use lets a later save succeed
        // once the cause (a full disk, a missing folder) is gone.
        settings_.reset();
    }
    return written && restricted;
}

QSettings& IniSettingsStore::settings()
{
    if (!settings_) {
        createOwnerOnly(path_);
        settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
        if (settings_->status() == QSettings::FormatError)
            repairDamagedFile();
    }
    return *settings_;
}

void IniSettingsStore::repairDamagedFile()
{
    // QSettings reports a damaged file only as a read error that then hides whether later
    // writes succeed, and its next write silently drops the lines it could not read. So the
    // damaged file is kept beside for the user, and a clean file with every value that could
    // be read takes its place.
    const QString damagedCopy = path_ + QStringLiteral(".damaged");
    QFile::remove(damagedCopy);
    if (QFile::copy(path_, damagedCopy))
        QFile::setPermissions(damagedCopy, kOwnerOnly);
    QList<std::pair<QString, QVariant>> salvaged;
    const QStringList keys = settings_->allKeys();
    for (const QString& key : keys)
        salvaged.append({key, settings_->value(key)});
    settings_.reset();
    QFile::remove(path_);
    createOwnerOnly(path_);
    settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
    for (const auto& [key, value] : salvaged)
        settings_->setValue(key, value);
    settings_->sync();
    restrictFileMode();
}

bool IniSettingsStore::restrictFileMode()
{
    if (!QFileInfo::exists(path_))
        return false;
    return QFile::setPermissions(path_, kOwnerOnly);
}

}  // namespace fendrake
