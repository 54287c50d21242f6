// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/Locale.h"
#include "results/ResultRecord.h"

namespace fendrake {

// The seven report values of a record in column-id order, as the reports write them: name,
// location, size in bytes, type, created and changed by the locale's patterns, attribute
// letters.
QStringList ResultReportValues(const ResultRecord& record, const Locale& locale);

// One line of the tab-separated output, without its line end. Tabs, line ends and other
// control characters inside a value would break the columns (or drive the terminal), so each
// is shown as "?"; --json keeps names exactly.
QString ResultTabLine(const ResultRecord& record, const Locale& locale);

// One JSON object, without its line end: name, location, path (location + "\" + name),
// size (bytes), type, created and changed (ISO 8601 UTC), createdText and changedText (as
// the reports show them), attributes (letters) and inArchive. Every name is kept exactly.
QByteArray ResultJsonLine(const ResultRecord& record, const Locale& locale);

// The text with every control character (below U+0020, U+007F..U+009F) replaced by "?".
QString WithoutControlCharacters(QString text);

}  // namespace fendrake
