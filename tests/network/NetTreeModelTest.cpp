// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <memory>

#include "FakeBrowser.h"
#include "network/NetTreeModel.h"

namespace fendrake {
namespace {

using namespace test;

// The fixture shares one FakeBrowser, keyed by parent remote name, with the model.
// QAbstractItemModelTester checks the model's structural invariants on every change and stops the
// test at the first violation.
class NetTreeModelTest : public testing::Test {
protected:
    NetTreeModelTest()
    {
        // The fake network has two providers. NetBIOS has four groups: TESTGRP with three
        // computers, OTHER with one, EMPTY with no entries set, and BROKEN, which fails with
        // access denied. WSD's WORKGROUP repeats PC7 in lower case, so one computer is shown under
        // two providers.
        browser->set(QString(), {provider(QStringLiteral("NetBIOS")), provider(QStringLiteral("WSD"))});
        browser->set(QStringLiteral("NetBIOS"), {group(QStringLiteral("TESTGRP")), group(QStringLiteral("OTHER")),
                                                 group(QStringLiteral("EMPTY")), group(QStringLiteral("BROKEN"))});
        browser->set(QStringLiteral("TESTGRP"), {computer(QStringLiteral("\\\\PC7")), computer(QStringLiteral("\\\\pc2")),
                                                 computer(QStringLiteral("\\\\ALPHA"))});
        browser->set(QStringLiteral("OTHER"), {computer(QStringLiteral("\\\\ZED"))});
        browser->fail(QStringLiteral("BROKEN"), NetErrorAccessDenied);
        browser->set(QStringLiteral("WSD"), {group(QStringLiteral("WORKGROUP"))});
        browser->set(QStringLiteral("WORKGROUP"), {computer(QStringLiteral("\\\\pc7")), computer(QStringLiteral("\\\\BETA"))});
    }

