// SPDX-License-Identifier: MIT
#include "results/ReportMarkup.h"

#include <algorithm>

#include "platform/UncPath.h"
#include "results/PathFileSystems.h"

namespace fendrake {

QString HtmlEscaped(const QString& text)
{
    // Most names need nothing, and then the text is shared instead of copied.
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        // Only these four characters need entities; a single quote passes through unchanged.
        return c == u'&' || c == u'<' || c == u'>' || c == u'"';
    });
    if (plain)
        return text;
    QString out;
    // The output is at least as long as the input, so reserving its size avoids early regrowth.
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString CsvField(const QString& text)
{
    const bool needsQuotes = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!needsQuotes)
        return text;
    QString inner = text;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    // For example, say "hi", ok becomes "say ""hi"", ok" once quotes are doubled and it is
    // enclosed.
    return u'"' + inner + u'"';
}

QString TextField(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; }))
        return text;
    QString out = text;
    for (QChar& c : out) {
        // Each character is replaced one for one, so the length is kept: "a\r\nb" becomes "a", two
        // blanks, "b".
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return out;
}

QString PathUrl(const QString& path)
{
    if (PathFileSystems::IsUncPath(path)) {
        const std::optional<UncPath> unc = UncPath::parse(path);
        // A UNC path that UncPath cannot parse gives an empty URL, and the caller then writes no
        // link.
        return unc ? QString::fromLatin1(unc->toSmbUrl()) : QString();
    }
    // Relative local paths have no file URL.
    if (!path.startsWith(u'/'))
        return {};
    QString url = QStringLiteral("file://");
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts)
        url += u'/' + QString::fromLatin1(UncPath::percentEncode(part));
    if (parts.isEmpty())
        url += u'/';
    return url;
}

QString ChildUrl(const QString& folderUrl, const QString& name)
{
    // IsSingleName rejects "..", "/" and the like, so the child link cannot point outside
    // folderUrl.
    if (folderUrl.isEmpty() || !PathFileSystems::IsSingleName(name))
        return {};
    const QString encoded = QString::fromLatin1(UncPath::percentEncode(name));
    // A separator is added only when folderUrl lacks one, so no "//" appears.
    return folderUrl.endsWith(u'/') ? folderUrl + encoded : folderUrl + u'/' + encoded;
}

}  // namespace fendrake
