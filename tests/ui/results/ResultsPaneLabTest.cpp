// SPDX-License-Identifier: MIT
// The results pane's commands on files of a real Samba share (scripts/test.d/20-smb.sh):
// open, Copy To, Move To and Delete of a share file and of an archive member on the share, and
// a drop of the offered drag data into a local folder as a file manager does it, with smbclient
// fetching the files.
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <sys/stat.h>

#include "PaneTestTools.h"
#include "platform/LocalFileSystem.h"
#include "platform/SmbFileSystem.h"
#include "platform/UncPath.h"
#include "ui/results/CSReportCtrl.h"

using namespace fendrake;
using namespace fendrake::panetest;
using ResultsPane::Command;

namespace {

const QString kHost = QStringLiteral("127.0.0.2");

QString labEnv(const char* name) { return qEnvironmentVariable(name); }

// The members of a ZIP archive, as python's zipfile lists them.
QStringList zipNames(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                        QStringLiteral("import sys,zipfile\nprint('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))"),
                                        path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

class ResultsPaneLabTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openShareFileAndMember();
    void copyAndMoveFromTheShare();
    void deleteOnTheShareIsForGood();
    void dropIntoAFolderThroughTheOfferedData();

private:
    // A file named by the drag data: where it is and the name it gets in the drop folder.
    struct Remote {
        QString host;
        QString share;
        QString path;  // inside the share, "/" separated
        QString name;
    };
    static QList<Remote> placesIn(const QString& format, const QByteArray& bytes);
    QString fetchWithSmbclient(const Remote& place, const QString& folder);
    // A file put on the share's disk; its UNC folder.
    void put(const QString& name, const QByteArray& bytes)
    {
        writeFile(disk_ + u'/' + name, bytes);
        ::chmod(QFile::encodeName(disk_ + u'/' + name).constData(), 0666);
    }
    void selectAll() { pane_->action(Command::SelectAll)->trigger(); }
    void waitForCommand()
    {
        QSignalSpy done(pane_.get(), &CResultsPane::filesCommandFinished);
        QVERIFY(done.wait(60000));
    }

    std::unique_ptr<QTemporaryDir> local_;
    LocalFileSystem localFs_;
    std::shared_ptr<SmbClient> client_;
    std::unique_ptr<SmbFileSystem> smb_;
    DesktopContext context_;
    std::unique_ptr<CResultsPane> pane_;
    Records records_;
    QString disk_;  // the test's folder on the share, on disk
    QString unc_;   // the same as a UNC path
    QList<QUrl> opened_;
};

void ResultsPaneLabTest::init()
{
    if (labEnv("FENDRAKE_LAB_DIR").isEmpty())
        QSKIP("needs the Samba lab (scripts/smb-lab.sh run -- ctest -L smb)");
    local_ = std::make_unique<QTemporaryDir>();
    qputenv("TEMP", (local_->path() + QStringLiteral("/temp")).toUtf8());
    client_ = SmbClient::create();
    client_->setCredentialsProvider([](const QString& host) {
        return host == kHost ? SmbCredentials{labEnv("FENDRAKE_LAB_USER"), labEnv("FENDRAKE_LAB_PASSWORD"),
                                              labEnv("FENDRAKE_LAB_WORKGROUP")}
                             : SmbCredentials::anonymous();
    });
    smb_ = std::make_unique<SmbFileSystem>(client_);
    const QString unique = QStringLiteral("pane-") + QUuid::createUuid().toString(QUuid::Id128);
    disk_ = labEnv("FENDRAKE_LAB_DIR") + QStringLiteral("/127.0.0.2/shares/rw/") + unique;
    QVERIFY(QDir().mkpath(disk_));
    ::chmod(QFile::encodeName(disk_).constData(), 0777);
    unc_ = QStringLiteral("\\\\%1\\rw\\%2").arg(kHost, unique);
    pane_ = std::make_unique<CResultsPane>(context_);
    pane_->setFileSystems(localFs_, smb_.get());
    pane_->setUrlOpener([this](const QUrl& url) {
        opened_.append(url);
        return true;
    });
    pane_->show();
}

void ResultsPaneLabTest::cleanup()
{
    closeMessageBoxes();
    pane_.reset();
    smb_.reset();
    client_.reset();
    if (!disk_.isEmpty())
        QDir(disk_).removeRecursively();
    local_.reset();
}

void ResultsPaneLabTest::openShareFileAndMember()
{
    put(QStringLiteral("note one.txt"), "note bytes");
    QVERIFY(makeZip(disk_ + QStringLiteral("/pack.zip"), {{QStringLiteral("docs/inner.txt"), "inner bytes"}}));
    pane_->addResults(records_.add({{unc_, "note one.txt"}, {unc_ + QStringLiteral("\\pack.zip"), "inner.txt", 1, true}}));

    // A desktop that opens smb:// gets the share file's URL.
    pane_->setSmbHandlerCheck([] { return true; });
    pane_->list()->selectRow(0);
    pane_->action(Command::Open)->trigger();
    waitForCommand();
    QCOMPARE(opened_.size(), 1);
    QCOMPARE(UncPath::fromSmbUrl(opened_.front().toEncoded())->toUnc(), unc_ + QStringLiteral("\\note one.txt"));

    // One that does not gets a local copy.
    opened_.clear();
    pane_->setSmbHandlerCheck([] { return false; });
    pane_->action(Command::Open)->trigger();
    waitForCommand();
    QCOMPARE(opened_.size(), 1);
    QCOMPARE(readFile(opened_.front().toLocalFile()), QByteArray("note bytes"));

    // An archive member on the share is extracted and the copy opened; the archive stays.
    opened_.clear();
    pane_->list()->selectRow(1);
    pane_->action(Command::Open)->trigger();
    waitForCommand();
    QCOMPARE(opened_.size(), 1);
    QCOMPARE(readFile(opened_.front().toLocalFile()), QByteArray("inner bytes"));
    QVERIFY(opened_.front().toLocalFile().startsWith(pane_->tempFolder()));
    QCOMPARE(zipNames(disk_ + QStringLiteral("/pack.zip")), QStringList{"docs/inner.txt"});
}

void ResultsPaneLabTest::copyAndMoveFromTheShare()
{
    put(QStringLiteral("a.txt"), "share a");
    put(QStringLiteral("b.txt"), "share b");
    QVERIFY(makeZip(disk_ + QStringLiteral("/pack.zip"), {{QStringLiteral("m1.txt"), "member one"},
                                                          {QStringLiteral("m2.txt"), "member two"}}));
    ::chmod(QFile::encodeName(disk_ + QStringLiteral("/pack.zip")).constData(), 0666);
    const QString target = local_->path() + QStringLiteral("/target");
    QDir().mkpath(target);

    pane_->addResults(records_.add({{unc_, "a.txt"}, {unc_ + QStringLiteral("\\pack.zip"), "m1.txt", 1, true}}));
    selectAll();
    pane_->copyOrMoveSelected(target, false);
    waitForCommand();
    QVERIFY(messageBoxes().isEmpty());
    QCOMPARE(readFile(target + QStringLiteral("/a.txt")), QByteArray("share a"));
    QCOMPARE(readFile(target + QStringLiteral("/m1.txt")), QByteArray("member one"));
    QCOMPARE(readFile(disk_ + QStringLiteral("/a.txt")), QByteArray("share a"));
    QCOMPARE(zipNames(disk_ + QStringLiteral("/pack.zip")), (QStringList{"m1.txt", "m2.txt"}));

    pane_->clearResults();
    pane_->addResults(records_.add({{unc_, "b.txt"}, {unc_ + QStringLiteral("\\pack.zip"), "m2.txt", 1, true}}));
    selectAll();
    pane_->copyOrMoveSelected(target, true);
    waitForCommand();
    QVERIFY(messageBoxes().isEmpty());
    QCOMPARE(readFile(target + QStringLiteral("/b.txt")), QByteArray("share b"));
    QCOMPARE(readFile(target + QStringLiteral("/m2.txt")), QByteArray("member two"));
    QVERIFY(!QFile::exists(disk_ + QStringLiteral("/b.txt")));
    QCOMPARE(zipNames(disk_ + QStringLiteral("/pack.zip")), QStringList{"m1.txt"});
}

void ResultsPaneLabTest::deleteOnTheShareIsForGood()
{
    put(QStringLiteral("gone.txt"), "x");
    pane_->addResults(records_.add({{unc_, "gone.txt"}, {unc_, "never-there.txt"}}));
    selectAll();
    pane_->action(Command::Delete)->trigger();
    QList<QMessageBox*> boxes = messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front()->text().contains(QStringLiteral("deleted for good")));
    QSignalSpy done(pane_.get(), &CResultsPane::filesCommandFinished);
    boxes.front()->button(QMessageBox::Yes)->click();
    QVERIFY(done.wait(60000));
    QVERIFY(!QFile::exists(disk_ + QStringLiteral("/gone.txt")));
    boxes = messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front()->detailedText().contains(QStringLiteral("never-there.txt")));
}

