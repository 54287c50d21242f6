// SPDX-License-Identifier: MIT
// The results list model: rows built once, batches, sorting rules, model consistency.
#include <QAbstractItemModelTester>
#include <QImage>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "results/ResultColumns.h"
#include "ui/results/ResultsModel.h"
#include "ui/results/TypeIcons.h"

using namespace fendrake;

namespace {

// The defaults give a 1024-byte text file in one shared location, with zero times, no attribute
// bits and no archive flag; a case names only the fields it varies.
struct Rec {
    const char* name;
    const char* location = "\\\\HOST\\share\\dir";
    quint64 size = 1024;
    qint64 created = 0;
    qint64 changed = 0;
    const char* type = "Text Document";
    quint32 attributes = 0;
    bool member = false;
};

// The returned vector owns the records; the pointers a model gets through pointers() come from it.
std::vector<std::unique_ptr<ResultRecord>> records(std::initializer_list<Rec> list)
{
    std::vector<std::unique_ptr<ResultRecord>> out;
    for (const Rec& r : list) {
        auto record = std::make_unique<ResultRecord>();
        record->name = QString::fromUtf8(r.name);
        record->location = QString::fromUtf8(r.location);
        record->size = r.size;
        record->created = r.created;
        record->changed = r.changed;
        record->typeName = QString::fromUtf8(r.type);
        record->setAttributeBits(r.attributes);
        record->inArchive = r.member;
        out.push_back(std::move(record));
    }
    return out;
}

std::vector<const ResultRecord*> pointers(const std::vector<std::unique_ptr<ResultRecord>>& owned)
{
    std::vector<const ResultRecord*> out;
    for (const auto& r : owned)
        out.push_back(r.get());
    return out;
}

// Reads the display text of one column for every row, in the model's current row order, so it
// shows the effect of a sort.
QStringList column(const ResultsModel& model, int id)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.cellText(row, id);
    return out;
}

}  // namespace

class ResultsModelTest : public QObject {
    Q_OBJECT
private slots:
    void rowTextsAreTheDisplayForms();
    void batchesAreOneInsertionEach();
    void largeBatchesGoInOverTurnsInOrder();
    void foldedComparison_data();
    void foldedComparison();
    void sortClicks();
    void sortKeys_data();
    void sortKeys();
    void longTextsSortAsTheFoldedComparison_data();
    void longTextsSortAsTheFoldedComparison();
    void selectionFollowsItsFilesThroughASort();
    void emptyListClickChangesNothing();
    void rowsAfterSortAreAppendedUnsorted();
    void clearKeepsSortStateAndPassesTester();
    void typeIconsFromThemeElseBundled_data();
    void typeIconsFromThemeElseBundled();
};

