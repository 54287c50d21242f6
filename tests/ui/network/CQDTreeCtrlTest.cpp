// SPDX-License-Identifier: MIT
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyleOptionViewItem>
#include <QScopeGuard>
#include <QScrollBar>
#include <QLabel>
#include <QTest>

#include "FakeBrowser.h"
#include "ui/network/CQDTreeCtrl.h"

namespace fendrake {

using namespace test;

// Each private slot builds a fresh CQDTreeCtrl over its own FakeBrowser, so no test sees another's
// expansions, ticks or call counts.
class CQDTreeCtrlTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeBrowser> makeBrowser()
    {
        // There are two providers. NetBIOS holds TESTGRP (PC7, ALPHA) and an EMPTY group with
        // nothing under it, and WSD holds WORKGROUP with a second PC7, so one computer name sits
        // under both providers.
        auto b = std::make_shared<FakeBrowser>();
        b->set(QString(), {provider(QStringLiteral("NetBIOS")), provider(QStringLiteral("WSD"))});
        b->set(QStringLiteral("NetBIOS"), {group(QStringLiteral("TESTGRP")), group(QStringLiteral("EMPTY"))});
        b->set(QStringLiteral("TESTGRP"), {computer(QStringLiteral("\\\\PC7")), computer(QStringLiteral("\\\\ALPHA"))});
        b->set(QStringLiteral("WSD"), {group(QStringLiteral("WORKGROUP"))});
        b->set(QStringLiteral("WORKGROUP"), {computer(QStringLiteral("\\\\PC7"))});
        return b;
    }

