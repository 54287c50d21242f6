// SPDX-License-Identifier: MIT
#include "update/UpdateCheck.h"
#include "update/WebGrabber.h"

#include "QStringPrinter.h"
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <thread>

namespace fendrake {

void PrintTo(UpdateCheckResult::Show show, std::ostream* os)
{
    // The array is indexed by the enumerator's value, so the names must follow the order of Show's
    // enumerators.
    static const char* const kNames[] = {"Nothing", "Message", "UpdateDialog"};
    *os << kNames[static_cast<int>(show)];
}

namespace {

using test::TestHttpServer;
using Show = UpdateCheckResult::Show;

// This is the time limit handed to the code under test; the tests bound the elapsed time by four
// times this.
constexpr int kShortTimeoutMs = 1500;

// Besides the first update, the document carries a comment, an unknown element, an info without
// action and a second update. None of these may change what kNewerText shows.
const QString kNewer = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    "<dataroot version=\"2.0.1.1\" created=\"2026-12-01\">"
    "<update type=\"Minor\" comment=\"Faster &amp; safer\">"
    "<info action=\"Fixed\" name=\"Crash on empty share\"/><!-- note -->"
    "<info action=\"Added\" name=\"IPv6\"/><other/><info name=\"No action\"/>"
    "</update><update type=\"Ignored\"><info action=\"x\" name=\"y\"/></update></dataroot>");
// This is the expected dialog text. The &amp; entity is decoded, there is one line per info of the
// first update only, and the empty action gives ": No action".
const QString kNewerText = QStringLiteral(
    "New Version of Fendrake is Available!Fendrake 2.0.1.1\r\nDate: 2026-12-01\r\n"
    "Type: Minor\r\nDescription: Faster & safer\r\n"
    "Fixed: Crash on empty share\r\nAdded: IPv6\r\n: No action\r\n");
const QString kNoNewVersion = QStringLiteral("There are no new versions of Fendrake available.");
const QString kFailed = QStringLiteral("Internet Connection Failed...");

// Wraps the text as a 200 answer whose body is UTF-16 with a byte order mark.
QByteArray Doc(const char* text) { return TestHttpServer::Ok(TestHttpServer::Utf16(QString::fromUtf8(text))); }

std::map<QByteArray, TestHttpServer::Answer> Answers()
{
    const QByteArray newer = TestHttpServer::Ok(TestHttpServer::Utf16(kNewer));
    // Keeps the status line and headers up to and including the blank line, so the offsets below
    // count from the start of the body. Since 101 is odd, the split falls inside a two-byte code
    // unit.
    const QByteArray head = newer.left(newer.indexOf("\r\n\r\n") + 4);
    // /cut.xml sends only the first 120 bytes, 60 characters, of the document with a matching
    // length, so the transfer succeeds but the XML is broken. /truncated.xml instead announces the
    // whole length and delivers less, which must count as a failed connection.
    return {
        // The body arrives in two parts, split inside a character, so one read is not enough.
        {"/newer.xml", {newer, false, head.size() + 101, 200}},
        {"/bare.xml", {Doc("<dataroot version='10.0.0.0'><update/></dataroot>")}},
        {"/short.xml", {Doc("<dataroot version='2.1' created='x'/>")}},
        {"/equal.xml", {Doc("<dataroot version='2.0.1.0' created='x'/>")}},
        {"/older.xml", {Doc("<dataroot version='1.9.9.9' created='x'/>")}},
        {"/malformed.xml", {Doc("<dataroot version='9.0.0.0'><update></dataroot>")}},
        {"/cut.xml", {TestHttpServer::Ok(TestHttpServer::Utf16(kNewer).left(120))}},
        {"/empty.xml", {TestHttpServer::Ok({})}},
        // The connection closes before the announced length has arrived.
        {"/truncated.xml", {newer.left(head.size() + 150)}},
        {"/nolength.xml",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + TestHttpServer::Utf16(kNewer)}},
        {"/silent.xml", {{}, true}},
        // Headers and part of the body, then nothing until long after the time limit.
        {"/stall.xml", {newer, false, head.size() + 10, 60000}},
    };
}