void ResultsPaneLabTest::dropIntoAFolderThroughTheOfferedData()
{
    // Names a URL must escape: a blank, "#", "%" and a non-ASCII letter.
    const QStringList names{QStringLiteral("plain.txt"), QStringLiteral("with blank #1.txt"), QStringLiteral("100% \u00e9t\u00e9.txt")};
    std::vector<Found> found;
    for (const QString& name : names) {
        put(name, "bytes of " + name.toUtf8());
        found.push_back({unc_, name});
    }
    pane_->addResults(records_.add(found));
    selectAll();
    std::unique_ptr<QMimeData> data(pane_->dragData());
    QVERIFY(data);
    const QStringList formats{QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files"),
                              QStringLiteral("text/plain")};
    for (const QString& format : formats)
        QVERIFY2(data->hasFormat(format), qPrintable(format));

    // What a file manager does with a drop into a folder: read the places one format names and
    // fetch each with its own SMB client (smbclient here; our SMB layer would prove nothing).
    // Each format the data offers for files is dropped into a folder of its own.
    for (const QString& format : formats) {
        const QString folder = local_->path() + QStringLiteral("/dropped-") + QString(format).replace(u'/', u'-');
        QVERIFY(QDir().mkpath(folder));
        const QList<Remote> places = placesIn(format, data->data(format));
        QCOMPARE(places.size(), names.size());
        for (const Remote& place : places) {
            QVERIFY2(place.host == kHost && place.share == QStringLiteral("rw"), qPrintable(format + u' ' + place.host));
            const QString error = fetchWithSmbclient(place, folder);
            QVERIFY2(error.isEmpty(), qPrintable(format + u' ' + place.path + QStringLiteral(": ") + error));
        }
        QStringList arrived = QDir(folder).entryList(QDir::Files, QDir::Name);
        QStringList expected = names;
        expected.sort();
        QCOMPARE(arrived, expected);
        for (const QString& name : names)
            QCOMPARE(readFile(folder + u'/' + name), "bytes of " + name.toUtf8());
    }
}

