// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace fendrake {

// One entry of the network neighbourhood as a provider reports it: where it sits (scope), what
// it is (type, display type), whether it holds further entries (usage) and its four texts.
struct NetResource {
    enum Scope : quint32 { ScopeConnected = 1, ScopeGlobalNet = 2, ScopeRemembered = 3 };
    enum Type : quint32 { TypeAny = 0, TypeDisk = 1, TypePrint = 2 };
    enum DisplayType : quint32 {
        DisplayGeneric = 0,
        DisplayDomain = 1,
        DisplayServer = 2,
        DisplayShare = 3,
        DisplayFile = 4,
        DisplayGroup = 5,
        DisplayNetwork = 6,
        DisplayRoot = 7,
    };
    enum Usage : quint32 { UsageConnectable = 1, UsageContainer = 2 };

    quint32 scope = ScopeGlobalNet;
    quint32 type = TypeAny;
    quint32 displayType = DisplayGeneric;
    quint32 usage = 0;
    QString localName;
    QString remoteName;  // computers: "\\NAME"
    QString comment;
    QString provider;  // the provider that reported it, which also reads its children

    static NetResource root();
    bool operator==(const NetResource&) const = default;
};

// Error codes of an enumeration (0 is success).
enum NetError : quint32 {
    NetErrorNone = 0,
    NetErrorAccessDenied = 5,
    NetErrorNotSupported = 50,
    NetErrorBadNetName = 67,
    NetErrorTimeout = 1460,
    NetErrorNoNetwork = 1222,
    NetErrorExtended = 1208,
};

// Reads the neighbourhood one level at a time. enumerate() blocks (network waits), so the
// model calls it on worker threads; it returns 0 and the entries below `parent`, or an error
// code (entries already read may still be in *out).
// Thread safety: implementations are safe for concurrent use.
class NetBrowser {
public:
    virtual ~NetBrowser() = default;
    virtual quint32 enumerate(const NetResource& parent, QList<NetResource>* out) = 0;
    // Ends the reads under way soon (the program is closing); later reads fail.
    virtual void cancel() {}
};

}  // namespace fendrake
