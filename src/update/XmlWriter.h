// SPDX-License-Identifier: MIT
#pragma once

#include "update/NodeTreeParser.h"
#include "update/QdAppVersion.h"
#include "update/WebGrabber.h"

namespace fendrake {

// The parser with the download of a document and the reading of the version header
// <dataroot version="a.b.c.d" created="...">. Same thread rules as CWebGrabber.
class CXmlWriter : public CNodeTreeParser {
public:
    // Fetches url and, on success (1), parses the text; the parse result is left to the
    // readers below. On failure keeps the download's error text. Returns the fetch result.
    int LoadFromUrl(const QString& url, int timeoutMs = CWebGrabber::kDefaultTimeoutMs);
    // Finds the top-level "dataroot" and reads its "created" text and its "version" into
    // version; parts the text does not supply keep their values. True only when all four
    // parts were read. Leaves the main position on "dataroot" when it exists.
    bool ReadVersionInfo(CQdAppVersion& version, QString& created);
    const QString& GetErrorText() const { return fetchError_; }

private:
    QString fetchError_;
};

}  // namespace fendrake
