// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace fendrake {

// A UNC path "\\HOST\share\dir\name" split into its parts, and its smb:// URL form.
// The URL form exists only between the SMB file system and its helper processes; every
// other layer sees UNC paths. Both '\' and '/' separate components on input (neither may
// occur in an SMB name); empty components are dropped; "." and ".." are refused so a
// hostile name can never step out of the share.
class UncPath {
public:
    // nullopt when text is not a UNC path "\\HOST[\share[\...]]" or holds "." / "..".
    static std::optional<UncPath> parse(const QString& text);
    // The inverse of toSmbUrl(); nullopt for anything that is not "smb://HOST[/share[/...]]".
    static std::optional<UncPath> fromSmbUrl(const QByteArray& url);

    const QString& host() const { return host_; }
    // Empty for a host path "\\HOST".
    const QString& share() const { return share_; }
    // Components below the share.
    const QStringList& components() const { return components_; }

    bool isHost() const { return share_.isEmpty(); }
    bool isShareRoot() const { return !share_.isEmpty() && components_.isEmpty(); }

    // "\\HOST\share\dir\name" with single backslashes.
    QString toUnc() const;
    // "smb://HOST/share/dir/name" with the share and every component UTF-8 percent-encoded
    // (everything but A-Z a-z 0-9 - . _ ~), so "%", "#", "?", ";", "@" and spaces survive
    // libsmbclient's URL parser.
    QByteArray toSmbUrl() const;
    // The path one level up; a share root's parent is its host; a host has none.
    std::optional<UncPath> parent() const;
    // This path with one more component; nullopt for an empty, "." or ".." name or one with a
    // separator. On a host path the name becomes the share.
    std::optional<UncPath> child(const QString& name) const;
    // The last component (the share for a share root, the host for a host path).
    QString name() const;

    static QByteArray percentEncode(const QString& component);
    // nullopt on a malformed escape or bytes that are not UTF-8.
    static std::optional<QString> percentDecode(const QByteArray& encoded);

private:
    static bool validHost(const QString& host);
    static bool validComponent(const QString& name);

    QString host_;
    QString share_;
    QStringList components_;
};

}  // namespace fendrake
