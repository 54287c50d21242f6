// SPDX-License-Identifier: MIT
// The log pane: which lines it shows at each logging level, their prefixes and order, the
// icons, the striped background and the column as wide as the pane minus 25 pixels.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QHeaderView>
#include <QTableView>

#include "settings/IniSettingsStore.h"
#include "settings/ProgramSettings.h"
#include "ui/common/DesktopContext.h"
#include "ui/shell/LogsForm.h"

using namespace fendrake;

class LogsFormTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // store and settings are rebuilt by init before every test, so no test sees another's settings
    // file.
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<ProgramSettings> settings;
    DesktopContext context;

    // The messages of the shown lines, newest first (the stamp before " - " cut off).
    static QStringList Messages(const CLogsForm& pane) {
        QStringList out;
        for (int row = 0; row < pane.lineCount(); ++row) {
            const QString line = pane.model()->index(row).data().toString();
            // The + 3 skips the three characters of " - ", leaving only the message after the
            // stamp.
            out << line.mid(line.indexOf(QStringLiteral(" - ")) + 3);
        }
        return out;
    }

    // Builds four entries with levels 0 to 3, all from worker -1, then a folder message from
    // worker 3 that has no entry. The same list serves the batched and the one-at-a-time paths in
    // levelFilter.
    static std::vector<LogMessage> OneOfEachLevel() {
        std::vector<LogMessage> messages;
        for (int level = 0; level < 4; ++level)
            messages.push_back({-1, std::make_unique<LogEntry>(level, QStringLiteral("level %1").arg(level), 0, 0), nullptr});
        messages.push_back({3, nullptr, std::make_unique<QString>(QStringLiteral("\\\\h\\s\\dir"))});
        return messages;
    }

    // The pane has one column, so the width of header section 0 is the width of every row.
    static int RowWidth(const CLogsForm& pane) { return pane.view()->horizontalHeader()->sectionSize(0); }

