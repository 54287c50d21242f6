// SPDX-License-Identifier: MIT
#include "shell/LogEntry.h"

#include <utility>

namespace fendrake {

LogEntry::LogEntry(qint32 level, QString text, qint32 image, quint32 colour)
    : level(level), text(std::move(text)), image(image), colour(colour)
{
}

QStringList LogLevelNames()
{
    // Index equals level, so the last entry, index 3, matches kLogLevelSearch; keep order and
    // count equal to kLogLevelCount.
    return {QStringLiteral("Level 0 (everything)"), QStringLiteral("Level 1"), QStringLiteral("Level 2"),
            QStringLiteral("Level 3 (nothing)")};
}

}  // namespace fendrake
