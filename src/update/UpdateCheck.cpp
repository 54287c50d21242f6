// SPDX-License-Identifier: MIT
#include "update/UpdateCheck.h"

#include "update/QdAppVersion.h"
#include "update/XmlWriter.h"

namespace fendrake {

namespace {

constexpr char kProductName[] = "Fendrake";

// The headline, version and date are always present. The type, description and info lines are
// added only when an update child is found and its attributes are non-empty.
QString NewVersionText(CXmlWriter& document, const CQdAppVersion& remote, const QString& created)
{
    QString text = QStringLiteral("New Version of Fendrake is Available!");
    text += QStringLiteral("%1 %2\r\nDate: %3\r\n")
                .arg(QLatin1StringView(kProductName), remote.ToString(), created);
    if (!document.FindChildElement(QStringLiteral("update")))
        return text;
    const QString type = document.GetChildAttribute(QStringLiteral("type"));
    if (!type.isEmpty())
        text += QStringLiteral("Type: ") + type + QStringLiteral("\r\n");
    const QString comment = document.GetChildAttribute(QStringLiteral("comment"));
    if (!comment.isEmpty())
        text += QStringLiteral("Description: ") + comment + QStringLiteral("\r\n");
    // Entering the update element makes it the main element, so each FindChildElement call walks
    // its info children, each call continuing after the previous one.
    document.EnterElement();
    while (document.FindChildElement(QStringLiteral("info"))) {
        text += document.GetChildAttribute(QStringLiteral("action")) + QStringLiteral(": ")
                + document.GetChildAttribute(QStringLiteral("name")) + QStringLiteral("\r\n");
    }
    return text;
}

// A silent check shows nothing for failures or when no newer version exists.
UpdateCheckResult Message(bool interactive, const QString& text)
{
    if (!interactive)
        return {};
    return {UpdateCheckResult::Show::Message, text};
}

}  // namespace

UpdateCheckResult CheckForNewVersion(bool interactive, const QString& updateUrl, int timeoutMs)
{
    CXmlWriter document;
    // Any result other than 1 counts as failure, and the loader's error text follows the fixed
    // prefix.
    if (document.LoadFromUrl(updateUrl, timeoutMs) != 1)
        return Message(interactive, QStringLiteral("Internet Connection Failed...") + document.GetErrorText());

    // A version that cannot be read stays the program's own, which is never newer.
    CQdAppVersion remote;
    QString created;
    document.ReadVersionInfo(remote, created);
    // Only a strictly newer remote version opens the dialog; an equal one reports that nothing new
    // is available.
    if (CQdAppVersion().IsOlderThan(remote))
        return {UpdateCheckResult::Show::UpdateDialog, NewVersionText(document, remote, created)};
    return Message(interactive, QStringLiteral("There are no new versions of Fendrake available."));
}

}  // namespace fendrake
