// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace fendrake {

// Outcome of one file-system operation: an errno-style code (0 = success) and a message
// for the log that names the object and the reason. Every file-system implementation maps
// its failures to these codes in one place, so callers never read errno themselves.
class IoStatus {
public:
    IoStatus() = default;
    IoStatus(int code, QString message) : code_(code), message_(std::move(message)) {}

    static IoStatus success() { return {}; }
    // Builds the message "<what>: <strerror(code)>".
    static IoStatus fromErrno(int code, const QString& what);

    bool ok() const { return code_ == 0; }
    int code() const { return code_; }
    const QString& message() const { return message_; }

private:
    int code_ = 0;
    QString message_;
};

}  // namespace fendrake
