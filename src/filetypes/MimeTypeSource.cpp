// SPDX-License-Identifier: MIT
#include "filetypes/MimeTypeSource.h"

#include <QMap>
#include <QMimeDatabase>

namespace fendrake {

QList<RegisteredType> MimeTypeSource::registeredTypes() const
{
    const QMimeDatabase database;
    // One entry per suffix without regard to case, as a search compares extensions that way;
    // the lower-case spelling wins when the database has both.
    QMap<QString, QString> spellingByKey;
    const QList<QMimeType> types = database.allMimeTypes();
    for (const QMimeType& type : types) {
        for (const QString& suffix : type.suffixes()) {
            // A search compares only the text after the last "."; a compound suffix such as
            // "tar.gz" could never match.
            if (suffix.isEmpty() || suffix.contains(QLatin1Char('.')))
                continue;
            const QString key = suffix.toLower();
            auto it = spellingByKey.find(key);
            if (it == spellingByKey.end())
                spellingByKey.insert(key, suffix);
            else if (suffix == key)
                *it = suffix;
        }
    }
    QList<RegisteredType> result;
    result.reserve(spellingByKey.size());
    for (auto it = spellingByKey.cbegin(); it != spellingByKey.cend(); ++it) {
        // Several types may claim a suffix; the database's own choice for a name with that
        // extension is the one a file manager would show.
        const QMimeType type =
            database.mimeTypeForFile(QStringLiteral("x.") + it.value(), QMimeDatabase::MatchExtension);
        if (!type.isValid() || type.isDefault())
            continue;
        // QMimeType gives its own name as the comment when the database has none.
        const QString comment = type.comment();
        const QString description = comment == type.name() ? QString() : comment;
        result.append({it.value(), description, type.iconName(), type.genericIconName()});
    }
    return result;
}

}  // namespace fendrake
