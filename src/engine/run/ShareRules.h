// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

#include "engine/run/Target.h"
#include "settings/ProgramSettings.h"

namespace fendrake {

// Share type values as a server's share list gives them.
inline constexpr quint32 kShareTypeDisk = 0;
inline constexpr quint32 kShareTypePrintQueue = 1;
inline constexpr quint32 kShareTypeDevice = 2;
inline constexpr quint32 kShareTypeIpc = 3;
inline constexpr quint32 kShareTypeSpecial = 0x80000000u;

// One entry of a host's share list as the SMB layer returned it. typeFromServer is false
// when the library only said "disk share" without the server's special bit.
struct RemoteShare {
    QString name;
    quint32 type = kShareTypeDisk;
    bool typeFromServer = false;
};

// ADMIN$ and drive-letter shares such as C$: the administrative disk shares a server
// creates itself.
bool IsAdministrativeShareName(const QString& name);

// The ShareEntry kept for a share, or nothing for a share that is not searched (printers,
// devices, IPC$ and other special shares). hidden = the name ends in "$"; special = the
// server says administrative (type 0x80000000), or, when the type did not come from the
// server, the name is an administrative one.
std::optional<ShareEntry> ClassifyShare(const RemoteShare& share);

// Whether the dispatcher hands a kept share to a worker: hidden shares need SearchHidden,
// hidden administrative ones SearchAdmin as well.
bool ShareSearched(const ShareEntry& share, const PerformanceSettings& performance);

struct Credentials {
    bool found = false;
    QString account;
    QString password;
};

// The account stored for computer (first match, case-insensitive), else the custom default
// account when UseDefault is on and DefAccount is not empty, else not found.
Credentials FindCredentials(const QString& computer, const AccountSettings& accounts);

}  // namespace fendrake
