// SPDX-License-Identifier: MIT
#include "ui/results/DesktopCalls.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QStringList>
#include <QVariantMap>
#include <fcntl.h>
#include <unistd.h>

namespace fendrake {

namespace {

// Sends message on the session bus and reports through done whether a reply without an error came
// back. With no session bus connected, done runs at once, before this returns, with false. The
// watcher is a child of context, so if context is destroyed first the watcher goes with it and
// done never runs.
void callAsync(QObject* context, const QDBusMessage& message, std::function<void(bool)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    // The call waits at most 10000 ms; a timeout, a missing service or a refusal all come back as
    // an error reply, so done gets false.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 10000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done](QDBusPendingCallWatcher*) {
        // deleteLater rather than delete, because this runs inside the watcher's own finished
        // signal.
        watcher->deleteLater();
        done(!watcher->isError());
    });
}

}  // namespace

void OpenWithChooser(QObject* context, const QUrl& url, std::function<void(bool)> done)
{
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString interface = QStringLiteral("org.freedesktop.portal.OpenURI");
    QVariantMap options;
    // With "ask" set the portal lets the user pick the application instead of opening the default
    // one.
    options.insert(QStringLiteral("ask"), true);
    if (url.isLocalFile()) {
        // O_CLOEXEC keeps this descriptor from being inherited by processes started meanwhile. A
        // file that cannot be opened ends the call at once with done(false), without any D-Bus
        // traffic.
        const int fd = ::open(QFile::encodeName(url.toLocalFile()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            done(false);
            return;
        }
        QDBusUnixFileDescriptor descriptor(fd);  // holds its own duplicate
        ::close(fd);
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("OpenFile"));
        // OpenFile takes a parent window handle (left empty here), the descriptor and the options.
        message << QString() << QVariant::fromValue(descriptor) << options;
        callAsync(context, message, std::move(done));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("OpenURI"));
    message << QString() << url.toString(QUrl::FullyEncoded) << options;
    callAsync(context, message, std::move(done));
}

void ShowItemsInFileManager(QObject* context, const QList<QUrl>& items, std::function<void(bool)> done)
{
    QStringList uris;
    for (const QUrl& url : items)
        uris.append(url.toString(QUrl::FullyEncoded));
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the list of URIs and a startup id, which is left empty.
    message << uris << QString();
    callAsync(context, message, std::move(done));
}

}  // namespace fendrake