QList<ResultsPaneLabTest::Remote> ResultsPaneLabTest::placesIn(const QString& format, const QByteArray& bytes)
{
    QList<Remote> places;
    if (format == QStringLiteral("text/plain")) {
        // UNC paths, one a line, as a user pastes them: \\host\share\folder\name.
        for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
            const QString unc = line.trimmed();
            const QStringList parts = unc.mid(2).split(u'\\');
            if (!unc.startsWith(QStringLiteral("\\\\")) || parts.size() < 3) {
                places.append(Remote{});
                continue;
            }
            places.append(Remote{parts[0], parts[1], parts.mid(2).join(u'/'), parts.last()});
        }
        return places;
    }
    // RFC 2483 lists (CRLF lines, "#" comments); the GNOME list starts with its verb.
    QList<QByteArray> lines = bytes.split('\n');
    if (format == QStringLiteral("x-special/gnome-copied-files")) {
        if (lines.isEmpty() || lines.takeFirst().trimmed() != "copy")
            return {};
    }
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QStringLiteral("smb")) {
            places.append(Remote{});
            continue;
        }
        const QString path = url.path(QUrl::FullyDecoded);
        const qsizetype cut = path.indexOf(u'/', 1);
        places.append(Remote{url.host(), path.mid(1, cut - 1), path.mid(cut + 1), url.fileName(QUrl::FullyDecoded)});
    }
    return places;
}

QString ResultsPaneLabTest::fetchWithSmbclient(const Remote& place, const QString& folder)
{
    // A client configuration of its own: nothing of the host's or the servers' settings.
    const QString conf = local_->path() + QStringLiteral("/client.conf");
    if (!QFile::exists(conf))
        writeFile(conf, "[global]\n");
    QProcess client;
    client.setWorkingDirectory(folder);
    client.start(QStringLiteral("smbclient"),
                 {QStringLiteral("//%1/%2").arg(place.host, place.share), QStringLiteral("-s"), conf, QStringLiteral("-U"),
                  labEnv("FENDRAKE_LAB_USER") + u'%' + labEnv("FENDRAKE_LAB_PASSWORD"), QStringLiteral("-c"),
                  QStringLiteral("get \"%1\" \"%2\"").arg(QString(place.path).replace(u'/', u'\\'), place.name)});
    if (!client.waitForFinished(60000)) {
        client.kill();
        client.waitForFinished(5000);
        return QStringLiteral("smbclient did not end within a minute");
    }
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return QString::fromLocal8Bit(client.readAllStandardError() + client.readAllStandardOutput());
    return {};
}

QTEST_MAIN(ResultsPaneLabTest)
#include "ResultsPaneLabTest.moc"
