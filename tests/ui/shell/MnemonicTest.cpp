// SPDX-License-Identifier: MIT
// The main window's Alt keys: every menu title and every visible control with an underlined
// letter has a letter of its own, so Alt plus that letter reaches it at the first press. Two
// owners of one letter make Qt cycle the focus between them instead (Alt+V went to a radio
// button of the form, never to the View menu).
#include <QAbstractButton>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>

#include "ShellTestSupport.h"
#include "ui/shell/MainFrame.h"

using namespace fendrake;

class MnemonicTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    static void Add(QHash<int, QStringList>& owners, const QString& text) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty()) owners[key[0].toCombined()] << text;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void everyAltKeyHasOneOwner_data() {
        QTest::addColumn<bool>("computers");
        QTest::newRow("computers") << true;
        QTest::newRow("IP ranges") << false;
    }
    void everyAltKeyHasOneOwner() {
        QFETCH(bool, computers);
        const QString settings = dir.filePath(QStringLiteral("settings.ini"));
        fendrake::testing::WriteDefaultOptions(dir.path(), [computers](SearchOptions& o) {
            o.ComputersSearch = computers;
        });
        MainFrameSetup setup;
        setup.settingsFile = settings;
        setup.runUpdateCheck = false;
        setup.useTray = false;
        CMainFrame frame(setup);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        QHash<int, QStringList> owners;
        for (const QAction* menu : frame.menuBar()->actions()) Add(owners, menu->text());
        for (const QAbstractButton* button : frame.findChildren<QAbstractButton*>())
            if (button->isVisible()) Add(owners, button->text());
        for (const QLabel* label : frame.findChildren<QLabel*>())
            if (label->isVisible() && label->buddy()) Add(owners, label->text());
        QStringList clashes;
        for (auto it = owners.cbegin(); it != owners.cend(); ++it)
            if (it->size() > 1) clashes << it->join(QStringLiteral(" / "));
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("; "))));
        QVERIFY(owners.size() >= 5);  // the menus at least
    }
};

QTEST_MAIN(MnemonicTest)
#include "MnemonicTest.moc"
