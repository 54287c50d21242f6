// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "network/NetNeighbourhood.h"

namespace fendrake {

class SmbClient;

// NetBIOS browsing: the workgroups of the network and the servers of each, as the master
// browsers list them. The lists are read by the SMB helper processes (libsmbclient never runs
// in this process) over SMB1, the only protocol that has them; networks with SMB1 off answer
// with empty lists, which this provider reports in the log.
class NetBiosProvider : public NetProvider {
public:
    // client: the helpers to browse with; none: a small pool of its own.
    explicit NetBiosProvider(std::shared_ptr<SmbClient> client = nullptr);

    QString name() const override;
    quint32 enumerate(const NetResource& parent, QList<NetResource>* out) override;
    void cancel() override;

private:
    std::shared_ptr<SmbClient> client_;
};

}  // namespace fendrake
