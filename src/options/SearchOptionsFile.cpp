// SPDX-License-Identifier: MIT
#include "options/SearchOptionsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "options/FileErrorText.h"
#include "options/IniText.h"
#include "platform/LocalFileSystem.h"

namespace fendrake {

namespace {

const QString kSection = QStringLiteral("Search Options");

// Writes the lines of the file into one wide string.
class LineWriter {
public:
    LineWriter() { text_ += QStringLiteral("[%1]\r\n").arg(kSection); }

    void string(const char* key, const QString& value) { line(key, sanitised(value)); }
    void flag(const char* key, bool value) { line(key, value ? QStringLiteral("1") : QStringLiteral("0")); }
    void signedNumber(const char* key, qint32 value) { line(key, QString::number(value)); }
    void unsignedNumber(const char* key, quint32 value) { line(key, QString::number(value)); }
    // Only the low half of a 64-bit time is kept, as a signed number.
    void lowSigned(const char* key, qint64 value) { signedNumber(key, qint32(quint32(quint64(value)))); }
    void lowUnsigned(const char* key, quint64 value) { unsignedNumber(key, quint32(value)); }

    void list(const char* key, const QStringList& items)
    {
        // Empty items before the first text vanish; a later one leaves ",," where reading stops.
        QString joined;
        for (const QString& item : items) {
            if (!joined.isEmpty())
                joined += u',';
            joined += item;
        }
        string(key, joined);
    }

    const QString& text() const { return text_; }

private:
    void line(const char* key, const QString& value)
    {
        text_ += QLatin1String(key);
        text_ += u'=';
        text_ += value;
        text_ += QStringLiteral("\r\n");
    }

    // A value is one line: a line break inside it would end the value there and let the rest
    // pose as a key line of its own, so breaks become blanks. The value ends at a NUL, as a
    // wide C string does.
    static QString sanitised(const QString& value)
    {
        const qsizetype nul = value.indexOf(QChar(0));
        QString out = nul < 0 ? value : value.first(nul);
        for (QChar& c : out) {
            if (c == u'\r' || c == u'\n')
                c = u' ';
        }
        return out;
    }

    QString text_;
};

QStringList splitList(const QString& value)
{
    // Reading stops at the first empty item; items are not trimmed.
    QStringList items;
    const QString rest = value + u',';
    qsizetype start = 0;
    while (start < rest.size()) {
        const qsizetype comma = rest.indexOf(u',', start);
        if (comma <= start)
            break;
        items.append(rest.sliced(start, comma - start));
        start = comma + 1;
    }
    return items;
}

class KeyReader {
public:
    explicit KeyReader(const IniText& ini) : ini_(ini) {}

