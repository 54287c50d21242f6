// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

#include "platform/FileSystem.h"
#include "results/ResultRecord.h"

namespace fendrake {

// Report formats; the index is the value of AfterSearchFormat and the position in the save
// dialog's format list. Any other index writes the text format.
enum ReportFormat : qint32 {
    kReportText = 0,  // tab-separated
    kReportCsv = 1,
    kReportHtml = 2,
};
constexpr int kReportFormatCount = 3;

// Title line of the text formats and heading of the HTML report.
inline constexpr const char* kReportTitle = "Sondrel Search Results";

// ".txt", ".csv" or ".htm".
QString ReportExtension(qint32 format);
// "Text file", "CSV file", "HTML file": the save dialog's format list.
QString ReportFormatName(qint32 format);
// The save dialog's filter, e.g. "HTML file (*.html)|*.html||".
QString ReportSaveFilter(qint32 format);

// What the run could not search, for the section after the HTML report's table (the text
// formats stay as they are). An empty summary writes no section.
struct ReportCoverage {
    QString summary;                          // one line
    std::vector<std::array<QString, 3>> rows;  // where, what, reason
};

// What a report states beside its records.
struct ReportInfo {
    qint64 generated = 0;  // seconds since 1970 UTC: the "Generated" time
    QString elapsedText;   // the search time, "hh:mm:ss" (HTML only)
    ReportCoverage coverage{};  // HTML only
};

// One record as a line of a text report without its line end (html false; separator "\t" or
// ",", which also chooses how fields are made safe: tabs and line breaks become blanks in the
// text format, CSV fields are quoted by RFC 4180), or as one HTML table row (html true; the
// separator is unused; every text escaped, links as smb:// or file:// URLs).
QString BuildReportRow(const ResultRecord& record, bool html, const QString& separator);

// Writes the report of records, in their order, to path on fs: UTF-16LE with a byte-order
// mark. The report appears only when complete (written beside, flushed, renamed), replacing
// an existing file; on failure false, *status (when given) says why, and whatever was at path
// before is left as it was. Dates by the current locale.
bool WriteReport(FileSystem& fs, const QString& path, qint32 format, const std::vector<const ResultRecord*>& records,
                 const ReportInfo& info, IoStatus* status = nullptr);

}  // namespace fendrake
