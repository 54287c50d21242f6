// SPDX-License-Identifier: MIT
#include "cli/PasswordInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdlib>

#include "cli/ConsoleOutput.h"

namespace fendrake {

namespace {

// A password file is small; a bigger one is the wrong file.
constexpr qint64 kMaxPasswordFileBytes = 4096;

std::optional<QString> FromFile(const QString& path, QString* error, QString* warning) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("--password-file: cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    struct stat st {};
    // Group or world read bits only raise a warning; the password is still read and used.
    if (::fstat(file.handle(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)))
        *warning = QStringLiteral("%1 can be read by other users (chmod 600 %1)").arg(path);
    // Reading one byte past the limit tells an oversized file apart without reading all of it:
    // 4096 bytes pass, 4097 fail.
    const QByteArray bytes = file.read(kMaxPasswordFileBytes + 1);
    if (bytes.size() > kMaxPasswordFileBytes) {
        *error = QStringLiteral("--password-file: %1 is larger than %2 bytes; is it a password file?")
                     .arg(path)
                     .arg(kMaxPasswordFileBytes);
        return std::nullopt;
    }
    return PasswordFromFileBytes(bytes);
}

// Reads one line from the terminal with echo off; restores the terminal whatever happens.
std::optional<QString> Prompt(const QString& user, int cancelFd, QString* error) {
    // The prompt uses /dev/tty, not standard input, so it works while stdin or stdout is
    // redirected; O_NOCTTY keeps it from becoming the controlling terminal.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        *error = QStringLiteral("--user %1 needs a password: no terminal to ask on; use --password-file FILE or "
                                "the variable FENDRAKE_PASSWORD")
                     .arg(user);
        return std::nullopt;
    }
    termios saved {};
    const bool haveTermios = ::tcgetattr(tty, &saved) == 0;
    if (haveTermios) {
        termios quiet = saved;
        // Echo is turned off but ECHONL still echoes the newline, so the cursor moves on after
        // Enter; TCSAFLUSH drops anything typed before the prompt.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    WriteAll(tty, QStringLiteral("Password for %1: ").arg(user).toUtf8());
    QByteArray line;
    bool done = false, cancelled = false;
    while (!done && !cancelled) {
        pollfd fds[2] = {{tty, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        // Waits without a timeout on the terminal and, when cancelFd is valid, on cancelFd, which
        // ends the prompt as soon as it becomes readable.
        if (::poll(fds, cancelFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (cancelFd >= 0 && (fds[1].revents & POLLIN)) {
            cancelled = true;
            break;
        }
        char c = 0;
        const ssize_t n = ::read(tty, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n' || c == '\r') {
            // Enter counts as done even on an empty line, giving an empty password; end of input
            // counts only if something was typed.
            done = n > 0 || !line.isEmpty();
            break;
        }
        // Characters past the limit are dropped, keeping the line bounded.
        if (line.size() < kMaxPasswordFileBytes) line.append(c);
    }
    if (haveTermios) ::tcsetattr(tty, TCSAFLUSH, &saved);
    if (cancelled) WriteAll(tty, "\n");
    ::close(tty);
    const QString password = QString::fromUtf8(line);
    // The byte copy is overwritten once the QString has been made from it.
    line.fill('\0');
    if (cancelled) {
        *error = QStringLiteral("stopped while asking for the password");
        return std::nullopt;
    }
    if (!done) {
        *error = QStringLiteral("--user %1: no password was typed").arg(user);
        return std::nullopt;
    }
    return password;
}

}  // namespace

QString PasswordFromFileBytes(const QByteArray& bytes) {
    // Only the first line counts, with the \r of a CRLF ending removed: "pw\r\nrest" gives "pw".
    QByteArray line = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

std::optional<QString> ReadCliPassword(const QString& user, const QString& passwordFile, int cancelFd,
                                       QString* error, QString* warning) {
    // Sources in order: the file, then the variable, then the prompt; a given file is never
    // followed by another source, even when reading it fails.
    if (!passwordFile.isEmpty()) return FromFile(passwordFile, error, warning);
    // The variable is read once and then unset, so processes started later do not inherit it.
    if (const char* value = std::getenv(kPasswordVariable)) {
        const QString password = QString::fromUtf8(value);
        ::unsetenv(kPasswordVariable);
        return password;
    }
    return Prompt(user, cancelFd, error);
}

}  // namespace fendrake
