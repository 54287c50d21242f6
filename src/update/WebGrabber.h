// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace fendrake {

// Downloads one small document over HTTP: a single GET with caching disabled and the user
// agent "Fendrake/2.0", the Content-Length header read as a number and at most
// kMaxDocumentBytes bytes of the body taken as UTF-16LE text.
//
// Fetch blocks its caller: it runs a local event loop of its own until the document is in,
// the transfer fails, or the time limit passes, so the calling thread needs no running
// event loop. A QCoreApplication (or QApplication) must exist. An object belongs to the
// thread that created it and must be used and destroyed there.
class CWebGrabber {
public:
    static constexpr int kDefaultTimeoutMs = 15000;
    static constexpr qsizetype kMaxDocumentBytes = 4094;

    // timeoutMs bounds one whole Fetch, from the request to the last byte.
    explicit CWebGrabber(int timeoutMs = kDefaultTimeoutMs);
    ~CWebGrabber();
    CWebGrabber(const CWebGrabber&) = delete;
    CWebGrabber& operator=(const CWebGrabber&) = delete;

    // 1 on success, with text set to the document (up to its first U+0000). On failure
    // returns another value and leaves text alone. When the request could not be made or
    // got no answer (bad address, unknown host, refused connection, time limit, an HTTP
    // status other than 2xx) GetErrorText() says why; when an answer came but had no
    // usable Content-Length or its body could not be read in full, the error text is left
    // as it was.
    int Fetch(const QString& url, QString& text);
    const QString& GetErrorText() const { return error_; }

private:
    std::unique_ptr<QNetworkAccessManager> session_;
    int timeoutMs_;
    QString error_;
};

}  // namespace fendrake
