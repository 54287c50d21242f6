// SPDX-License-Identifier: MIT
#pragma once

// A neighbourhood of fixed entries: each parent (by remote name, the root as "") has a list
// of children or an error. Reads can be held at a gate to model a slow network.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMap>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "network/NetResource.h"
#include "network/NetTreeModel.h"

namespace fendrake::test {

inline NetResource entry(quint32 displayType, const QString& remoteName, quint32 usage = NetResource::UsageContainer)
{
    NetResource r;
    r.displayType = displayType;
    r.remoteName = remoteName;
    r.usage = usage;
    return r;
}
inline NetResource provider(const QString& name) { return entry(NetResource::DisplayNetwork, name); }
inline NetResource group(const QString& name) { return entry(NetResource::DisplayDomain, name); }
inline NetResource computer(const QString& name) { return entry(NetResource::DisplayServer, name); }

class FakeBrowser : public NetBrowser {
public:
    void set(const QString& parent, const QList<NetResource>& children) { children_[parent] = children; }
    void fail(const QString& parent, quint32 error) { errors_[parent] = error; }

    quint32 enumerate(const NetResource& parent, QList<NetResource>* out) override
    {
        const QString key = parent.displayType == NetResource::DisplayRoot ? QString() : parent.remoteName;
        {
            std::unique_lock lock(mutex_);
            ++calls_[key];
            gateCv_.wait(lock, [&] { return !closed_; });
        }
        *out = children_.value(key);
        return errors_.value(key, 0);
    }

    int calls(const QString& parent) const
    {
        std::lock_guard lock(mutex_);
        return calls_.value(parent);
    }
    void closeGate()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    void openGate()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = false;
        }
        gateCv_.notify_all();
    }

private:
    QMap<QString, QList<NetResource>> children_;  // set before reads start
    QMap<QString, quint32> errors_;
    mutable std::mutex mutex_;
    std::condition_variable gateCv_;
    bool closed_ = false;
    QHash<QString, int> calls_;
};

// Runs the event loop until the model has no read under way and the posted tick events are
// handled (at most five seconds).
inline bool settle(const NetTreeModel& model)
{
    const QDeadlineTimer deadline(5000);
    int quietRounds = 0;
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        quietRounds = model.busy() ? 0 : quietRounds + 1;
        if (model.busy())
            QThread::msleep(1);
        if (quietRounds >= 3)
            return true;
    }
    return false;
}

}  // namespace fendrake::test
