// SPDX-License-Identifier: MIT
#include "results/ReportWriter.h"

#include <QByteArray>
#include <QtEndian>
#include <cstring>

#include "results/FileTransfer.h"
#include "results/PathFileSystems.h"
#include "results/ReportMarkup.h"
#include "results/ResultColumns.h"
#include "shell/LocaleTimeText.h"

namespace fendrake {

QString ReportExtension(qint32 format)
{
    switch (format) {
    case kReportCsv: return QStringLiteral(".csv");
    case kReportHtml: return QStringLiteral(".htm");
    // Any unknown format takes the text extension, matching the text body WriteReport writes for
    // it.
    default: return QStringLiteral(".txt");
    }
}

QString ReportFormatName(qint32 format)
{
    switch (format) {
    case kReportCsv: return QStringLiteral("CSV file");
    case kReportHtml: return QStringLiteral("HTML file");
    default: return QStringLiteral("Text file");
    }
}

QString ReportSaveFilter(qint32 format)
{
    switch (format) {
    case kReportCsv: return QStringLiteral("CSV file (*.csv)|*.csv||");
    case kReportHtml: return QStringLiteral("HTML file (*.html)|*.html||");
    default: return QStringLiteral("Text file (*.txt)|*.txt||");
    }
}

namespace {

// The seven values of a record in column order, as the reports show them: the size in
// bytes (the full 64 bits), not the kilobytes of the results list.
std::array<QString, kResultColumnCount> rowValues(const ResultRecord& record)
{
    // The order must follow the column ids, since htmlRow and BuildReportRow index this array by
    // id.
    return {record.name,
            record.location,
            QString::number(record.size),
            record.typeName,
            FormatLocaleDateTime(record.created),
            FormatLocaleDateTime(record.changed),
            AttributeLetters(record)};
}

QString linked(const QString& url, const QString& text)
{
    // Without a URL the text is still escaped, only unlinked.
    if (url.isEmpty())
        return HtmlEscaped(text);
    return QStringLiteral("<a href=\"") + HtmlEscaped(url) + QStringLiteral("\">") + HtmlEscaped(text)
        + QStringLiteral("</a>");
}

// The link of the last location, which the records of one folder share.
struct LinkCache {
    // Location whose URL is cached; compared against each record's location.
    QString location;
    QString url;
    // Marks the cache as filled, so a first record with an empty location still gets its URL
    // computed.
    bool valid = false;
};

QString htmlRow(const ResultRecord& record, LinkCache& links)
{
    // PathUrl runs only when the folder changes; consecutive records of one folder reuse the URL.
    if (!links.valid || links.location != record.location)
        links = {record.location, PathUrl(record.location), true};
    const auto values = rowValues(record);
    QString row;
    row.reserve(256);
    row += QStringLiteral("<tr bgcolor=\"#EEEEEE\"><td>");
    // An archive member has no path of its own that a browser could open.
    if (record.inArchive)
        row += HtmlEscaped(record.name);
    else
        row += linked(ChildUrl(links.url, record.name), record.name);
    // The location cell links to the folder itself.
    row += QStringLiteral("</td><td>") + linked(links.url, record.location) + QStringLiteral("</td>");
    // Name and Location are written above with links; the remaining columns are plain escaped
    // text.
    for (int column = kColumnSize; column < kResultColumnCount; ++column)
        row += QStringLiteral("<td>") + HtmlEscaped(values[column]) + QStringLiteral("</td>");
    return row + QStringLiteral("</tr>");
}

}  // namespace

QString BuildReportRow(const ResultRecord& record, bool html, const QString& separator)
{
    if (html) {
        // A fresh cache per call, so a single row never reuses a URL from another record.
        LinkCache links;
        return htmlRow(record, links);
    }
    // Only "," selects CSV quoting; every other separator gets TextField, which blanks tabs and
    // line breaks.
    const bool csv = separator == QLatin1String(",");
    const auto values = rowValues(record);
    QString line;
    for (int column = 0; column < kResultColumnCount; ++column) {
        if (column > 0)
            line += separator;
        line += csv ? CsvField(values[column]) : TextField(values[column]);
    }
    return line;
}

namespace {

// UTF-16LE text into an AtomicFileWriter in blocks, so that a report of a million rows never
// has to exist as one string.
class Utf16LeOutput {
public:
    // The extra 1 KiB leaves room for the put that crosses the block limit, so the buffer rarely
    // regrows.
    explicit Utf16LeOutput(AtomicFileWriter& out) : out_(out) { buffer_.reserve(kBlock + 1024); }

