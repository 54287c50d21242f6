// SPDX-License-Identifier: MIT
#include "ui/results/TypeIcons.h"

#include <QMimeDatabase>
#include <array>
#include <utility>

// The resources of a static library are linked in only when something refers to them.
static void LoadResultsResources() { Q_INIT_RESOURCE(results); }

namespace fendrake {

namespace {

QIcon themed(const QString& name) { return name.isEmpty() ? QIcon() : QIcon::fromTheme(name); }

}  // namespace

QString BundledTypeIconName(const QMimeType& mime)
{
    // The freedesktop generic icon names first: shared-mime-info gives one to most types.
    static const std::array<std::pair<const char*, const char*>, 12> generic{{
        {"text-x-generic", "text"},
        {"x-office-document", "document"},
        {"x-office-spreadsheet", "spreadsheet"},
        {"x-office-presentation", "presentation"},
        {"x-office-drawing", "image"},
        {"image-x-generic", "image"},
        {"audio-x-generic", "audio"},
        {"video-x-generic", "video"},
        {"package-x-generic", "archive"},
        {"application-x-executable", "executable"},
        {"text-x-script", "script"},
        {"font-x-generic", "font"},
    }};
    const QString genericName = mime.genericIconName();
    for (const auto& [theme, bundled] : generic) {
        if (genericName == QLatin1String(theme))
            return QString::fromLatin1(bundled);
    }
    // Types without a generic icon of their own still say what they are by their media type.
    static const std::array<std::pair<const char*, const char*>, 5> media{{
        {"text/", "text"}, {"image/", "image"}, {"audio/", "audio"}, {"video/", "video"}, {"font/", "font"},
    }};
    for (const auto& [prefix, bundled] : media) {
        if (mime.name().startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(bundled);
    }
    if (mime.inherits(QStringLiteral("text/plain")))
        return QStringLiteral("text");
    return QStringLiteral("file");
}

QIcon BundledTypeIcon(const QString& name)
{
    static const bool loaded = [] {
        LoadResultsResources();
        return true;
    }();
    (void)loaded;
    return QIcon(QStringLiteral(":/fendrake/types/%1.svg").arg(name));
}

QIcon FileTypeIcon(const QString& sampleName)
{
    static const QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForFile(sampleName, QMimeDatabase::MatchExtension);
    QIcon icon = themed(mime.iconName());
    if (icon.isNull())
        icon = themed(mime.genericIconName());
    return icon.isNull() ? BundledTypeIcon(BundledTypeIconName(mime)) : icon;
}

QIcon FolderTypeIcon()
{
    const QIcon icon = QIcon::fromTheme(QStringLiteral("folder"));
    return icon.isNull() ? BundledTypeIcon(QStringLiteral("folder")) : icon;
}

}  // namespace fendrake
