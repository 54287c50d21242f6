// SPDX-License-Identifier: MIT
#include "TestHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace fendrake::test {

TestHttpServer::TestHttpServer(std::map<QByteArray, Answer> answers) : answers_(std::move(answers))
{
    // run() sets port_ and starts listening before it releases the semaphore. Waiting here
    // therefore guarantees that Url() has a real port once the constructor returns.
    start();
    listening_.acquire();
}

TestHttpServer::~TestHttpServer()
{
    // quit() ends the exec() loop in run(), and wait() joins the thread before the members it uses
    // are destroyed.
    quit();
    wait();
}

QString TestHttpServer::Url(const char* path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromUtf8(path));
}

QList<QByteArray> TestHttpServer::Requests() const
{
    // requests_ is appended on the server thread, so it is copied under the lock.
    QMutexLocker lock(&mutex_);
    return requests_;
}

QByteArray TestHttpServer::Ok(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray TestHttpServer::Utf16(const QString& text, bool byteOrderMark)
{
    // Each UTF-16 code unit is written low byte first. With the mark prepended, the body therefore
    // starts with the bytes FF FE.
    QByteArray bytes;
    const QString all = byteOrderMark ? QChar(0xFEFF) + text : text;
    for (QChar c : all) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

void TestHttpServer::run()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. The server object lives on this thread, so its
    // connections and sockets are served by the event loop that exec() runs.
    server.listen(QHostAddress::LocalHost, 0);
    port_ = server.serverPort();
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            Serve(socket);
    });
    listening_.release();
    exec();
}

void TestHttpServer::Serve(QTcpSocket* socket)
{
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // A request head may arrive over several reads, so the bytes are kept on the socket itself
        // until the blank line ending the headers has come. The answered flag keeps later reads
        // from answering twice.
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        socket->setProperty("head", head);
        if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        {
            QMutexLocker lock(&mutex_);
            requests_.append(head);
        }
        // For "GET /x HTTP/1.1" the second space-separated field is "/x". value() yields an empty
        // array if there is none, and that path then gets the 404.
        const QByteArray path = head.split(' ').value(1);
        const auto it = answers_.find(path);
        const Answer answer = it != answers_.end() ? it->second
                                                   : Answer{"HTTP/1.1 404 Not Found\r\nConnection: close\r\n"
                                                            "Content-Length: 0\r\n\r\n"};
        // The socket stays open, so the client has to run into its own time limit.
        if (answer.neverAnswer)
            return;
        if (answer.splitAt < 0) {
            socket->write(answer.bytes);
            socket->disconnectFromHost();
            return;
        }
        socket->write(answer.bytes.left(answer.splitAt));
        socket->flush();
        // With the socket as context, the delayed second write is dropped if the socket is gone by
        // then.
        QTimer::singleShot(answer.pauseMs, socket, [socket, rest = answer.bytes.mid(answer.splitAt)] {
            socket->write(rest);
            socket->disconnectFromHost();
        });
    });
}

}  // namespace fendrake::test