private slots:
    // Runs before each test function: it gives a fresh IniSettingsStore on s.ini in the temporary
    // folder and resets the context so that it points at the new settings.
    void init() {
        store = std::make_unique<IniSettingsStore>(dir.filePath(QStringLiteral("s.ini")));
        settings = std::make_unique<ProgramSettings>(*store);
        context = DesktopContext{};
        context.settings = settings.get();
    }

    // Each level hides the entries below it. Only level 0 also keeps the folder line, which
    // carries the "(3) " prefix of worker 3.
    void levelFilter_data() {
        QTest::addColumn<int>("logLevel");
        QTest::addColumn<QStringList>("shown");
        // Newest on top; "Searching in" lines only at level 0.
        QTest::newRow("level 0: everything") << 0
            << QStringList{QStringLiteral("(3) Searching in \\\\h\\s\\dir"), QStringLiteral("level 3"),
                           QStringLiteral("level 2"), QStringLiteral("level 1"), QStringLiteral("level 0")};
        QTest::newRow("level 1: no Searching in") << 1
            << QStringList{QStringLiteral("level 3"), QStringLiteral("level 2"), QStringLiteral("level 1")};
        QTest::newRow("level 2") << 2 << QStringList{QStringLiteral("level 3"), QStringLiteral("level 2")};
        QTest::newRow("level 3: search start and end only") << 3 << QStringList{QStringLiteral("level 3")};
    }
    void levelFilter() {
        QFETCH(int, logLevel);
        QFETCH(QStringList, shown);
        // Set before either pane is built, so both panes see the same level.
        settings->performance.LogLevel = logLevel;
        CLogsForm batched(context);
        batched.addMessages(OneOfEachLevel());
        QCOMPARE(Messages(batched), shown);

        // One at a time, as AddEntry and AddSearchingIn, gives the same lines.
        CLogsForm single(context);
        // A message with an entry goes to AddEntry; one without an entry carries a folder for
        // AddSearchingIn.
        for (LogMessage& m : OneOfEachLevel()) {
            if (m.entry)
                single.AddEntry(m.worker, *m.entry);
            else
                single.AddSearchingIn(m.worker, *m.folder);
        }
        QCOMPARE(Messages(single), shown);
    }

    // Workers 0 and 12 get a "(n) " prefix, while -1 and -7 get none. Lines come back newest
    // first, so the folder line added last is row 0 and the worker -1 line is row 4.
    void prefixesAndOrder() {
        CLogsForm pane(context);
        const LogEntry entry(1, QStringLiteral("Host \\\\a is online"), 3, 0x009600);
        pane.AddEntry(-1, entry);
        pane.AddEntry(0, entry);
        pane.AddEntry(12, entry);
        pane.AddEntry(-7, entry);
        pane.AddSearchingIn(0, QStringLiteral("\\\\a\\s"));
        QCOMPARE(Messages(pane), QStringList({QStringLiteral("(0) Searching in \\\\a\\s"),
                                              QStringLiteral("Host \\\\a is online"),
                                              QStringLiteral("(12) Host \\\\a is online"),
                                              QStringLiteral("(0) Host \\\\a is online"),
                                              QStringLiteral("Host \\\\a is online")}));
        // Each line is "<date> <time> - <message>".
        const QString line = pane.model()->index(0).data().toString();
        // The stamp holds a space between date and time, so the first space must come before " -
        // ", and " - " must not start the line.
        QVERIFY2(line.indexOf(QStringLiteral(" - ")) > 0 && line.indexOf(QLatin1Char(' ')) < line.indexOf(QStringLiteral(" - ")),
                 qPrintable(line));
        // Row 1 is the entry from worker -7; the colour given to LogEntry comes back unchanged
        // through ColourRole.
        QCOMPARE(pane.model()->index(1).data(LogModel::ColourRole).toUInt(), 0x009600u);
        pane.Clear();
        QCOMPARE(pane.lineCount(), 0);
    }

    void icons() {
        CLogsForm pane(context);
        // There are 11 line icons, so valid image indexes run from 0 to 10. In the loop below, 0
        // and 10 get an icon, while 11, -1 and 1000 get none.
        QCOMPARE(CLogsForm::LineIcons().size(), std::size_t(11));
        for (const QIcon& icon : CLogsForm::LineIcons()) QVERIFY(!icon.pixmap(16, 16).isNull());
        for (int image : {0, 10, 11, -1, 1000}) pane.AddLine(QStringLiteral("image %1").arg(image), image, 0);
        // Rows are newest first: 1000, -1, 11, 10, 0.
        const QList<bool> hasIcon = {false, false, false, true, true};
        for (int row = 0; row < 5; ++row)
            QCOMPARE(pane.model()->index(row).data(Qt::DecorationRole).value<QIcon>().isNull(), !hasIcon[row]);
    }

    // The column follows the pane at width minus 25: 425 gives 400 and 700 gives 675. QTRY is used
    // after the resize because the new width arrives through events.
    void columnIsPaneWidthMinus25AndStriped() {
        CLogsForm pane(context);
        pane.resize(425, 200);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(pane.columnWidth(), 400);
        pane.AddLine(QStringLiteral("a line"), 0, 0);
        QCOMPARE(RowWidth(pane), 400);
        // Waits until the row is at least one font line high, so the text is not clipped.
        QTRY_VERIFY(pane.view()->visualRect(pane.model()->index(0)).height() >= pane.fontMetrics().height());
        pane.resize(700, 200);
        QTRY_COMPARE(pane.columnWidth(), 675);
        QVERIFY(pane.view()->horizontalHeader()->height() < 40);  // a heading, not a pane
        QTRY_COMPARE(RowWidth(pane), 675);
        QCOMPARE(pane.view()->model()->columnCount(), 1);
        QCOMPARE(pane.view()->model()->headerData(0, Qt::Horizontal).toString(), QString());
        // Base and AlternateBase are both compared with this one colour.
        const QColor background(255, 253, 250);
        QCOMPARE(pane.view()->palette().color(QPalette::Base), background);
        QCOMPARE(pane.view()->palette().color(QPalette::AlternateBase), background);
    }

    void modelStaysConsistentUnderBatches() {
        LogModel model;
        // The tester checks every signal and index the model emits during the batches, the empty
        // batch and the clear below, and fails the test on any inconsistency.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int batch = 0; batch < 3; ++batch) {
            std::vector<LogModel::Line> lines;
            for (int i = 0; i < 4; ++i) lines.push_back({QStringLiteral("%1.%2").arg(batch).arg(i), i, 0});
            model.addLines(std::move(lines));
        }
        // Three batches of four make 12 rows. Newest first puts the last line added, "2.3", at row
        // 0 and the first, "0.0", at row 11.
        QCOMPARE(model.rowCount(), 12);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("2.3"));  // the newest
        QCOMPARE(model.index(11).data().toString(), QStringLiteral("0.0"));
        // An empty batch must not disturb the model before clear empties it.
        model.addLines({});
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(LogsFormTest)
#include "LogsFormTest.moc"
