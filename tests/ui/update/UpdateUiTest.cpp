// SPDX-License-Identifier: MIT
// The desktop side of the update check: progress window, messages, the "Update Fendrake"
// dialog, and a window that keeps answering while the check waits on the network.
#include <QApplication>
#include <QDesktopServices>
#include <QHostAddress>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "TestHttpServer.h"
#include "settings/ProgramSettings.h"
#include "ui/common/DesktopContext.h"
#include "ui/update/UpdateCheckUi.h"
#include "ui/update/UpdateVersionDlg.h"

using namespace fendrake;
using fendrake::test::TestHttpServer;

namespace {

// Given to CheckForUpdates as its timeout. Each wait for the finished signal allows this plus 10
// s.
constexpr int kTimeoutMs = 1500;

QByteArray Doc(const char* text) { return TestHttpServer::Ok(TestHttpServer::Utf16(QString::fromUtf8(text))); }

// Takes the URLs the desktop would open in the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Each URL the desktop asked to open, in order.
    QList<QUrl> urls;
public slots:
    // The method name must match the "open" string passed to QDesktopServices::setUrlHandler.
    void open(const QUrl& url) { urls << url; }
};

// Returns the first visible top-level widget of type T, or nullptr when none is shown.
template <typename T>
T* OpenWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<T*>(widget); w && w->isVisible()) return w;
    return nullptr;
}

// Port 0 lets the system pick a free port, which is closed again at once. Connections to it are
// refused unless something else takes the port meanwhile.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

class UpdateUiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsWhatTheCheckFound_data();
    void showsWhatTheCheckFound();
    void newerVersionDialog();
    void windowAnswersWhileWaiting();

private:
    // Runs one check and waits for its end; false when it did not end in time.
    bool Run(const QString& url, bool silent, QWidget* window);

    // The server, store and settings are created in initTestCase and deleted in cleanupTestCase,
    // settings before the store they read from.
    TestHttpServer* server_ = nullptr;
    ProgramSettings* settings_ = nullptr;
    class NullStore* store_ = nullptr;
};

// Every read returns the default it is given and every write is dropped, so each check starts from
// default settings and nothing persists.
class NullStore : public SettingsStore {
public:
    qint32 readInt(const QString&, const QString&, qint32 d) override { return d; }
    void writeInt(const QString&, const QString&, qint32) override {}
    QString readString(const QString&, const QString&, const QString& d) override { return d; }
    void writeString(const QString&, const QString&, const QString&) override {}
    QByteArray readBinary(const QString&, const QString&, const QByteArray& d) override { return d; }
    void writeBinary(const QString&, const QString&, const QByteArray&) override {}
    bool sync() override { return true; }
};

void UpdateUiTest::initTestCase()
{
    server_ = new TestHttpServer({
        {"/newer.xml", {Doc("<dataroot version='2.0.1.1' created='2026-12-01'><update type='Minor' "
                            "comment='Faster'><info action='Fixed' name='Crash'/></update></dataroot>")}},
        {"/equal.xml", {Doc("<dataroot version='2.0.1.0' created='x'/>")}},
        {"/silent.xml", {{}, true}},
    });
    store_ = new NullStore;
    settings_ = new ProgramSettings(*store_);
}

void UpdateUiTest::cleanupTestCase()
{
    delete settings_;
    delete store_;
    delete server_;
}

// Returns false at once when no task is started, when the progress window's label text is wrong or
// when that window is not visible. Otherwise it waits up to the timeout plus 10 s for finished.
bool UpdateUiTest::Run(const QString& url, bool silent, QWidget* window)
{
    settings_->update.UpdateUrl = url;
    // Port 1 is never contacted; the URL only has to reach the caught Download click unchanged.
    settings_->update.DownloadUrl = QStringLiteral("http://127.0.0.1:1/downloads/fendrake_setup.exe");
    DesktopContext context;
    context.settings = settings_;
    CUpdateCheckTask* task = CheckForUpdates(window, context, silent, kTimeoutMs);
    if (!task) return false;
    QLabel* text = task->progressWindow()->findChild<QLabel*>();
    if (!text || text->text() != QStringLiteral("Checking for new version... please wait.")) return false;
    if (!task->progressWindow()->isVisible()) return false;
    QSignalSpy finished(task, &CUpdateCheckTask::finished);
    return finished.wait(kTimeoutMs + 10000);
}

