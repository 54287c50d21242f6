// SPDX-License-Identifier: MIT
#include "network/NetLog.h"

#include <QDebug>
#include <mutex>

namespace fendrake {

namespace {
std::mutex logMutex;
NetLogHandler logHandler;  // guarded by logMutex
}  // namespace

void setNetLogHandler(NetLogHandler handler)
{
    std::lock_guard lock(logMutex);
    logHandler = std::move(handler);
}

void netLog(const QString& line)
{
    // Called under the lock, so that once setNetLogHandler returns the old handler runs no more.
    std::lock_guard lock(logMutex);
    if (logHandler)
        logHandler(line);
    else
        qInfo().noquote() << line;
}

}  // namespace fendrake
