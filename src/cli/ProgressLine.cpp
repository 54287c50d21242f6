// SPDX-License-Identifier: MIT
#include "cli/ProgressLine.h"

#include "cli/ConsoleOutput.h"

namespace fendrake {

QString ProgressLine::Text(quint64 probed, quint64 hosts, quint64 folders, quint64 found) {
    return QStringLiteral("hosts probed %1/%2, folders %3, found %4").arg(probed).arg(hosts).arg(folders).arg(found);
}

QByteArray ProgressLine::DrawBytes(const QString& text) {
    // Carriage return, the text, then "erase to the end of the line" for a shorter text.
    return "\r" + text.toUtf8() + "\x1b[K";
}

QByteArray ProgressLine::ClearBytes() { return QByteArrayLiteral("\r\x1b[K"); }

void ProgressLine::show(const QString& text) {
    if (!enabled_ || (shown_ && text == text_)) return;
    text_ = text;
    shown_ = true;
    WriteAll(2, DrawBytes(text));
}

void ProgressLine::clear() {
    if (!enabled_ || !shown_) return;
    shown_ = false;
    WriteAll(2, ClearBytes());
}

void ProgressLine::restore() {
    if (!enabled_ || shown_ || text_.isEmpty()) return;
    shown_ = true;
    WriteAll(2, DrawBytes(text_));
}

}  // namespace fendrake
