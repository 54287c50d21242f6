// SPDX-License-Identifier: MIT
#include "platform/UncPath.h"

#include <QStringDecoder>

namespace fendrake {

namespace {

const QLatin1StringView kScheme("smb://");

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

// Runs of separators collapse and empty pieces are dropped: "a\\\\b/" gives ["a", "b"].
QStringList splitComponents(QStringView text)
{
    QStringList parts;
    QString current;
    for (QChar c : text) {
        if (isSeparator(c)) {
            if (!current.isEmpty())
                parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

// The unreserved URL characters, the only bytes percentEncode leaves as they are.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool UncPath::validHost(const QString& host)
{
    // The host goes into the URL unencoded (libsmbclient does not decode it), so characters
    // that its URL parser gives a meaning are refused rather than escaped.
    if (host.isEmpty())
        return false;
    for (QChar c : host) {
        // Control characters and space (code points up to 0x20) are refused along with the listed
        // characters.
        if (c.unicode() <= 0x20 || QStringLiteral("/\\@:;?#%").contains(c))
            return false;
    }
    return true;
}

bool UncPath::validComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (isSeparator(c) || c.unicode() == 0)
            return false;
    }
    return true;
}

std::optional<UncPath> UncPath::parse(const QString& text)
{
    // Exactly two leading separators, then a non-separator: "\\\\srv\\share\\dir" passes, while
    // "\\srv" and "\\\\\\srv" do not.
    if (text.size() < 3 || !isSeparator(text[0]) || !isSeparator(text[1]) || isSeparator(text[2]))
        return std::nullopt;
    QStringList parts = splitComponents(QStringView(text).mid(2));
    if (parts.isEmpty() || !validHost(parts[0]))
        return std::nullopt;
    UncPath path;
    // The first part is the host, the optional second is the share, and the rest are components;
    // the share and every component must pass validComponent, so "." and ".." are rejected.
    path.host_ = parts.takeFirst();
    if (!parts.isEmpty())
        path.share_ = parts.takeFirst();
    for (const QString& part : std::as_const(parts)) {
        if (!validComponent(part))
            return std::nullopt;
    }
    if (!path.share_.isEmpty() && !validComponent(path.share_))
        return std::nullopt;
    path.components_ = parts;
    return path;
}

std::optional<UncPath> UncPath::fromSmbUrl(const QByteArray& url)
{
    if (!url.startsWith(kScheme.data()))
        return std::nullopt;
    const QList<QByteArray> raw = url.mid(kScheme.size()).split('/');
    QStringList parts;
    for (const QByteArray& piece : raw) {
        if (piece.isEmpty())
            continue;
        std::optional<QString> decoded = percentDecode(piece);
        if (!decoded)
            return std::nullopt;
        parts.append(*decoded);
    }
    if (parts.isEmpty())
        return std::nullopt;
    QString unc = QStringLiteral("\\\\") + parts.join(u'\\');
    return parse(unc);
}

QString UncPath::toUnc() const
{
    QString text = QStringLiteral("\\\\") + host_;
    if (!share_.isEmpty())
        text += u'\\' + share_;
    for (const QString& part : components_)
        text += u'\\' + part;
    return text;
}

QByteArray UncPath::toSmbUrl() const
{
    // The host is appended unencoded, which relies on validHost having refused every character the
    // URL parser would read.
    QByteArray url = QByteArray(kScheme.data()) + host_.toUtf8();
    if (!share_.isEmpty())
        url += '/' + percentEncode(share_);
    for (const QString& part : components_)
        url += '/' + percentEncode(part);
    return url;
}

// A share-only path goes up to its host; a deeper path drops its last component.
std::optional<UncPath> UncPath::parent() const
{
    if (isHost())
        return std::nullopt;
    UncPath up = *this;
    if (up.components_.isEmpty())
        up.share_.clear();
    else
        up.components_.removeLast();
    return up;
}

std::optional<UncPath> UncPath::child(const QString& name) const
{
    if (!validComponent(name))
        return std::nullopt;
    UncPath down = *this;
    // The first child of a host path becomes its share; later children become components.
    if (down.share_.isEmpty())
        down.share_ = name;
    else
        down.components_.append(name);
    return down;
}

QString UncPath::name() const
{
    if (!components_.isEmpty())
        return components_.last();
    return share_.isEmpty() ? host_ : share_;
}

// Each UTF-8 byte outside the unreserved set becomes %XX in upper-case hex: "a b" gives "a%20b"
// and "é" gives "%C3%A9". The reserve covers the worst case of three bytes per input byte.
QByteArray UncPath::percentEncode(const QString& component)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = component.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (char c : utf8) {
        if (isUnreserved(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::optional<QString> UncPath::percentDecode(const QByteArray& encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes += encoded[i];
            continue;
        }
        // A '%' needs two more bytes: "%4" at the end of the input fails, as does "%2g" because
        // 'g' is not hex.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int hi = hexValue(encoded[i + 1]);
        const int lo = hexValue(encoded[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // The bytes are decoded as strict UTF-8, so a malformed sequence, such as a lone "%C3", makes
    // the whole decode fail instead of producing replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace fendrake