    QString string(const char* key) const
    {
        return ini_.String(kSection, QLatin1String(key), QString(), SearchOptionsFile::kMaxValueChars);
    }
    QStringList list(const char* key) const { return splitList(string(key)); }
    quint32 number(const char* key, quint32 defaultValue = 0) const
    {
        return ini_.Integer(kSection, QLatin1String(key), defaultValue);
    }
    bool flag(const char* key, bool defaultValue = false) const { return number(key, defaultValue ? 1 : 0) != 0; }
    qint32 signedNumber(const char* key) const { return qint32(number(key)); }

private:
    const IniText& ini_;
};

QString tempPathBeside(const QString& path)
{
    const QFileInfo info(path);
    // Part of the name tells a leftover of a crash apart; all of it could pass the name limit.
    const QString name = QStringLiteral(".%1.%2.tmp")
                             .arg(info.fileName().left(40))
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    return info.dir().filePath(name);
}

// A link names the file the user means; replacing the link itself would cut it off.
QString resolvedTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    return path;
}

// The rename is durable only once the folder's entry is on disk too; a failure here cannot
// lose the new content, so it is not reported.
void syncFolderOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

IoStatus userFailure(int code, const QString& path)
{
    return IoStatus(code == 0 ? EIO : code, FileErrorText(code, QDir::toNativeSeparators(path)));
}

// For a file being created, a missing name means a missing folder on the way to it.
IoStatus saveFailure(int code, const QString& path)
{
    if (code == ENOENT)
        return IoStatus(code, FileErrorText(ENOTDIR, QDir::toNativeSeparators(path)));
    return userFailure(code, path);
}

// The new file takes the place of the old one, so it keeps the old one's permissions and,
// where we may set it, its owner: saving must not widen who can read the user's file.
void keepModeAndOwner(const QString& target, const QString& temp)
{
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return;
    const QByteArray encodedTemp = QFile::encodeName(temp);
    ::chmod(encodedTemp.constData(), st.st_mode & 07777);
    if (::geteuid() == 0) {
        // Only root can give a file away. Should it fail, the file stays root's own and holds
        // the saved content all the same.
        [[maybe_unused]] const int given = ::chown(encodedTemp.constData(), st.st_uid, st.st_gid);
    }
}

IoStatus writeTemp(FileSystem& fs, const QString& temp, const QByteArray& bytes)
{
    IoStatus status;
    std::unique_ptr<RandomAccessFile> file = fs.open(temp, OpenMode::CreateTruncate, &status);
    if (!file)
        return status;
    status = file->write(bytes.constData(), bytes.size());
    if (status.ok())
        status = file->flush();
    const IoStatus closed = file->close();
    return status.ok() ? closed : status;
}

bool readFile(const QString& path, QByteArray* bytes, IoStatus* status)
{
    LocalFileSystem fs;
    IoStatus io;
    const std::unique_ptr<RandomAccessFile> file = fs.open(path, OpenMode::ReadOnly, &io);
    qint64 size = 0;
    if (file)
        io = file->size(&size);
    int code = io.code();
    if (code == EISDIR || code == EINVAL)
        code = ENOENT;  // a folder or a device is no search options file
    if (code == 0 && size > SearchOptionsFile::kMaxFileBytes)
        code = EFBIG;
    if (code == 0) {
        bytes->resize(qsizetype(size));
        qint64 got = 0;
        // A file that shrank while being read gives what is there.
        code = file->read(bytes->data(), size, &got).code();
        bytes->truncate(qsizetype(got));
    }
    if (code == EFBIG)
        *status = IoStatus(code, QStringLiteral("%1 is too large to be a search options file.").arg(QDir::toNativeSeparators(path)));
    else if (code != 0)
        *status = userFailure(code, path);
    return code == 0;
}

}  // namespace

