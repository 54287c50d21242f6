// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace fendrake {

// The live progress line of a terminal: one line on standard error, rewritten in place, that
// log lines push aside (clear, print the log line, draw the progress again).
// Thread safety: one owner thread.
class ProgressLine {
public:
    // enabled false: every call does nothing (standard error is no terminal, or --no-progress).
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}

    static QString Text(quint64 probed, quint64 hosts, quint64 folders, quint64 found);

    // The bytes that replace the line on the terminal by text, and that remove it.
    static QByteArray DrawBytes(const QString& text);
    static QByteArray ClearBytes();

    bool enabled() const { return enabled_; }
    // Draws text unless it is what the line shows already.
    void show(const QString& text);
    // Removes the line (before other output on standard error, and at the end).
    void clear();
    // Draws the last text again after clear().
    void restore();

private:
    const bool enabled_;
    QString text_;
    bool shown_ = false;
};

}  // namespace fendrake
