// SPDX-License-Identifier: MIT
#include "engine/run/ShareRules.h"

namespace fendrake {

// Matches ADMIN$ in any case, or an ASCII letter followed by "$", such as "C$" or "d$"; "IPC$" and
// a non-ASCII letter before "$" do not match.
bool IsAdministrativeShareName(const QString& name) {
    if (name.compare(QLatin1String("ADMIN$"), Qt::CaseInsensitive) == 0) return true;
    return name.size() == 2 && name[1] == QLatin1Char('$') && name[0].isLetter() && name[0].unicode() < 0x80;
}

// The type must equal a constant exactly, so a value such as 0x80000003 (special bit with IPC) is
// not kept. A disk share counts as special only when its type did not come from the server and its
// name is administrative.
std::optional<ShareEntry> ClassifyShare(const RemoteShare& share) {
    ShareEntry entry;
    entry.name = share.name;
    entry.hidden = share.name.endsWith(QLatin1Char('$'));
    if (share.type == kShareTypeSpecial) {
        entry.special = true;
    } else if (share.type == kShareTypeDisk) {
        entry.special = !share.typeFromServer && IsAdministrativeShareName(share.name);
    } else {
        return std::nullopt;
    }
    return entry;
}

bool ShareSearched(const ShareEntry& share, const PerformanceSettings& performance) {
    if (share.hidden && !performance.SearchHidden) return false;
    if (share.hidden && share.special && !performance.SearchAdmin) return false;
    return true;
}

// A per-computer entry wins over the default; without a match and with an empty DefAccount, found
// stays false.
Credentials FindCredentials(const QString& computer, const AccountSettings& accounts) {
    for (const AccountEntry& entry : accounts.Entries) {
        if (entry.Computer.compare(computer, Qt::CaseInsensitive) == 0) return {true, entry.Account, entry.Password};
    }
    if (accounts.UseDefault && !accounts.DefAccount.isEmpty()) return {true, accounts.DefAccount, accounts.DefPassword};
    return {};
}

}  // namespace fendrake