// The size column shows whole kilobytes rounded up and never below 1: 1536 is 1.5 KB and shows
// "2", while both 0 and 511 show "1".
void ResultsModelTest::rowTextsAreTheDisplayForms()
{
    const auto owned = records({{"a.txt", "\\\\HOST\\share\\dir", 1536, 1000, 2000, "Text Document",
                                 kAttrHidden | kAttrReadOnly | kAttrArchive},
                                {"b.txt", "\\\\HOST\\share\\dir", 0},
                                {"c.doc", "\\\\HOST\\share\\x.zip", 511, 0, 0, "Word", kAttrDirectory | kAttrSystem, true}});
    ResultsModel model;
    model.append(pointers(owned));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.cellText(0, kColumnName), QStringLiteral("a.txt"));
    QCOMPARE(model.cellText(0, kColumnLocation), QStringLiteral("\\\\HOST\\share\\dir"));
    QCOMPARE(model.cellText(0, kColumnSize), QStringLiteral("2"));
    QCOMPARE(model.cellText(1, kColumnSize), QStringLiteral("1"));
    QCOMPARE(model.cellText(2, kColumnSize), QStringLiteral("1"));
    QCOMPARE(model.cellText(0, kColumnType), QStringLiteral("Text Document"));
    QCOMPARE(model.cellText(0, kColumnCreated), DateText(1000));
    QCOMPARE(model.cellText(0, kColumnChanged), DateText(2000));
    // Attribute letters appear in a fixed order regardless of the bit values: hidden, archive and
    // read-only give "HAR".
    QCOMPARE(model.cellText(0, kColumnAttributes), QStringLiteral("HAR"));
    QCOMPARE(model.cellText(2, kColumnAttributes), QStringLiteral("DS"));
    // Column ids outside the known columns, such as 7 and -1, give an empty text.
    QCOMPARE(model.cellText(0, 7), QString());
    QCOMPARE(model.cellText(0, -1), QString());
    QCOMPARE(model.row(2).inArchive, quint8(1));
    // Files of one folder share one location text; rows of one type share one icon entry.
    QCOMPARE(model.row(0).locationText.constData(), model.row(1).locationText.constData());
    QCOMPARE(model.row(0).iconIndex, model.row(1).iconIndex);
    QVERIFY(model.row(0).iconIndex != model.row(2).iconIndex);
    // A folder next to a file of the same type text keeps an entry of its own, both ways round.
    const auto mixed = records({{"d", "\\\\HOST\\share", 0, 0, 0, "", kAttrDirectory},
                                {"e", "\\\\HOST\\share", 0, 0, 0, ""},
                                {"f", "\\\\HOST\\share", 0, 0, 0, "", kAttrDirectory}});
    model.append(pointers(mixed));
    QVERIFY(model.row(3).iconIndex != model.row(4).iconIndex);
    QCOMPARE(model.row(5).iconIndex, model.row(3).iconIndex);
    QCOMPARE(model.data(model.index(0, kColumnSize), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
             Qt::AlignRight);
    QVERIFY(!model.data(model.index(0, kColumnName), Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(model.headerData(kColumnSize, Qt::Horizontal).toString(), QStringLiteral("Size(KB)"));
}

// The empty batch must emit no signal. The null entry must be skipped: the second real batch adds
// 3 rows, so rowsInserted carries first = 3 and last = 5, and the total is 6 rows from 2
// insertions.
void ResultsModelTest::batchesAreOneInsertionEach()
{
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const auto first = records({{"a"}, {"b"}, {"c"}});
    model.append(pointers(first));
    model.append({});
    std::vector<const ResultRecord*> withNull = pointers(first);
    withNull.insert(withNull.begin() + 1, nullptr);
    model.append(withNull);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 3);
    QCOMPARE(inserted.at(1).at(2).toInt(), 5);
    QCOMPARE(model.rowCount(), 6);
}

void ResultsModelTest::largeBatchesGoInOverTurnsInOrder()
{
    // A batch too large for one turn is built over several; later batches queue behind it, the
    // records may be gone as soon as append returns, and clear drops what is still waiting.
    const auto makeBatch = [](int first, int count) {
        std::vector<std::unique_ptr<ResultRecord>> out;
        for (int i = first; i < first + count; ++i) {
            auto record = std::make_unique<ResultRecord>();
            record->name = QStringLiteral("file %1").arg(i);
            record->location = QStringLiteral("\\\\H\\s\\%1").arg(i / 100);
            out.push_back(std::move(record));
        }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<int> batches;  // sizes, handed over one after the other
        bool flush;                // flushPending after the last
        bool clear;                // clear after the last
    };
    const Case cases[] = {
        {"one large batch", {12000}, false, false},
        {"a small batch behind a large one", {12000, 3}, false, false},
        {"flush builds the rest at once", {12000, 8000}, true, false},
        {"clear drops what waits", {12000, 8000}, false, true},
    };
    for (const Case& c : cases) {
        ResultsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        int total = 0;
        for (int size : c.batches) {
            // The temporary vector is destroyed at the end of this statement, so the model must
            // already have copied what it needs.
            model.append(pointers(makeBatch(total, size)));  // the records die here
            total += size;
            // A large batch is only copied during the call: the window's turn stays short.
            QVERIFY2(model.rowCount() + int(model.pendingCount()) == total && model.rowCount() < total, c.what);
        }
        if (c.flush) {
            const qsizetype before = inserted.size();
            model.flushPending();
            // Flushing may emit at most one further insertion for everything that was waiting.
            QVERIFY2(inserted.size() <= before + 1, c.what);
        }
        if (c.clear) {
            model.clear();
            // Running queued events after clear checks that no deferred work brings rows back.
            QCoreApplication::processEvents();
            QVERIFY2(model.rowCount() == 0 && model.pendingCount() == 0, c.what);
            continue;
        }
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events for up to 60 seconds, which lets the
        // deferred turns run.
        QTRY_VERIFY_WITH_TIMEOUT(model.pendingCount() == 0, 60000);
        QCOMPARE(model.rowCount(), total);
        int expected = 0;
        // rowsInserted carries (parent, first, last). Each insertion must start one past the
        // previous last, beginning at 0, so the rows arrive contiguous and in order.
        for (const QList<QVariant>& signal : inserted) {
            QCOMPARE(signal.at(1).toInt(), expected);
            expected = signal.at(2).toInt() + 1;
        }
        QCOMPARE(expected, total);
        // Spot checks at row 0, row 1, the middle and the last row. Row 6000, for example, must
        // read "file 6000" with location "\\H\s\60".
        for (int row : {0, 1, total / 2, total - 1}) {
            QCOMPARE(model.cellText(row, kColumnName), QStringLiteral("file %1").arg(row));
            QCOMPARE(model.cellText(row, kColumnLocation), QStringLiteral("\\\\H\\s\\%1").arg(row / 100));
        }
    }
}

// sign is the expected sign of CompareFolded(a, b).
void ResultsModelTest::foldedComparison_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("case of A-Z is folded") << QStringLiteral("ReadMe.TXT") << QStringLiteral("readme.txt") << 0;
    QTest::newRow("underscore before letters") << QStringLiteral("_x") << QStringLiteral("a") << -1;
    // Only A to Z is folded, to lower case. "A" folds to 'a' (0x61), which is above '_' (0x5F), so
    // "_x" sorts first even though unfolded 'A' (0x41) is below '_'.
    QTest::newRow("underscore before folded capitals") << QStringLiteral("_x") << QStringLiteral("A") << -1;
    QTest::newRow("prefix first") << QStringLiteral("ab") << QStringLiteral("abc") << -1;
    // Outside A to Z, code units are compared unfolded: U+00C4 is below U+00E4, and 'z' (0x7A) is
    // below U+00E4.
    QTest::newRow("other letters not folded") << QStringLiteral("\u00c4") << QStringLiteral("\u00e4") << -1;
    QTest::newRow("code units beyond letters") << QStringLiteral("z") << QStringLiteral("\u00e4") << -1;
    QTest::newRow("empty texts") << QString() << QString() << 0;
}