class UpdateCheck : public testing::Test {
protected:
    // One server serves every UpdateCheck test; deleting it in TearDownTestSuite stops its thread.
    static void SetUpTestSuite() { server_ = new TestHttpServer(Answers()); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    static TestHttpServer* server_;
};

TestHttpServer* UpdateCheck::server_ = nullptr;

quint16 ClosedPort()
{
    // Binding port 0 and then closing gives a local port with nothing listening, so a connection
    // to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

TEST_F(UpdateCheck, TellsWhatToShowForEachAnswer)
{
    struct Case {
        QString url;
        Show show;
        QString text;
    } const cases[] = {
        {server_->Url("/newer.xml"), Show::UpdateDialog, kNewerText},
        {server_->Url("/bare.xml"), Show::UpdateDialog,
         QStringLiteral("New Version of Fendrake is Available!Fendrake 10.0.0.0\r\nDate: \r\n")},
        {server_->Url("/short.xml"), Show::UpdateDialog,
         QStringLiteral("New Version of Fendrake is Available!Fendrake 2.1.1.0\r\nDate: x\r\n")},
        {server_->Url("/equal.xml"), Show::Message, kNoNewVersion},
        {server_->Url("/older.xml"), Show::Message, kNoNewVersion},
        {server_->Url("/malformed.xml"), Show::Message, kNoNewVersion},
        {server_->Url("/cut.xml"), Show::Message, kNoNewVersion},
        {server_->Url("/empty.xml"), Show::Message, kNoNewVersion},
        {server_->Url("/truncated.xml"), Show::Message, kFailed},
        {server_->Url("/nolength.xml"), Show::Message, kFailed},
        {server_->Url("/stall.xml"), Show::Message, kFailed},
        {server_->Url("/missing.xml"), Show::Message, kFailed + "The server answered 404 Not Found"},
        {server_->Url("/silent.xml"), Show::Message, kFailed + "The operation timed out"},
        {QStringLiteral("http://127.0.0.1:%1/fendrake_version.xml").arg(ClosedPort()), Show::Message,
         kFailed + "A connection with the server could not be established"},
        {QStringLiteral("ftp://127.0.0.1/fendrake_version.xml"), Show::Message,
         kFailed + "The URL does not use a recognized protocol"},
        {QStringLiteral("http://"), Show::Message, kFailed + "The URL is invalid"},
    };
    for (const Case& c : cases) {
        // Each case runs interactively and silently. The silent run expects Nothing and an empty
        // text unless there is an update to show, so errors and "no new version" reach only a user
        // who asked.
        for (const bool interactive : {true, false}) {
            SCOPED_TRACE(c.url.toStdString() + (interactive ? " interactive" : " silent"));
            QElapsedTimer clock;
            clock.start();
            const UpdateCheckResult result = CheckForNewVersion(interactive, c.url, kShortTimeoutMs);
            // A dead server costs the time limit and not much more.
            EXPECT_LT(clock.elapsed(), 4 * kShortTimeoutMs);
            if (interactive || c.show == Show::UpdateDialog) {
                EXPECT_EQ(result.show, c.show);
                EXPECT_EQ(result.text, c.text);
            } else {
                EXPECT_EQ(result.show, Show::Nothing);
                EXPECT_EQ(result.text, "");
            }
        }
    }
}

TEST_F(UpdateCheck, SendsOneUncachedGetWithTheProgramsAgent)
{
    // Fetch returns 1 on success. The server records every request, so the one for this path is
    // picked out and lowercased, which makes the header checks case-insensitive.
    CWebGrabber grabber;
    QString text;
    ASSERT_EQ(grabber.Fetch(server_->Url("/equal.xml"), text), 1);
    QByteArray request;
    for (const QByteArray& r : server_->Requests()) {
        if (r.startsWith("GET /equal.xml "))
            request = r.toLower();
    }
    ASSERT_FALSE(request.isEmpty());
    EXPECT_TRUE(request.contains("\r\nuser-agent: fendrake/2.0\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\npragma: no-cache\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\ncache-control: no-cache\r\n")) << request.toStdString();
}

TEST(WebGrabber, TakesTheBodyAsLittleEndianUtf16UpToTheLimit)
{
    // This builds 3000 characters of "A" in little-endian UTF-16, 6000 bytes, of which the grabber
    // is expected to keep 2047.
    QByteArray wide;
    for (int i = 0; i < 3000; ++i)
        wide += QByteArray("A\0", 2);
    TestHttpServer server({
        {"/big", {TestHttpServer::Ok(wide)}},
        {"/nul", {TestHttpServer::Ok(QByteArray("a\0b\0\0\0c\0", 8))}},
        {"/odd", {TestHttpServer::Ok(QByteArray("a\0B", 3))}},
        {"/mark", {TestHttpServer::Ok(TestHttpServer::Utf16(QStringLiteral("\u00e9\u4e2d")))}},
    });
    // The cases expect the body to be read up to the first NUL code unit ("ab"), a lone last byte
    // to become a character of its own ("aB"), and a byte order mark to stay in the text.
    struct Case {
        const char* path;
        QString text;
    } const cases[] = {
        {"/big", QString(2047, u'A')},
        {"/nul", QStringLiteral("ab")},
        {"/odd", QStringLiteral("aB")},
        {"/mark", QStringLiteral("\ufeff\u00e9\u4e2d")},
    };
    for (const Case& c : cases) {
        CWebGrabber grabber;
        QString text;
        EXPECT_EQ(grabber.Fetch(server.Url(c.path), text), 1) << c.path;
        EXPECT_EQ(text, c.text) << c.path;
        EXPECT_EQ(grabber.GetErrorText(), "") << c.path;
    }
}

TEST(WebGrabber, LeavesTheTextAloneOnFailure)
{
    CWebGrabber grabber(kShortTimeoutMs);
    QString text = QStringLiteral("before");
    // Failure is any return other than 1. The output must keep its old content, and an error text
    // must be set.
    EXPECT_NE(grabber.Fetch(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), text), 1);
    EXPECT_EQ(text, "before");
    EXPECT_FALSE(grabber.GetErrorText().isEmpty());
}

TEST_F(UpdateCheck, RunsOnAThreadWithoutAnEventLoop)
{
    UpdateCheckResult result;
    // A plain std::thread has no Qt event loop, so this checks that the fetch still completes and
    // parses there.
    std::thread worker([&] { result = CheckForNewVersion(true, server_->Url("/newer.xml"), kShortTimeoutMs); });
    worker.join();
    EXPECT_EQ(result.show, Show::UpdateDialog);
    EXPECT_EQ(result.text, kNewerText);
}

}  // namespace
}  // namespace fendrake