    void put(QStringView text)
    {
        const qsizetype at = buffer_.size();
        // Each UTF-16 code unit takes two bytes.
        buffer_.resize(at + text.size() * 2);
        char* out = buffer_.data() + at;
        // On a little-endian host QChar memory already is UTF-16LE and is copied as is; otherwise
        // the low byte is written first.
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(out, text.utf16(), size_t(text.size()) * 2);
        } else {
            for (QChar c : text) {
                *out++ = char(c.unicode() & 0xFF);
                *out++ = char(c.unicode() >> 8);
            }
        }
        // Draining at 64 KiB keeps memory at about one block plus the last put.
        if (buffer_.size() >= kBlock)
            drain();
    }
    void put(const char* latin1) { put(QString::fromLatin1(latin1)); }
    // Must be called last; it writes what is left and returns the first write error, if any.
    IoStatus finish()
    {
        drain();
        return status_;
    }

private:
    static constexpr qsizetype kBlock = 64 * 1024;

    void drain()
    {
        // After a failed write, later blocks are dropped but still cleared, so status_ keeps the
        // first failure and memory stays bounded.
        if (status_.ok() && !buffer_.isEmpty())
            status_ = out_.write(buffer_.constData(), buffer_.size());
        buffer_.clear();
    }

    AtomicFileWriter& out_;
    QByteArray buffer_;
    IoStatus status_;
};

const char* const kCrLf = "\r\n";

// Layout: title, the "Generated" line, the header row, then one line per record, each ended with
// CRLF.
void writeTextReport(Utf16LeOutput& out, const QString& separator, const std::vector<const ResultRecord*>& records,
                     const ReportInfo& info)
{
    const bool csv = separator == QLatin1String(",");
    out.put(kReportTitle);
    out.put(kCrLf);
    const QString generated = QStringLiteral("Generated ") + FormatLocaleDateTime(info.generated);
    // The date line is made safe the same way as the fields, so in CSV a comma in a locale date
    // cannot add a column.
    out.put(csv ? CsvField(generated) : TextField(generated));
    out.put(kCrLf);
    for (int column = 0; column < kResultColumnCount; ++column) {
        if (column > 0)
            out.put(separator);
        out.put(ResultColumnHeader(column));
    }
    out.put(kCrLf);
    for (const ResultRecord* record : records) {
        out.put(BuildReportRow(*record, false, separator));
        out.put(kCrLf);
    }
}

void writeHtmlReport(Utf16LeOutput& out, const std::vector<const ResultRecord*>& records, const ReportInfo& info)
{
    // The count in the title is the number of records passed in.
    out.put(QStringLiteral("<html><head><title>Search Results. Found %1 items</title></head>\r\n").arg(records.size()));
    out.put(QStringLiteral("<body bgcolor=\"#FFFFFF\"><h2>%1</h2>Generated \r\n%2\r\nSearch time: %3")
                .arg(QString::fromLatin1(kReportTitle), HtmlEscaped(FormatLocaleDateTime(info.generated)),
                     HtmlEscaped(info.elapsedText)));
    out.put("<br><table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"0\"><tr bgcolor=\"#CCCCCC\">");
    for (int column = 0; column < kResultColumnCount; ++column)
        out.put(QStringLiteral("<td>") + ResultColumnHeader(column) + QStringLiteral("</td>"));
    out.put("</tr>");
    // One cache across all rows, so records of one folder share a single PathUrl call.
    LinkCache links;
    for (const ResultRecord* record : records)
        out.put(htmlRow(*record, links));
    out.put("</table>");
    // The coverage section and its table appear only when a summary is set.
    if (!info.coverage.summary.isEmpty()) {
        out.put(QStringLiteral("\r\n<h3>Not searched</h3><p>%1</p>").arg(HtmlEscaped(info.coverage.summary)));
        out.put("<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\"><tr bgcolor=\"#CCCCCC\">"
                "<td>Where</td><td>What</td><td>Reason</td></tr>");
        for (const auto& row : info.coverage.rows)
            out.put(QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                        .arg(HtmlEscaped(row[0]), HtmlEscaped(row[1]), HtmlEscaped(row[2])));
        out.put("</table>");
    }
    out.put("</body></html>\r\n");
}

}  // namespace

bool WriteReport(FileSystem& fs, const QString& path, qint32 format, const std::vector<const ResultRecord*>& records,
                 const ReportInfo& info, IoStatus* status)
{
    // Steps: open, byte-order mark, body, finish, commit; a failure at any step skips the rest.
    AtomicFileWriter file(fs, path);
    IoStatus result = file.open();
    if (result.ok()) {
        Utf16LeOutput out(file);
        // The byte-order mark lets browsers and spreadsheets recognise UTF-16LE at all.
        out.put(QStringView(u"\uFEFF"));
        if (format == kReportHtml)
            writeHtmlReport(out, records, info);
        else
            writeTextReport(out, format == kReportCsv ? QStringLiteral(",") : QStringLiteral("\t"), records, info);
        // Block write errors surface only here.
        result = out.finish();
    }
    if (result.ok())
        result = file.commit(true);
    if (status)
        *status = result;
    return result.ok();
}

}  // namespace fendrake
