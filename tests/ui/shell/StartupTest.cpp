// SPDX-License-Identifier: MIT
// Start-up pieces: one copy per session, the program's files, network drive texts.
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ui/shell/NetworkDrive.h"
#include "ui/shell/QuickStart.h"
#include "ui/shell/SingleInstance.h"

using namespace fendrake;

// These tests cover the single-instance lock, the bundled Quick Start page, turning typed share
// paths into smb URLs, and picking smb mounts out of a mount listing.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void secondCopyIsRefused() {
        SingleInstance first;
        QVERIFY(first.acquire());
        // The lock file must live under XDG_RUNTIME_DIR. A second SingleInstance in the same
        // process is refused and holds nothing.
        QVERIFY(SingleInstance::LockPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        SingleInstance second;
        QVERIFY(!second.acquire());
        QVERIFY(!second.held());
        QCOMPARE(SingleInstance::AlreadyRunningText(), QStringLiteral("Fendrake is already running."));
    }

    void lockOfADeadCopyIsTakenOver() {
        // A copy that was killed leaves its lock file behind, naming a process that is gone.
        QProcess gone;
        // A process that has already finished gives a pid that no longer runs. 999999 is used when
        // processId() gives 0.
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForFinished());
        const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
        QFile stale(SingleInstance::LockPath());
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The lock file is written as three lines: pid, program name and this machine's host name.
        stale.write(QByteArray::number(deadPid) + "\nfendrake\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        stale.close();
        SingleInstance instance;
        QVERIFY(instance.acquire());
    }

    void quickStartPageShips() {
        const QString path = QuickStartPagePath();
        QVERIFY(!path.isEmpty());
        QFile page(path);
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(page.readAll().contains("Quick Start"));
    }

    void shareUrls_data() {
        QTest::addColumn<QString>("input");
        // An empty url means ShareUrlFromInput returned no value, since value_or maps that to an
        // empty string. A trailing slash is dropped, outer spaces are trimmed and an inner space
        // becomes %20.
        QTest::addColumn<QString>("url");  // empty: refused
        QTest::newRow("UNC") << QStringLiteral("\\\\127.0.0.3\\docs") << QStringLiteral("smb://127.0.0.3/docs");
        QTest::newRow("forward slashes") << QStringLiteral("//host/share/") << QStringLiteral("smb://host/share");
        QTest::newRow("URL") << QStringLiteral(" smb://host/My Share ") << QStringLiteral("smb://host/My%20Share");
        QTest::newRow("host only") << QStringLiteral("\\\\host") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("garbage") << QStringLiteral("::\\/??") << QString();
    }
    void shareUrls() {
        QFETCH(QString, input);
        QFETCH(QString, url);
        const auto result = ShareUrlFromInput(input);
        QCOMPARE(result.value_or(QString()), url);
    }

    void smbMountsFromGioList() {
        // Only smb mount URLs are kept, in listing order, with their trailing slash. Drive lines,
        // detail lines and the sftp mount are ignored, and an empty listing gives an empty list.
        const QString listing = QStringLiteral(
            "Drive(0): Disk\n"
            "Mount(0): docs on 127.0.0.3 -> smb://127.0.0.3/docs/\n"
            "  Type: GDaemonMount\n"
            "Mount(1): sftp for me -> sftp://me@box/\n"
            "Mount(2): public on 127.0.0.2 -> smb://127.0.0.2/public/\n");
        QCOMPARE(SmbMountsFromList(listing),
                 QStringList({QStringLiteral("smb://127.0.0.3/docs/"), QStringLiteral("smb://127.0.0.2/public/")}));
        QCOMPARE(SmbMountsFromList(QString()), QStringList());
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
