// SPDX-License-Identifier: MIT
#include "update/XmlWriter.h"

namespace fendrake {

int CXmlWriter::LoadFromUrl(const QString& url, int timeoutMs)
{
    // The grabber and everything it holds live only for this call, so each load starts a new one.
    CWebGrabber grabber(timeoutMs);
    QString text;
    const int result = grabber.Fetch(url, text);
    if (result == 1)
        SetDocument(text);
    else
        fetchError_ = grabber.GetErrorText();
    return result;
}

bool CXmlWriter::ReadVersionInfo(CQdAppVersion& version, QString& created)
{
    ResetPos();
    if (!FindElement(QStringLiteral("dataroot")))
        return false;
    const QString text = GetAttribute(QStringLiteral("version"));
    // created is read before the version check, so it is filled even when the call then returns
    // false.
    created = GetAttribute(QStringLiteral("created"));
    if (text.isEmpty())
        return false;
    return version.ReadParts(text) == 4;
}

}  // namespace fendrake
