// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <memory>
#include <vector>

#include "arp/ArpScanner.h"

namespace fendrake {

// The way to ask on-link hosts by ARP that this process has: a packet socket of its own where
// it holds CAP_NET_RAW (root), else the helper program fendrake-probe, installed with that
// file capability, over a pipe. Open() gives nothing when neither works; hosts are then
// checked through the kernel's neighbour table (ICMP and port 445).
// Thread safety: one thread per object.
class ArpChannel {
public:
    using Clock = ArpScanner::Clock;
    virtual ~ArpChannel() = default;

    // helper: the helper program to start when this process cannot open the socket itself;
    // empty: the one named by FENDRAKE_PROBE_HELPER (set and empty: none), else the one beside
    // the running program, else the one of the build tree.
    static std::unique_ptr<ArpChannel> Open(const QString& helper = QString());
    // The helper program Open() would start.
    static QString HelperPath();

    // Readable when answers may be waiting.
    virtual int fd() const = 0;
    virtual void add(quint32 address) = 0;
    // Moves what is due and appends the hosts decided meanwhile to out.
    virtual void pump(Clock::time_point now, std::vector<ArpScanner::Answer>& out) = 0;
    virtual Clock::time_point nextWake(Clock::time_point now) const = 0;
    // The helper ended or broke the protocol: no answer will come for the hosts it was given.
    virtual bool failed() const = 0;
    // Whether the checks run in this process (else in the helper).
    virtual bool inProcess() const = 0;
};

}  // namespace fendrake
