// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <map>

class QTcpSocket;

namespace fendrake::test {

// A tiny HTTP server on 127.0.0.1 with a fixed table of answers, running on a thread of its
// own so that the code under test can block its caller. Answers are sent byte for byte as
// given (status line, headers and body), so a test controls every header.
class TestHttpServer : public QThread {
public:
    struct Answer {
        QByteArray bytes;             // the whole answer
        bool neverAnswer = false;     // accept, read the request, then stay silent
        qsizetype splitAt = -1;       // send the bytes in two writes ...
        int pauseMs = 0;              // ... this far apart
    };

    explicit TestHttpServer(std::map<QByteArray, Answer> answers);
    ~TestHttpServer() override;

    QString Url(const char* path) const;
    // The raw request heads received so far, oldest first.
    QList<QByteArray> Requests() const;

    // An answer with status 200, Connection: close and the right Content-Length.
    static QByteArray Ok(const QByteArray& body);
    static QByteArray Utf16(const QString& text, bool byteOrderMark = true);

protected:
    void run() override;

private:
    void Serve(QTcpSocket* socket);

    const std::map<QByteArray, Answer> answers_;
    QSemaphore listening_;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QList<QByteArray> requests_;
};

}  // namespace fendrake::test