void UpdateUiTest::showsWhatTheCheckFound_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("silent");
    // An empty message means no box may open. Silent checks show nothing when the version is equal
    // or the server is unreachable.
    QTest::addColumn<QString>("message");  // empty: no message box
    QTest::newRow("equal") << "/equal.xml" << false << "There are no new versions of Fendrake available.";
    QTest::newRow("equal, silent") << "/equal.xml" << true << "";
    QTest::newRow("unreachable") << "closed" << false << "Internet Connection Failed...";
    QTest::newRow("unreachable, silent") << "closed" << true << "";
    QTest::newRow("no answer") << "/silent.xml" << false << "Internet Connection Failed...";
}

void UpdateUiTest::showsWhatTheCheckFound()
{
    QFETCH(QString, path);
    QFETCH(bool, silent);
    QFETCH(QString, message);
    QWidget window;
    window.show();
    // The path "closed" selects a port with no listener instead of a server route.
    const QString url = path == QLatin1String("closed")
                            ? QStringLiteral("http://127.0.0.1:%1/fendrake_version.xml").arg(ClosedPort())
                            : server_->Url(path.toLatin1().constData());
    QVERIFY(Run(url, silent, &window));
    QMessageBox* box = OpenWindow<QMessageBox>();
    // None of these rows may open the update dialog.
    QCOMPARE(OpenWindow<CUpdateVersionDlg>(), nullptr);
    if (message.isEmpty()) {
        QCOMPARE(box, nullptr);
        return;
    }
    QVERIFY(box);
    QVERIFY2(box->text().startsWith(message), qPrintable(box->text()));
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    // The box is closed so the next row starts with no message box open.
    box->close();
}

void UpdateUiTest::newerVersionDialog()
{
    UrlCatcher catcher;
    // http URLs go to catcher.open instead of a browser, so a Download click can be counted.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    // A newer version shows the dialog whether or not the check is silent.
    for (bool silent : {false, true}) {
        QWidget window;
        window.show();
        QVERIFY(Run(server_->Url("/newer.xml"), silent, &window));
        auto* dialog = OpenWindow<CUpdateVersionDlg>();
        QVERIFY(dialog);
        QCOMPARE(OpenWindow<QMessageBox>(), nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update Fendrake"));
        QCOMPARE(dialog->textLabel()->text(),
                 QStringLiteral("New Version of Fendrake is Available!Fendrake 2.0.1.1\nDate: 2026-12-01\n"
                                "Type: Minor\nDescription: Faster\nFixed: Crash\n"));
        QCOMPARE(dialog->downloadButton()->text(), QStringLiteral("&Download..."));
        dialog->downloadButton()->click();
        // Download opens the URL but leaves the dialog open; only OK closes it.
        QVERIFY(dialog->isVisible());
        dialog->okButton()->click();
        QTRY_VERIFY(!OpenWindow<CUpdateVersionDlg>());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // One Download click per pass gives the same URL twice.
    QCOMPARE(catcher.urls, QList<QUrl>(2, QUrl(QStringLiteral("http://127.0.0.1:1/downloads/fendrake_setup.exe"))));
}

void UpdateUiTest::windowAnswersWhileWaiting()
{
    QWidget window;
    window.show();
    settings_->update.UpdateUrl = server_->Url("/silent.xml");
    DesktopContext context;
    context.settings = settings_;
    CUpdateCheckTask* task = CheckForUpdates(&window, context, false, kTimeoutMs);
    QVERIFY(task);
    // One check at a time.
    QCOMPARE(CheckForUpdates(&window, context, false, kTimeoutMs), nullptr);
    // The event loop keeps running: timers fire and input reaches the window meanwhile.
    int ticks = 0;
    // A 50 ms timer runs during the wait, and at least 5 ticks show the event loop kept running
    // while the check waited.
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(50);
    QSignalSpy finished(task, &CUpdateCheckTask::finished);
    QTest::keyClick(&window, Qt::Key_A);
    QVERIFY(finished.wait(kTimeoutMs + 10000));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QMessageBox* box = OpenWindow<QMessageBox>();
    QVERIFY(box);
    QVERIFY(box->text().startsWith(QStringLiteral("Internet Connection Failed...")));
    box->close();
}

QTEST_MAIN(UpdateUiTest)
#include "UpdateUiTest.moc"