    // Expands the item (first expansion) and waits for its children.
    QModelIndex expand(const QModelIndex& index)
    {
        model.expandItem(index);
        // Expansion is asynchronous, so the helper waits for the model to settle; checking the
        // result turns a read that never finishes into a test failure here.
        EXPECT_TRUE(settle(model));
        return index;
    }
    // The child of parent with the label, expanding parent first.
    QModelIndex at(const QModelIndex& parent, const QString& label)
    {
        // The parent is expanded first so that rowCount counts children that have actually been
        // read. A missing label records a failure and returns an invalid index.
        expand(parent);
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex i = model.index(r, 0, parent);
            if (i.data().toString() == label)
                return i;
        }
        ADD_FAILURE() << "no item " << label.toStdString();
        return {};
    }
    // The item at the labels below the root, expanded.
    QModelIndex path(const QStringList& labels)
    {
        QModelIndex i = model.rootIndex();
        for (const QString& l : labels)
            i = at(i, l);
        // The last item is expanded too, so callers can count its children straight away.
        return expand(i);
    }
    QStringList labels(const QModelIndex& parent) const
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(parent); ++r)
            out << model.index(r, 0, parent).data().toString();
        return out;
    }
    void tick(const QModelIndex& i, bool on)
    {
        // The tick goes through setData with CheckStateRole, as a view's checkbox would. The
        // helper then waits, because a tick on a container can start reads below it.
        model.setData(i, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        EXPECT_TRUE(settle(model));
    }

    // Members are initialised in declaration order: the browser exists before the model takes it,
    // and the tester attaches only after the model is built.
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    NetTreeModel model{browser};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// TESTGRP returns PC7, pc2, ALPHA and is shown as ALPHA, pc2, PC7, a case-insensitive sort by
// label. Expanding the group again and running expandAll over the whole tree leave three rows and
// one read per container.
TEST_F(NetTreeModelTest, ChildrenArriveInLabelOrderOnceWithTheirImages)
{
    const QModelIndex root = model.rootIndex();
    EXPECT_EQ(root.data().toString(), QStringLiteral("Entire Network"));
    EXPECT_EQ(model.rowCount(root), 0);  // nothing is read before the first expansion
    EXPECT_TRUE(model.hasChildren(root));

    const QModelIndex grp = path({QStringLiteral("NetBIOS"), QStringLiteral("TESTGRP")});
    EXPECT_EQ(labels(grp), (QStringList{QStringLiteral("ALPHA"), QStringLiteral("pc2"), QStringLiteral("PC7")}));
    EXPECT_EQ(model.index(0, 0, grp).data(NetTreeModel::ImageRole).toInt(), int(ImageComputer));
    EXPECT_FALSE(model.hasChildren(model.index(0, 0, grp)));
    EXPECT_EQ(grp.data(NetTreeModel::ImageRole).toInt(), int(ImageDomain));

    // Expanding again, by a view or by an expand-all, shows no entry twice.
    expand(grp);
    model.expandAll(root);
    EXPECT_TRUE(settle(model));
    EXPECT_EQ(model.rowCount(grp), 3);
    EXPECT_EQ(browser->calls(QStringLiteral("TESTGRP")), 1);
    EXPECT_EQ(browser->calls(QString()), 1);
}

// BROKEN fails and EMPTY returns nothing. After the read, both lose their expand button and show
// no rows.
TEST_F(NetTreeModelTest, AFailedOrEmptyReadLeavesNoExpandButton)
{
    for (const QString& name : {QStringLiteral("BROKEN"), QStringLiteral("EMPTY")}) {
        const QModelIndex i = path({QStringLiteral("NetBIOS"), name});
        EXPECT_FALSE(model.hasChildren(i)) << name.toStdString();
        EXPECT_EQ(model.rowCount(i), 0);
    }
}

// Names in the computers list match labels case-insensitively. A group comes up ticked only when
// all of its computers are listed: three of three ticks TESTGRP, two of three does not. "\\PC7"
// has backslashes and so matches no label, and an empty list ticks nothing.
TEST_F(NetTreeModelTest, ListedComputersComeUpTickedAndAFullyListedGroupToo)
{
    struct Case {
        QStringList list;
        QStringList ticked;
        bool groupTicked;
    };
    const Case cases[] = {
        {{QStringLiteral("pc7")}, {QStringLiteral("PC7")}, false},
        {{QStringLiteral("PC7"), QStringLiteral("PC2"), QStringLiteral("alpha")},
         {QStringLiteral("ALPHA"), QStringLiteral("pc2"), QStringLiteral("PC7")}, true},
        {{QStringLiteral("PC7"), QStringLiteral("ALPHA")}, {QStringLiteral("ALPHA"), QStringLiteral("PC7")}, false},
        {{QStringLiteral("\\\\PC7")}, {}, false},  // matched by label, which has no backslashes
        {{}, {}, false},
    };
    for (const Case& c : cases) {
        auto b = browser;
        // Each case builds a fresh model on the same browser, so ticks from one case cannot carry
        // into the next.
        NetTreeModel m(b);
        m.setComputersList(c.list);
        m.expandItem(m.rootIndex());
        ASSERT_TRUE(settle(m));
        // Row 0 is NetBIOS, because providers are sorted by label and NetBIOS sorts before WSD.
        const QModelIndex nb = m.index(0, 0, m.rootIndex());
        m.expandItem(nb);
        ASSERT_TRUE(settle(m));
        QModelIndex grp;
        for (int r = 0; r < m.rowCount(nb); ++r) {
            if (m.index(r, 0, nb).data().toString() == QStringLiteral("TESTGRP"))
                grp = m.index(r, 0, nb);
        }
        m.expandItem(grp);
        ASSERT_TRUE(settle(m));
        QStringList ticked;
        for (int r = 0; r < m.rowCount(grp); ++r) {
            if (m.isTicked(m.index(r, 0, grp)))
                ticked << m.index(r, 0, grp).data().toString();
        }
        EXPECT_EQ(ticked, c.ticked) << c.list.join(u',').toStdString();
        EXPECT_EQ(m.isTicked(grp), c.groupTicked) << c.list.join(u',').toStdString();
    }
}

// A tick on the provider travels down two levels. It reads the groups not yet read and ticks their
// computers, and the model emits expandRequested for views. Unticking one computer clears only its
// direct parent group's tick; the grandparent and the siblings keep theirs. Unticking the group
// then clears all of its computers.
TEST_F(NetTreeModelTest, TickingAGroupReadsAndTicksItsComputersAndUntickingOneUnticksOnlyTheGroup)
{
    const QModelIndex nb = path({QStringLiteral("NetBIOS")});
    const QModelIndex grp = at(nb, QStringLiteral("TESTGRP"));
    QSignalSpy expandAsked(&model, &NetTreeModel::expandRequested);
    tick(nb, true);  // the provider: travels down two levels, reading TESTGRP and OTHER
    EXPECT_TRUE(model.isTicked(grp));
    EXPECT_EQ(model.rowCount(grp), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(model.isTicked(model.index(r, 0, grp)));
    EXPECT_TRUE(model.isTicked(at(nb, QStringLiteral("OTHER"))));
    EXPECT_FALSE(expandAsked.isEmpty());

    const QModelIndex pc7 = at(grp, QStringLiteral("PC7"));
    tick(pc7, false);
    EXPECT_FALSE(model.isTicked(pc7));
    EXPECT_FALSE(model.isTicked(grp));
    EXPECT_TRUE(model.isTicked(nb));  // the grandparent keeps its tick
    EXPECT_TRUE(model.isTicked(at(grp, QStringLiteral("ALPHA"))));
    EXPECT_TRUE(model.isTicked(at(grp, QStringLiteral("pc2"))));
    EXPECT_TRUE(model.isTicked(at(nb, QStringLiteral("OTHER"))));

    tick(grp, false);  // unticking a group unticks its computers
    for (int r = 0; r < 3; ++r)
        EXPECT_FALSE(model.isTicked(model.index(r, 0, grp)));
}

TEST_F(NetTreeModelTest, ATickGivenWhileChildrenAreReadReachesThemWhenTheyArrive)
{
    const QModelIndex nb = path({QStringLiteral("NetBIOS")});
    const QModelIndex grp = at(nb, QStringLiteral("TESTGRP"));
    // With the gate closed, the read of TESTGRP's children stays pending. Sending the posted
    // events starts that read, so the model reports busy with no rows. The children that arrive
    // after the gate opens inherit the group's tick.
    browser->closeGate();
    model.setData(grp, Qt::Checked, Qt::CheckStateRole);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.rowCount(grp), 0);
    browser->openGate();
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.rowCount(grp), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(model.isTicked(model.index(r, 0, grp)));
}

TEST_F(NetTreeModelTest, RefreshActsOnOneContainerOnly)
{
    const QModelIndex nb = path({QStringLiteral("NetBIOS")});
    const QModelIndex grp = at(nb, QStringLiteral("TESTGRP"));
    const QModelIndex pc7 = at(grp, QStringLiteral("PC7"));
    // Refresh refuses a computer, a selection of two items and an empty selection; each returns
    // false and starts no read.
    EXPECT_FALSE(model.refresh({pc7}));
    EXPECT_FALSE(model.refresh({grp, nb}));
    EXPECT_FALSE(model.refresh({}));
    EXPECT_EQ(browser->calls(QStringLiteral("TESTGRP")), 1);

    // Refresh reads the item again and every level below it, without doubling an entry.
    path({QStringLiteral("NetBIOS"), QStringLiteral("OTHER")});
    // Refreshing NetBIOS reads it again, along with the groups already read below it, so TESTGRP
    // and OTHER each reach two calls. The unchanged row counts, 4 and 3, show that no entry is
    // doubled.
    EXPECT_TRUE(model.refresh({nb}));
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(browser->calls(QStringLiteral("NetBIOS")), 2);
    EXPECT_EQ(browser->calls(QStringLiteral("TESTGRP")), 2);
    EXPECT_EQ(browser->calls(QStringLiteral("OTHER")), 2);
    EXPECT_EQ(model.rowCount(nb), 4);
    EXPECT_EQ(model.rowCount(at(nb, QStringLiteral("TESTGRP"))), 3);
}

TEST_F(NetTreeModelTest, CollectTickedComputersNamesEachOnceAndDropsUntickedOnes)
{
    // GONE names no shown computer; it only ticks when it matches a label, and it never matches
    // one here.
    model.setComputersList({QStringLiteral("PC7"), QStringLiteral("GONE")});
    const QModelIndex grp = path({QStringLiteral("NetBIOS"), QStringLiteral("TESTGRP")});
    const QModelIndex wg = path({QStringLiteral("WSD"), QStringLiteral("WORKGROUP")});
    // pc7 announced by two providers is ticked under both.
    EXPECT_TRUE(model.isTicked(at(wg, QStringLiteral("pc7"))));
    tick(at(grp, QStringLiteral("ALPHA")), true);
    tick(at(wg, QStringLiteral("BETA")), true);

    // PC7 is ticked under both providers but collected once, under the label first reached, giving
    // ALPHA, PC7, BETA.
    QStringList list;
    model.collectTickedComputers(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("ALPHA"), QStringLiteral("PC7"), QStringLiteral("BETA")}));

    // Unticked under one provider but ticked under another: still searched.
    tick(at(grp, QStringLiteral("PC7")), false);
    // Once PC7 is unticked under NetBIOS, it is collected as the WSD label "pc7" and now comes
    // after BETA.
    list.clear();
    model.collectTickedComputers(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("pc7")}));
    tick(at(grp, QStringLiteral("PC7")), true);

    // A shown, unticked computer leaves the list; one never shown stays.
    QStringList stored{QStringLiteral("pc2"), QStringLiteral("NOTSHOWN")};
    // The list passed in is edited rather than replaced. pc2 is shown and unticked, so it is
    // removed. NOTSHOWN appears nowhere in the tree, so it stays at the front, and the ticked
    // computers are appended after it.
    model.collectTickedComputers(stored);
    EXPECT_EQ(stored, (QStringList{QStringLiteral("NOTSHOWN"), QStringLiteral("ALPHA"), QStringLiteral("PC7"),
                                   QStringLiteral("BETA")}));
}