void ResultsModelTest::foldedComparison()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int forward = CompareFolded(a, b);
    const int backward = CompareFolded(b, a);
    // (x > 0) - (x < 0) reduces any result to -1, 0 or 1. Checking both argument orders also
    // requires the comparison to be antisymmetric.
    QCOMPARE((forward > 0) - (forward < 0), sign);
    QCOMPARE((backward > 0) - (backward < 0), -sign);
}

void ResultsModelTest::sortClicks()
{
    const auto owned = records({{"b"}, {"c"}, {"a"}});
    ResultsModel model;
    model.append(pointers(owned));
    // Each expected click gives the column, the direction after the click and, when given, the
    // name order.
    struct Click {
        int column;
        bool descending;
        QStringList names;
    };
    const Click clicks[] = {
        {kColumnName, true, {"c", "b", "a"}},   // first click: descending
        {kColumnName, false, {"a", "b", "c"}},  // second: ascending
        {kColumnName, true, {"c", "b", "a"}},   // and flips again
        {kColumnSize, true, {}},                // another column starts descending
    };
    for (const Click& click : clicks) {
        QVERIFY(model.sortByColumn(click.column));
        QCOMPARE(model.sortColumn(), click.column);
        QCOMPARE(model.descending(), click.descending);
        if (!click.names.isEmpty())
            QCOMPARE(column(model, kColumnName), click.names);
    }
}