QByteArray SearchOptionsFile::Serialize(const SearchOptions& o)
{
    LineWriter w;
    w.string("FileName", o.FileName);
    w.list("Files", o.Files);
    w.flag("ContainingText", o.ContainingText);
    w.string("ContainingStrings", o.ContainingStrings);
    w.flag("ComputersSearch", o.ComputersSearch);
    w.list("ComputersList", o.ComputersList);
    w.list("IpRanges", o.IpRanges);
    w.flag("AdvancedOptions", o.AdvancedOptions);
    w.flag("SearchSubFolders", o.SearchFlags.SearchSubFolders);
    w.flag("CaseSensitiveSearch", o.SearchFlags.CaseSensitiveSearch);
    w.flag("SearchInZip", o.SearchFlags.SearchInZip);
    w.flag("OnlyArchives", o.SearchFlags.OnlyArchives);
    w.flag("SearchDate", o.SearchDate);
    w.signedNumber("DateType", o.DateCriterion.DateType);
    w.signedNumber("DatePeriod", o.DateCriterion.DatePeriod);
    w.signedNumber("LastDays", o.DateCriterion.LastDays);
    w.signedNumber("LastMonths", o.DateCriterion.LastMonths);
    w.lowSigned("DateFrom", o.DateCriterion.DateFrom);
    w.lowSigned("DateTo", o.DateCriterion.DateTo);
    w.flag("SearchSize", o.SearchSize);
    w.signedNumber("SizeType", o.SizeCriterion.SizeType);
    w.lowUnsigned("Size", o.SizeCriterion.Size);
    w.unsignedNumber("SizeMeasure", o.SizeCriterion.SizeMeasure);
    w.flag("Attributes", o.Attributes);
    w.flag("Archive", o.AttributeFlags.Archive);
    w.flag("Compressed", o.AttributeFlags.Compressed);
    w.flag("Directory", o.AttributeFlags.Directory);
    w.flag("Hidden", o.AttributeFlags.Hidden);
    w.flag("ReadOnly", o.AttributeFlags.ReadOnly);
    w.flag("System", o.AttributeFlags.System);
    w.flag("Temporary", o.AttributeFlags.Temporary);
    w.flag("Type", o.Type);
    w.string("FileType", o.FileType);
    w.flag("AfterSearchResults", o.AfterSearchResults);
    w.signedNumber("AfterSearchFormat", o.AfterSearchFormat);
    w.signedNumber("AfterSearchAction", o.AfterSearchAction);
    w.string("AfterSearchResultsDir", o.AfterSearchResultsDir);
    w.string("AfterSearchFilesDir", o.AfterSearchFilesDir);
    QStringEncoder toUtf16Le(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
    return toUtf16Le.encode(w.text());
}

SearchOptions SearchOptionsFile::Parse(const QByteArray& bytes)
{
    const IniText ini(IniText::Decode(bytes));
    const KeyReader r(ini);
    SearchOptions o;
    o.FileName = r.string("FileName");
    o.Files = r.list("Files");
    o.ContainingText = r.flag("ContainingText");
    o.ContainingStrings = r.string("ContainingStrings");
    o.ComputersSearch = r.flag("ComputersSearch");
    o.ComputersList = r.list("ComputersList");
    o.IpRanges = r.list("IpRanges");
    o.AdvancedOptions = r.flag("AdvancedOptions");
    o.SearchFlags.SearchSubFolders = r.flag("SearchSubFolders", true);
    o.SearchFlags.CaseSensitiveSearch = r.flag("CaseSensitiveSearch");
    o.SearchFlags.SearchInZip = r.flag("SearchInZip");
    o.SearchFlags.OnlyArchives = r.flag("OnlyArchives");
    o.SearchDate = r.flag("SearchDate");
    o.DateCriterion.DateType = r.signedNumber("DateType");
    o.DateCriterion.DatePeriod = r.signedNumber("DatePeriod");
    o.DateCriterion.LastDays = r.signedNumber("LastDays");
    o.DateCriterion.LastMonths = r.signedNumber("LastMonths");
    o.DateCriterion.DateFrom = qint64(r.number("DateFrom"));
    o.DateCriterion.DateTo = qint64(r.number("DateTo"));
    o.SearchSize = r.flag("SearchSize");
    o.SizeCriterion.SizeType = r.signedNumber("SizeType");
    o.SizeCriterion.Size = quint64(r.number("Size"));
    o.SizeCriterion.SizeMeasure = r.number("SizeMeasure");
    o.Attributes = r.flag("Attributes");
    o.AttributeFlags.Archive = r.flag("Archive");
    o.AttributeFlags.Compressed = r.flag("Compressed");
    o.AttributeFlags.Directory = r.flag("Directory");
    o.AttributeFlags.Hidden = r.flag("Hidden");
    o.AttributeFlags.ReadOnly = r.flag("ReadOnly");
    o.AttributeFlags.System = r.flag("System");
    o.AttributeFlags.Temporary = r.flag("Temporary");
    o.Type = r.flag("Type");
    o.FileType = r.string("FileType");
    o.AfterSearchResults = r.flag("AfterSearchResults");
    o.AfterSearchFormat = r.signedNumber("AfterSearchFormat");
    o.AfterSearchAction = r.signedNumber("AfterSearchAction");
    o.AfterSearchResultsDir = r.string("AfterSearchResultsDir");
    o.AfterSearchFilesDir = r.string("AfterSearchFilesDir");
    return o;
}

IoStatus SearchOptionsFile::Save(const SearchOptions& record, const QString& path)
{
    LocalFileSystem fs;
    return Save(record, path, fs);
}

IoStatus SearchOptionsFile::Save(const SearchOptions& record, const QString& path, FileSystem& fs)
{
    const QString target = resolvedTarget(path);
    FileInfo existing;
    if (fs.stat(target, &existing).ok()) {
        // A read-only file is the user's way of keeping it as it is.
        if (existing.isDirectory() || (existing.attributes & kAttrReadOnly))
            return saveFailure(EACCES, path);
    }
    const QString temp = tempPathBeside(target);
    IoStatus status = writeTemp(fs, temp, Serialize(record));
    if (status.ok()) {
        keepModeAndOwner(target, temp);
        status = fs.rename(temp, target);
    }
    if (!status.ok()) {
        fs.remove(temp);  // may not exist; the previous file is what matters
        return saveFailure(status.code(), path);
    }
    syncFolderOf(target);
    return {};
}

bool SearchOptionsFile::Load(SearchOptions& record, const QString& path, IoStatus* status)
{
    IoStatus local;
    IoStatus& out = status ? *status : local;
    QByteArray bytes;
    if (!readFile(path, &bytes, &out))
        return false;
    record = Parse(bytes);
    out = {};
    return true;
}

QString SearchOptionsFile::DefaultPath()
{
    return QDir::current().filePath(QStringLiteral("default.so"));
}

}  // namespace fendrake