// expandAll reads every level and emits expandAllFinished exactly once. ZED and BETA are listed
// and sit under different providers. OTHER comes up ticked because ZED is its only computer, which
// makes the group fully listed.
TEST_F(NetTreeModelTest, ExpandAllReadsEveryLevelAndSaysWhenDone)
{
    model.setComputersList({QStringLiteral("ZED"), QStringLiteral("BETA")});
    QSignalSpy done(&model, &NetTreeModel::expandAllFinished);
    model.expandAll(model.rootIndex());
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(done.size(), 1);
    QStringList list;
    model.collectTickedComputers(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("ZED"), QStringLiteral("BETA")}));
    EXPECT_TRUE(model.isTicked(path({QStringLiteral("NetBIOS"), QStringLiteral("OTHER")})));
}

TEST_F(NetTreeModelTest, AReadPastTheTimeoutFailsTheItemAndItsLateAnswerIsDropped)
{
    // With a very short timeout and the gate closed, the root's read must time out. itemEnumerated
    // carries NetErrorTimeout as its second argument. The model is then no longer busy, and the
    // root loses its expand button.
    model.setEnumerationTimeout(20);
    browser->closeGate();
    model.expandItem(model.rootIndex());
    QSignalSpy enumerated(&model, &NetTreeModel::itemEnumerated);
    ASSERT_TRUE(enumerated.wait(5000));
    EXPECT_EQ(enumerated.first().at(1).toUInt(), quint32(NetErrorTimeout));
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.hasChildren(model.rootIndex()));
    browser->openGate();
    // The pause gives the late answer time to arrive; it is dropped, so the root still has no
    // rows.
    QThread::msleep(50);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.rowCount(model.rootIndex()), 0);
}

TEST_F(NetTreeModelTest, TickComputersTicksThoseShownAndThoseStillToCome)
{
    const QModelIndex grp = path({QStringLiteral("NetBIOS"), QStringLiteral("TESTGRP")});
    // Names match labels case-insensitively. alpha ticks ALPHA, which is already shown. beta ticks
    // BETA, which is read only later, when the path expands WSD and WORKGROUP. PC7 stays unticked.
    model.tickComputers({QStringLiteral("alpha"), QStringLiteral("beta")});
    EXPECT_TRUE(model.isTicked(at(grp, QStringLiteral("ALPHA"))));
    EXPECT_FALSE(model.isTicked(at(grp, QStringLiteral("PC7"))));
    EXPECT_TRUE(model.isTicked(path({QStringLiteral("WSD"), QStringLiteral("WORKGROUP"), QStringLiteral("BETA")})));
}

}  // namespace
}  // namespace fendrake