void ResultsModelTest::sortKeys_data()
{
    QTest::addColumn<int>("columnId");
    QTest::addColumn<QStringList>("ascendingNames");
    // Each case's rows differ in the sorted column; names tell the expected order.
    QTest::newRow("name: underscore first, A-Z folded") << int(kColumnName) << QStringList{"_z", "a1", "B2", "c3"};
    QTest::newRow("location") << int(kColumnLocation) << QStringList{"loc-a", "loc-B", "loc-c", "loc-_"};
    // Sizes of 9, 10 and 100 KB would sort as "10", "100", "9" if compared as text; "huge" is 2^60
    // bytes.
    QTest::newRow("size as a number, not as text") << int(kColumnSize) << QStringList{"9k", "10k", "100k", "huge"};
    QTest::newRow("type") << int(kColumnType) << QStringList{"t-a", "t-B", "t-c", "t-_"};
    // As unsigned low 32 bits, c1 keeps 1 from 2^32 + 1, c-big is 4000000000, just under 2^32, and
    // c-neg's -1 becomes 4294967295, the largest.
    QTest::newRow("created low 32 bits unsigned") << int(kColumnCreated) << QStringList{"c0", "c1", "c-big", "c-neg"};
    QTest::newRow("changed low 32 bits unsigned") << int(kColumnChanged) << QStringList{"m0", "m1", "m-big", "m-neg"};
    // The attribute texts "", "A", "DH" and "H" are expected in plain text order.
    QTest::newRow("attribute letters") << int(kColumnAttributes) << QStringList{"none", "A", "DH", "H"};
}

void ResultsModelTest::sortKeys()
{
    QFETCH(int, columnId);
    QFETCH(QStringList, ascendingNames);
    std::vector<std::unique_ptr<ResultRecord>> owned;
    switch (columnId) {
    case kColumnName:
        owned = records({{"c3"}, {"_z"}, {"B2"}, {"a1"}});
        break;
    case kColumnLocation:
        // The location "~" (0x7E) follows the folded letters, which is why "loc-_" sorts last; the
        // type case uses "~" the same way.
        owned = records({{"loc-c", "\\\\H\\s\\c"}, {"loc-_", "\\\\H\\s\\~"}, {"loc-a", "\\\\H\\s\\a"}, {"loc-B", "\\\\H\\s\\B"}});
        break;
    case kColumnSize:
        owned = records({{"100k", "l", 100 * 1024}, {"9k", "l", 9 * 1024}, {"huge", "l", 1ull << 60}, {"10k", "l", 10 * 1024}});
        break;
    case kColumnType:
        owned = records({{"t-c", "l", 1, 0, 0, "c"}, {"t-_", "l", 1, 0, 0, "~"}, {"t-B", "l", 1, 0, 0, "B"}, {"t-a", "l", 1, 0, 0, "a"}});
        break;
    case kColumnCreated:
        // -1 is 0xFFFFFFFF in 32 bits: the newest; 2^32 + 1 keeps only its low 1.
        owned = records({{"c-neg", "l", 1, -1}, {"c1", "l", 1, (1ll << 32) + 1}, {"c0", "l", 1, 0}, {"c-big", "l", 1, 4000000000}});
        break;
    case kColumnChanged:
        owned = records({{"m-neg", "l", 1, 0, -1}, {"m1", "l", 1, 0, (1ll << 32) + 1}, {"m0", "l", 1, 0, 0}, {"m-big", "l", 1, 0, 4000000000}});
        break;
    case kColumnAttributes:
        owned = records({{"H", "l", 1, 0, 0, "t", kAttrHidden}, {"DH", "l", 1, 0, 0, "t", kAttrDirectory | kAttrHidden},
                         {"none"}, {"A", "l", 1, 0, 0, "t", kAttrArchive}});
        break;
    }
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(pointers(owned));
    // The first click on a column sorts descending, so the expected names are the ascending list
    // reversed; the second click sorts ascending.
    model.sortByColumn(columnId);
    QStringList descending = ascendingNames;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(column(model, kColumnName), descending);
    model.sortByColumn(columnId);
    QCOMPARE(column(model, kColumnName), ascendingNames);
}

void ResultsModelTest::longTextsSortAsTheFoldedComparison_data()
{
    QTest::addColumn<int>("columnId");
    QTest::newRow("name") << int(kColumnName);
    QTest::newRow("location") << int(kColumnLocation);
}