    // Returns the first item anywhere in the loaded tree whose shown text equals label, or an
    // invalid index. Items the model has not fetched yet are not found, which is why callers poll
    // it with QTRY_VERIFY.
    static QModelIndex find(const QAbstractItemModel& m, const QString& label)
    {
        // Computers are passed to computer() with two leading backslashes but are looked up as
        // "PC7" or the bare long name, so the model shows them without that prefix.
        const QModelIndexList hits = m.match(m.index(0, 0), Qt::DisplayRole, label, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return hits.isEmpty() ? QModelIndex() : hits.first();
    }

    // Gives the point, in viewport coordinates like visualRect, where the style draws the item's
    // check box, so a mouse click lands on it whatever the style.
    static QPoint checkBoxAt(CQDTreeCtrl& tree, const QModelIndex& index)
    {
        QStyleOptionViewItem option;
        option.initFrom(&tree);
        option.rect = tree.visualRect(index);
        // Without this feature the style lays out no indicator, and the returned rectangle would
        // not mark the box.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree).center();
    }

private slots:
    // Each image is drawn, and no two of the five look alike (the root and the providers once
    // shared one fall-back picture when the icon theme had none).
    void theFiveImagesAreDrawnAndDistinct()
    {
        CQDTreeCtrl tree(nullptr, makeBrowser());
        const QList<QIcon> icons = NetTreeImages(tree.style());
        QCOMPARE(icons.size(), 5);
        QList<QImage> pictures;
        for (const QIcon& icon : icons) {
            const QImage picture = icon.pixmap(16, 16).toImage();
            QVERIFY(!picture.isNull());
            QVERIFY2(picture != QImage(picture.size(), picture.format()), "an empty picture");
            pictures << picture;
        }
        // Five images give ten pairs, and each pair is compared once because b starts after a.
        for (int a = 0; a < pictures.size(); ++a) {
            for (int b = a + 1; b < pictures.size(); ++b)
                QVERIFY2(pictures[a] != pictures[b], qPrintable(QStringLiteral("images %1 and %2 look alike").arg(a).arg(b)));
        }
    }

    // A long computer name deep in the narrow tree is shown whole, with a scroll bar, not cut;
    // with short names the one column spans the tree, so a selected row does too.
    void aLongNameScrollsSidewaysInsteadOfBeingCut()
    {
        auto b = makeBrowser();
        const QString longName = QStringLiteral("STORAGE-BOX-IN-THE-BASEMENT-RACK-7");
        // Replaces WORKGROUP's PC7 with one long name and leaves the rest of the tree as built.
        b->set(QStringLiteral("WORKGROUP"), {computer(QStringLiteral("\\\\") + longName)});
        CQDTreeCtrl tree(nullptr, b);
        // 200 pixels is narrower than the long label, so only scrolling can show it whole.
        tree.resize(200, 300);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.expand(tree.netModel().rootIndex());
        QTRY_VERIFY(!tree.progressShown());
        // Before the long name is loaded, the single column is stretched to exactly the viewport
        // width, leaving nothing to scroll.
        QTRY_COMPARE(tree.header()->sectionSize(0), tree.viewport()->width());
        QCOMPARE(tree.horizontalScrollBar()->maximum(), 0);
        // Loads every level of the model; the view's own expansion of the root would not reach
        // WORKGROUP's computer.
        tree.netModel().expandAll(tree.netModel().rootIndex());
        QModelIndex item;
        QTRY_VERIFY((item = find(*tree.model(), longName)).isValid());
        QTRY_VERIFY(tree.horizontalScrollBar()->maximum() > 0);
        // This is the width the label's text needs in the tree's font; the item rectangle must
        // exceed it for the name to be uncut.
        const int needed = tree.fontMetrics().horizontalAdvance(longName);
        QVERIFY2(tree.visualRect(item).width() > needed,
                 qPrintable(QStringLiteral("%1 px for a label of %2 px").arg(tree.visualRect(item).width()).arg(needed)));
    }

    void expandingShowsTheProgressUntilTheChildrenArrive()
    {
        auto b = makeBrowser();
        CQDTreeCtrl tree(nullptr, b);
        tree.resize(300, 400);
        tree.show();
        // From here FakeBrowser holds every read back, so the root stays without children and the
        // progress stays up.
        b->closeGate();
        // A failed check below must not leave the read waiting at the gate (and the test hung).
        const auto reopen = qScopeGuard([&b] { b->openGate(); });
        // The root counts as expanded while its children are still on the way.
        tree.expand(tree.netModel().rootIndex());
        QVERIFY(tree.progressShown());
        QVERIFY(tree.isExpanded(tree.netModel().rootIndex()));
        // In a tree narrower than the text the text wraps inside the tree, none of it cut.
        auto* progress = tree.findChild<QLabel*>(QStringLiteral("networkProgress"));
        QVERIFY(progress);
        // At 120 pixels the progress text is forced to wrap.
        tree.resize(120, 400);
        QVERIFY(progress->geometry().left() >= 0 && progress->geometry().right() < tree.width());
        // This is the width left for text after the label's margin on both sides and its contents
        // margins, the width that word wrapping works with.
        const int textWidth = progress->width() - 2 * progress->margin() - progress->contentsMargins().left() -
                              progress->contentsMargins().right();
        // The 10000-pixel-tall box leaves the height unbounded, so the result is the height of the
        // wrapped text alone.
        const QRect needed = progress->fontMetrics().boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, progress->text());
        QVERIFY2(needed.height() + 2 * progress->margin() <= progress->height(),
                 qPrintable(QStringLiteral("%1 px of text in a label %2 px high").arg(needed.height()).arg(progress->height())));
        tree.resize(300, 400);
        // Lets the held read finish; the guard's later openGate then has nothing left to release.
        b->openGate();
        QTRY_VERIFY(!tree.progressShown());
        // The two rows are the providers, NetBIOS and WSD.
        QCOMPARE(tree.model()->rowCount(tree.netModel().rootIndex()), 2);

        // An empty workgroup loses its expand button and is not left expanded.
        const QModelIndex nb = find(*tree.model(), QStringLiteral("NetBIOS"));
        tree.expand(nb);
        QTRY_VERIFY(find(*tree.model(), QStringLiteral("EMPTY")).isValid());
        const QModelIndex empty = find(*tree.model(), QStringLiteral("EMPTY"));
        // makeBrowser gives EMPTY no children, so this expansion finds none.
        tree.expand(empty);
        QTRY_VERIFY(!tree.model()->hasChildren(empty));
        QVERIFY(!tree.isExpanded(empty));
    }

    void clickingACheckBoxTicksTheSubtreeAndCollectsItsComputers()
    {
        auto b = makeBrowser();
        CQDTreeCtrl tree(nullptr, b);
        tree.resize(300, 400);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.expand(tree.netModel().rootIndex());
        QTRY_VERIFY(find(*tree.model(), QStringLiteral("NetBIOS")).isValid());
        const QModelIndex nb = find(*tree.model(), QStringLiteral("NetBIOS"));
        // Ticking NetBIOS covers TESTGRP and EMPTY but not WSD, so WSD's PC7 plays no part here.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, checkBoxAt(tree, nb));
        QVERIFY(tree.netModel().isTicked(nb));
        // The expected order is ALPHA, PC7, although TESTGRP lists PC7 first, and the names come
        // without backslashes.
        QTRY_COMPARE(tree.collectTickedComputers(), (QStringList{QStringLiteral("ALPHA"), QStringLiteral("PC7")}));
        // Ticking loads the subtree by expanding it, so its groups are left open.
        QVERIFY(tree.isExpanded(find(*tree.model(), QStringLiteral("TESTGRP"))));
    }

