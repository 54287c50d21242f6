// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "FakeBrowser.h"
#include "network/NetNode.h"

namespace fendrake {
namespace {

using namespace test;

// Each case pairs a resource with its label, image and expand-button flag. A server with no remote
// name is labelled "Unknown". A computer's label loses only one leading pair of backslashes, so
// four become two. A share loses that pair but keeps its inner backslash. Groups and providers
// always get an expand button; a generic entry gets one when its usage is container.
TEST(NetNode, NamesImagesAndExpandButtonsFollowTheResource)
{
    struct Case {
        NetResource resource;
        QString label;
        int image;
        bool hasChildren;
    };
    const Case cases[] = {
        {entry(NetResource::DisplayServer, QString()), QStringLiteral("Unknown"), ImageComputer, false},
        {computer(QStringLiteral("\\\\PC7")), QStringLiteral("PC7"), ImageComputer, false},
        {computer(QStringLiteral("\\\\\\\\PC7")), QStringLiteral("\\\\PC7"), ImageComputer, false},
        {group(QStringLiteral("TESTGRP")), QStringLiteral("TESTGRP"), ImageDomain, true},
        {entry(NetResource::DisplayGroup, QStringLiteral("G")), QStringLiteral("G"), ImageDomain, true},
        {provider(QStringLiteral("WS-Discovery")), QStringLiteral("WS-Discovery"), ImageProvider, true},
        {entry(NetResource::DisplayShare, QStringLiteral("\\\\PC7\\docs"), NetResource::UsageConnectable),
         QStringLiteral("PC7\\docs"), ImageOther, false},
        {entry(NetResource::DisplayGeneric, QStringLiteral("x"), NetResource::UsageContainer), QStringLiteral("x"),
         ImageOther, true},
    };
    for (const Case& c : cases) {
        const CNetNode node(c.resource);
        EXPECT_EQ(node.label(), c.label) << c.resource.remoteName.toStdString();
        EXPECT_EQ(node.image(), c.image) << c.resource.remoteName.toStdString();
        EXPECT_EQ(node.hasChildrenFlag(), c.hasChildren) << c.resource.remoteName.toStdString();
    }
    // A node built with no resource is the root; it shows an expand button before anything is
    // read.
    const CNetNode root;
    EXPECT_TRUE(root.root);
    EXPECT_EQ(root.label(), QStringLiteral("Entire Network"));
    EXPECT_EQ(root.image(), ImageEntireNetwork);
    EXPECT_TRUE(root.hasChildrenFlag());
}

// The second Enumerate on an already enumerated node returns 0 without asking the browser again,
// so the browser is called once. Children keep the provider's order, B before A, with no sorting
// at this level. ClearChildren empties the list and resets childCount to 0.
TEST(NetNode, EnumerateReadsOnceKeepsOrderAndClearChildrenDropsThem)
{
    FakeBrowser browser;
    browser.set(QString(), {provider(QStringLiteral("B")), provider(QStringLiteral("A"))});
    CNetNode root;
    ASSERT_EQ(Enumerate(root, browser), 0u);
    ASSERT_EQ(Enumerate(root, browser), 0u);
    EXPECT_EQ(browser.calls(QString()), 1);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.childCount, 2u);
    EXPECT_EQ(root.children[0]->label(), QStringLiteral("B"));  // the provider's order
    EXPECT_TRUE(root.enumerated);

    ClearChildren(root);
    EXPECT_TRUE(root.children.empty());
    EXPECT_EQ(root.childCount, 0u);
}

// A failed read returns its error and leaves enumerated false. When the browser yields an entry
// and then an error for the same parent, the error is returned and the one child read stays.
TEST(NetNode, AFailedReadReturnsItsErrorAndKeepsWhatItRead)
{
    FakeBrowser browser;
    CNetNode failing(group(QStringLiteral("G")));
    browser.fail(QStringLiteral("G"), NetErrorAccessDenied);
    EXPECT_EQ(Enumerate(failing, browser), quint32(NetErrorAccessDenied));
    EXPECT_FALSE(failing.enumerated);
    EXPECT_TRUE(failing.children.empty());

    CNetNode partial(group(QStringLiteral("H")));
    browser.set(QStringLiteral("H"), {computer(QStringLiteral("\\\\A"))});
    browser.fail(QStringLiteral("H"), NetErrorExtended);
    EXPECT_EQ(Enumerate(partial, browser), quint32(NetErrorExtended));
    EXPECT_EQ(partial.children.size(), 1u);
}

}  // namespace
}  // namespace fendrake