void ResultsModelTest::longTextsSortAsTheFoldedComparison()
{
    // Texts made to meet every edge of a sort that compares texts piece by piece: long shared
    // prefixes, lengths around multiples of 8, case pairs, "_" and letters beyond ASCII,
    // duplicates and the empty text.
    QFETCH(int, columnId);
    const char16_t units[] = {u'a', u'A', u'b', u'B', u'_', u'z', u'Z', u'\u00e9', u'\u00c9', u'\u4e2d', u'0'};
    const QString prefixes[] = {QString(), QStringLiteral("report_"), QStringLiteral("REPORT_2024_"),
                                QStringLiteral("report_2024_12_13_")};
    // A fixed seed for a linear congruential step makes the same 800 texts on every run; the shift
    // drops the weak low bits.
    quint32 seed = 7;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::vector<std::unique_ptr<ResultRecord>> owned;
    QStringList texts;
    for (int i = 0; i < 800; ++i) {
        QString text = prefixes[next() % 4];
        // The lengths run from 0 to 18. Together with the empty prefix, this can produce the empty
        // text and many exact duplicates.
        const int length = int(next() % 19);
        for (int c = 0; c < length; ++c)
            text += QChar(units[next() % std::size(units)]);
        texts << text;
        auto record = std::make_unique<ResultRecord>();
        // The other text column gets a constant or the index, so that only the column under test
        // decides the order.
        record->name = columnId == kColumnName ? text : QString::number(i);
        record->location = columnId == kColumnName ? QStringLiteral("l") : text;
        owned.push_back(std::move(record));
    }
    ResultsModel model;
    model.append(pointers(owned));
    // The first click sorts descending and the second ascending. Each neighbouring pair must agree
    // with CompareFolded in that direction.
    for (const bool descending : {true, false}) {
        QVERIFY(model.sortByColumn(columnId));
        QCOMPARE(model.descending(), descending);
        QStringList shown = column(model, columnId);
        for (int i = 1; i < shown.size(); ++i) {
            const int c = CompareFolded(shown[i - 1], shown[i]);
            QVERIFY2(descending ? c >= 0 : c <= 0, qPrintable(shown[i - 1] + QStringLiteral(" | ") + shown[i]));
        }
        // Sorting both lists the same way and comparing them checks that the sort neither lost nor
        // duplicated any text.
        shown.sort();
        QStringList all = texts;
        all.sort();
        QCOMPARE(shown, all);
    }
}

