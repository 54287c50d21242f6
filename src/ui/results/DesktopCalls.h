// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

namespace fendrake {

// Calls on the user's desktop session over D-Bus. Each call is asynchronous; done runs on the
// calling (user-interface) thread with false when the service is missing or refused, so the
// caller can fall back.

// The desktop's application chooser for url (the OpenURI portal; a local file is handed over as
// an open file descriptor, as the portal wants).
void OpenWithChooser(QObject* context, const QUrl& url, std::function<void(bool ok)> done);

// The file manager's window showing items selected in their folders
// (org.freedesktop.FileManager1 ShowItems).
void ShowItemsInFileManager(QObject* context, const QList<QUrl>& items, std::function<void(bool ok)> done);

}  // namespace fendrake
