// SPDX-License-Identifier: MIT
#include "update/WebGrabber.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace fendrake {

namespace {

constexpr char kUserAgent[] = "Fendrake/2.0";

const QString kTimedOut = QStringLiteral("The operation timed out");

// The system's proxy settings, except that loopback addresses are always reached
// directly: a proxy cannot reach this machine's own servers.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        if (host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// The one place where a failed request becomes the text shown after
// "Internet Connection Failed...".
QString ErrorTextFor(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("A connection with the server could not be established");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server name or address could not be resolved");
    case QNetworkReply::TimeoutError:
        return kTimedOut;
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The connection with the server was terminated abnormally");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("The URL does not use a recognized protocol");
    default:
        return reply.errorString();
    }
}

bool HasHttpStatus(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Bytes as a little-endian UTF-16 string that ends at its first U+0000; an odd last byte
// is the low half of a character whose high half is zero.
QString TextFromBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() / 2 + 1);
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const auto low = static_cast<uint8_t>(bytes[i]);
        const uint8_t high = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : 0;
        const char16_t unit = static_cast<char16_t>(low | (high << 8));
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

// One transfer: collects the body until the announced length (capped) is in.
class Transfer {
public:
    explicit Transfer(QNetworkReply& reply) : reply_(reply) {}

    enum class State { Waiting, Complete, Refused, Unreadable };

    // Checks the answer's status and length once they are known, then takes what has
    // arrived. Returns Waiting while more bytes are due.
    State Advance()
    {
        if (limit_ < 0) {
            const State headers = CheckHeaders();
            if (headers != State::Waiting)
                return headers;
        }
        body_ += reply_.read(limit_ - body_.size());
        return body_.size() >= limit_ ? State::Complete : State::Waiting;
    }

    const QByteArray& body() const { return body_; }
    const QString& refusal() const { return refusal_; }

private:
    State CheckHeaders()
    {
        const int status = reply_.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            refusal_ = QStringLiteral("The server answered %1 %2")
                           .arg(QString::number(status),
                                reply_.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
            return State::Refused;
        }
        bool ok = false;
        const qint64 length = reply_.rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (!ok || length < 0)
            return State::Unreadable;
        limit_ = std::min<qint64>(length, CWebGrabber::kMaxDocumentBytes);
        return State::Waiting;
    }

    QNetworkReply& reply_;
    qint64 limit_ = -1;
    QByteArray body_;
    QString refusal_;
};

QNetworkRequest MakeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
    // The announced length must be the length of what is read, so no transfer encoding.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

}  // namespace

CWebGrabber::CWebGrabber(int timeoutMs) : session_(std::make_unique<QNetworkAccessManager>()), timeoutMs_(timeoutMs)
{
    session_->setProxyFactory(new SystemProxyFactory);
}

CWebGrabber::~CWebGrabber() = default;

int CWebGrabber::Fetch(const QString& url, QString& text)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty()) {
        error_ = QStringLiteral("The URL is invalid");
        return 0;
    }
    if (address.scheme() != u"http" && address.scheme() != u"https") {
        error_ = QStringLiteral("The URL does not use a recognized protocol");
        return 0;
    }
    if (QCoreApplication::instance() == nullptr) {
        error_ = QStringLiteral("The network layer needs an application object");
        return 0;
    }

    std::unique_ptr<QNetworkReply> reply(session_->get(MakeRequest(address)));
    Transfer transfer(*reply);
    Transfer::State state = Transfer::State::Waiting;
    bool timedOut = false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(reply.get(), &QIODevice::readyRead, &loop, [&] {
        if (state != Transfer::State::Waiting)
            return;  // already decided; the loop is on its way out
        state = transfer.Advance();
        if (state != Transfer::State::Waiting)
            loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs_);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // A finished answer may still hold bytes (or a body of length 0) that no readyRead
    // reported, and its status and length have not been looked at yet.
    const bool answered = HasHttpStatus(*reply);
    if (state == Transfer::State::Waiting && !timedOut && answered)
        state = transfer.Advance();
    const QString failure = timedOut ? kTimedOut : ErrorTextFor(*reply);
    reply->abort();

    switch (state) {
    case Transfer::State::Complete:
        text = TextFromBytes(transfer.body());
        return 1;
    case Transfer::State::Refused:
        error_ = transfer.refusal();
        return 0;
    case Transfer::State::Unreadable:
        return 2;
    case Transfer::State::Waiting:
        break;
    }
    if (answered)
        return 2;  // headers came, the body did not: a failed read keeps the old error text
    error_ = failure;
    return 0;
}

}  // namespace fendrake
