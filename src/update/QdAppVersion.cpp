// SPDX-License-Identifier: MIT
#include "update/QdAppVersion.h"

namespace fendrake {

bool CQdAppVersion::IsOlderThan(const CQdAppVersion& other) const
{
    for (int i = 0; i < 4; ++i) {
        if (parts_[i] != other.parts_[i])
            return parts_[i] < other.parts_[i];
    }
    return false;
}

QString CQdAppVersion::ToString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(parts_[0]).arg(parts_[1]).arg(parts_[2]).arg(parts_[3]);
}

int CQdAppVersion::ReadParts(const QString& text)
{
    qsizetype pos = 0;
    const qsizetype size = text.size();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= size || text[pos] != u'.')
                return part;
            ++pos;
        }
        while (pos < size && (text[pos] == u' ' || text[pos] == u'\t' || text[pos] == u'\n' || text[pos] == u'\r'))
            ++pos;
        const qsizetype digitsStart = pos;
        uint64_t value = 0;
        while (pos < size && text[pos] >= u'0' && text[pos] <= u'9') {
            value = value * 10 + (text[pos].unicode() - u'0');
            // A number too large for its part is not a version we can compare, so the
            // part counts as unread rather than wrapping around.
            if (value > UINT32_MAX)
                return part;
            ++pos;
        }
        if (pos == digitsStart)
            return part;
        parts_[part] = static_cast<uint32_t>(value);
    }
    return 4;
}

}  // namespace fendrake