    void expandAllOnceTicksStoredComputersEverywhereAndCollapsesAgain()
    {
        auto b = makeBrowser();
        CQDTreeCtrl tree(nullptr, b);
        tree.show();
        // Lower case on purpose: the stored name still matches the shown PC7.
        tree.tickComputers({QStringLiteral("pc7")});
        // Loads the whole network once, so the stored name can be ticked in both places PC7
        // appears, and then folds the tree back.
        tree.expandAllOnce();
        QTRY_VERIFY(!tree.netModel().busy());
        QTRY_VERIFY(!tree.isExpanded(tree.netModel().rootIndex()));
        // PC7 is ticked under both providers but collected only once.
        QCOMPARE(tree.collectTickedComputers(), QStringList{QStringLiteral("PC7")});
        QVERIFY(tree.netModel().isTicked(find(*tree.model(), QStringLiteral("WORKGROUP"))));  // its only computer
        QVERIFY(!tree.netModel().isTicked(find(*tree.model(), QStringLiteral("TESTGRP"))));   // ALPHA is not listed
    }

    void rightClickSelectsOneItemAndRefreshSkipsComputersAndMultipleSelections()
    {
        auto b = makeBrowser();
        CQDTreeCtrl tree(nullptr, b);
        tree.resize(300, 400);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        // expandAllOnce loads every level, and expandAll then opens them in the view so the rows
        // have rectangles to click.
        tree.expandAllOnce();
        QTRY_VERIFY(!tree.netModel().busy());
        tree.expandAll();
        const QModelIndex grp = find(*tree.model(), QStringLiteral("TESTGRP"));
        const QModelIndex pc7 = find(*tree.model(), QStringLiteral("PC7"));
        tree.selectionModel()->select(grp, QItemSelectionModel::Select);
        tree.selectionModel()->select(pc7, QItemSelectionModel::Select);
        // Right-clicking pc7 while two rows are selected narrows the selection to that one row.
        QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualRect(pc7).center());
        QCOMPARE(tree.selectionModel()->selectedRows(), QModelIndexList{pc7});

        // Neither call reaches the browser: a computer is not refreshed, and neither is a
        // selection of two items.
        tree.refreshSelected();  // a computer
        tree.selectionModel()->select(grp, QItemSelectionModel::Select);
        tree.refreshSelected();  // two items
        // The one call is the load done by expandAllOnce.
        QCOMPARE(b->calls(QStringLiteral("TESTGRP")), 1);

        tree.selectionModel()->select(pc7, QItemSelectionModel::Deselect);
        // With TESTGRP alone selected, the action reads it again.
        tree.refreshAction()->trigger();
        QTRY_COMPARE(b->calls(QStringLiteral("TESTGRP")), 2);
        QTRY_VERIFY(!tree.netModel().busy());
        // Reloading brings back the same two computers.
        QCOMPARE(tree.model()->rowCount(grp), 2);
    }

    void collapsingMovesAHiddenSelectionToTheCollapsedItem()
    {
        auto b = makeBrowser();
        CQDTreeCtrl tree(nullptr, b);
        tree.show();
        tree.expandAllOnce();
        QTRY_VERIFY(!tree.netModel().busy());
        tree.expandAll();
        const QModelIndex grp = find(*tree.model(), QStringLiteral("TESTGRP"));
        // ALPHA is a child of TESTGRP, so collapsing TESTGRP hides the selected row.
        tree.selectionModel()->select(find(*tree.model(), QStringLiteral("ALPHA")), QItemSelectionModel::ClearAndSelect);
        tree.collapse(grp);
        QCOMPARE(tree.selectionModel()->selectedRows(), QModelIndexList{grp});
    }
};

}  // namespace fendrake

// QTEST_MAIN supplies main(), which runs every private slot in order; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(fendrake::CQDTreeCtrlTest)
#include "CQDTreeCtrlTest.moc"
