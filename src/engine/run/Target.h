// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <atomic>

namespace fendrake {

// One disk share of a host as the probe keeps it.
struct ShareEntry {
    QString name;          // as the host reports it
    bool hidden = false;   // the name ends in "$"
    bool special = false;  // an administrative disk share (ADMIN$, C$, ...)

    bool operator==(const ShareEntry&) const = default;
};

// One host of a search run.
// Thread safety: the list of targets is built before any thread of the run starts and never
// changes length. The probe fills `shares` of a target and then sets `probed` (release); the
// dispatcher reads `shares` only after it has seen `probed` (acquire). `walked` belongs to the
// dispatcher alone.
struct Target {
    explicit Target(QString n) : name(std::move(n)) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    QString name;  // "\\PC12" or "\\192.168.1.7"
    QList<ShareEntry> shares;
    std::atomic<bool> probed{false};
    bool walked = false;

    // The name without its two leading backslashes.
    QString hostName() const { return name.startsWith(QLatin1String("\\\\")) ? name.mid(2) : name; }
};

}  // namespace fendrake
