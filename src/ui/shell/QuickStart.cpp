// SPDX-License-Identifier: MIT
#include "ui/shell/QuickStart.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

#include "ui/shell/ShellIcons.h"

namespace fendrake {

namespace {

// A resource path; it exists only after EnsureShellResources has registered the bundled resources.
const char* const kBundledPage = ":/fendrake/help/quickstart.html";

}  // namespace

QString QuickStartPagePath() {
    // The installed layout puts share/fendrake next to the folder that holds the program.
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .absoluteFilePath(QStringLiteral("../share/fendrake/quickstart.html"));
    if (QFileInfo(installed).isFile()) return QDir::cleanPath(installed);

    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Falls back to the temporary folder when there is no cache location.
    if (cache.isEmpty()) cache = QDir::tempPath();
    if (!QDir().mkpath(cache)) return {};
    const QString copy = QDir(cache).filePath(QStringLiteral("quickstart.html"));
    // Must run before the resource is opened, or the bundled page is not linked in and the open
    // fails.
    EnsureShellResources();
    QFile source(QString::fromLatin1(kBundledPage));
    if (!source.open(QIODevice::ReadOnly)) return {};
    const QByteArray page = source.readAll();
    QFile target(copy);
    // Written anew each time, so that a newer program never shows an older page.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(page) != page.size()) return {};
    return copy;
}

void OpenQuickStart(QWidget* parent) {
    const QString path = QuickStartPagePath();
    // An empty path, or a browser that cannot be started, falls through to the message below.
    if (!path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return;
    QMessageBox::information(parent, QStringLiteral("Fendrake"),
                             path.isEmpty() ? QObject::tr("The Quick Start page could not be found.")
                                            : QObject::tr("No web browser could be started to show %1.").arg(path));
}

}  // namespace fendrake