void ResultsModelTest::selectionFollowsItsFilesThroughASort()
{
    const auto owned = records({{"b", "l", 2}, {"d", "l", 4}, {"a", "l", 1}, {"c", "l", 3}});
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(pointers(owned));
    QItemSelectionModel selection(&model);
    const auto select = [&](int row) {
        selection.select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // Rows 0 and 2 ("b" and "a") are selected, the current index is row 1 ("d"), and a persistent
    // index tracks row 3 ("c") in the size column. Each sort must move all three with their files.
    select(0);
    select(2);
    selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
    const QPersistentModelIndex kept(model.index(3, kColumnSize));
    const auto selectedNames = [&] {
        QStringList names;
        for (const QModelIndex& index : selection.selectedRows())
            names << model.cellText(index.row(), kColumnName);
        names.sort();
        return names;
    };
    for (const int columnId : {int(kColumnName), int(kColumnSize), int(kColumnName)}) {
        model.sortByColumn(columnId);
        QCOMPARE(selectedNames(), (QStringList{"a", "b"}));
        QCOMPARE(model.cellText(selection.currentIndex().row(), kColumnName), QStringLiteral("d"));
        QCOMPARE(model.cellText(kept.row(), kColumnName), QStringLiteral("c"));
        QCOMPARE(kept.column(), int(kColumnSize));
    }
}

// A click on an empty model returns false and leaves no sort column (-1).
void ResultsModelTest::emptyListClickChangesNothing()
{
    ResultsModel model;
    QVERIFY(!model.sortByColumn(kColumnName));
    QCOMPARE(model.sortColumn(), -1);
    const auto owned = records({{"a"}, {"b"}});
    model.append(pointers(owned));
    model.sortByColumn(kColumnSize);
    model.clear();
    // After clear, a click on another column is refused, and the size column with its descending
    // direction stays in place.
    QVERIFY(!model.sortByColumn(kColumnName));
    QCOMPARE(model.sortColumn(), int(kColumnSize));
    QVERIFY(model.descending());
}

void ResultsModelTest::rowsAfterSortAreAppendedUnsorted()
{
    ResultsModel model;
    const auto first = records({{"b"}, {"d"}});
    const auto later = records({{"a"}, {"e"}});
    model.append(pointers(first));
    model.sortByColumn(kColumnName);
    model.append(pointers(later));
    // The first click sorts descending to d, b. The later rows are appended in the order given, a
    // then e, without being merged into that order.
    QCOMPARE(column(model, kColumnName), (QStringList{"d", "b", "a", "e"}));
}

void ResultsModelTest::clearKeepsSortStateAndPassesTester()
{
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto owned = records({{"x"}, {"y"}, {"z"}});
    model.append(pointers(owned));
    model.sortByColumn(kColumnName);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    model.append(pointers(owned));
    QCOMPARE(model.rowCount(), 3);
    // Clear removes the rows but keeps the sort column, and the tester checks the model's signals
    // throughout.
    QCOMPARE(model.sortColumn(), int(kColumnName));
}

void ResultsModelTest::typeIconsFromThemeElseBundled_data()
{
    // The theme the test makes has only the icons "text-x-generic" (a generic one) and
    // "application-pdf" (a type's own); every other type gets the program's bundled icon.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("themed");   // the theme icon expected, or empty
    QTest::addColumn<QString>("bundled");  // else the bundled icon expected
    QTest::newRow("generic theme icon") << "notes.txt" << false << "text-x-generic" << "";
    QTest::newRow("own theme icon") << "paper.pdf" << false << "application-pdf" << "";
    QTest::newRow("image") << "photo.jpg" << false << "" << "image";
    QTest::newRow("audio") << "song.mp3" << false << "" << "audio";
    QTest::newRow("video") << "clip.mp4" << false << "" << "video";
    QTest::newRow("archive") << "pack.zip" << false << "" << "archive";
    QTest::newRow("spreadsheet") << "sheet.ods" << false << "" << "spreadsheet";
    QTest::newRow("document") << "letter.odt" << false << "" << "document";
    QTest::newRow("presentation") << "slides.odp" << false << "" << "presentation";
    QTest::newRow("script") << "run.sh" << false << "" << "script";
    QTest::newRow("font") << "face.ttf" << false << "" << "font";
    QTest::newRow("unknown extension") << "data.qqqzz" << false << "" << "file";
    QTest::newRow("no extension") << "blob" << false << "" << "file";
    QTest::newRow("known name, a text type") << "README" << false << "text-x-generic" << "";
    QTest::newRow("folder") << "docs" << true << "" << "folder";
}

void ResultsModelTest::typeIconsFromThemeElseBundled()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(QString, themed);
    QFETCH(QString, bundled);
    // Builds a throwaway icon theme with one fixed 16x16 mimetypes folder holding two red PNGs.
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    const QString dir = themes.path() + QStringLiteral("/fktest");
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/16x16/mimetypes")));
    QFile index(dir + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=fktest\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n");
    index.close();
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::red);
    for (const char* icon : {"text-x-generic", "application-pdf"})
        QVERIFY(square.save(dir + QStringLiteral("/16x16/mimetypes/%1.png").arg(QLatin1String(icon))));
    // Only the test theme is searched and the fallback paths are emptied, so no system icon can
    // satisfy a lookup. These settings are process-wide and carry over into later data rows.
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("fktest"));

    // The type text is the name, so that each case is a type of its own.
    const QByteArray utf8 = name.toUtf8();
    // One record whose type text is its name; the folder flag sets the directory attribute bit.
    const auto owned = records({{utf8.constData(), "\\\\H\\s", 1, 0, 0, utf8.constData(), folder ? kAttrDirectory : 0u}});
    ResultsModel model;
    model.append(pointers(owned));
    const QIcon icon = model.data(model.index(0, kColumnName), Qt::DecorationRole).value<QIcon>();
    QVERIFY(!icon.isNull());
    // A themed icon is identified by its theme name, so the pixel checks are skipped for it.
    if (!themed.isEmpty()) {
        QCOMPARE(icon.name(), themed);
        return;
    }
    // A bundled icon must draw (the resource is linked and SVG icons load) and be the one meant.
    const QImage shown = icon.pixmap(32).toImage();
    QVERIFY(!shown.isNull());
    QVERIFY(shown.pixelColor(16, 16).alpha() > 0 || shown.pixelColor(20, 20).alpha() > 0);
    QCOMPARE(shown, BundledTypeIcon(bundled).pixmap(32).toImage());
    for (const char* other : {"file", "text", "folder"}) {
        if (bundled != QLatin1String(other))
            QVERIFY2(shown != BundledTypeIcon(QLatin1String(other)).pixmap(32).toImage(), other);
    }
}

// QTEST_MAIN supplies the application and main function; including the .moc file is required
// because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(ResultsModelTest)
#include "ResultsModelTest.moc"
