// SPDX-License-Identifier: MIT
#include "update/QdAppVersion.h"
#include "update/XmlWriter.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace fendrake {
namespace {

TEST(QdAppVersion, NewObjectIsTheProgramsOwnVersion)
{
    EXPECT_EQ(CQdAppVersion().ToString(), "2.0.1.0");
    EXPECT_EQ(CQdAppVersion(4294967295u, 1, 22, 333).ToString(), "4294967295.1.22.333");
}

TEST(QdAppVersion, IsOlderThanComparesPartsAsNumbers)
{
    struct Case {
        CQdAppVersion local, remote;
        bool older;
    } const cases[] = {
        {{2, 0, 1, 0}, {2, 0, 1, 1}, true},
        {{2, 0, 1, 0}, {2, 0, 1, 0}, false},
        {{2, 0, 1, 0}, {1, 9, 9, 9}, false},
        {{9, 9, 9, 9}, {10, 0, 0, 0}, true},
        {{2, 0, 1, 0}, {2, 0, 0, 9}, false},
        {{2, 0, 1, 0}, {2, 1, 0, 0}, true},
        {{0, 0, 0, 0}, {4294967295u, 0, 0, 0}, true},
        {{4294967295u, 0, 0, 0}, {0, 4294967295u, 4294967295u, 4294967295u}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.local.IsOlderThan(c.remote), c.older) << c.local.ToString().toStdString() << " vs "
                                                          << c.remote.ToString().toStdString();
}

TEST(QdAppVersion, ReadPartsKeepsWhatTheTextDoesNotSupply)
{
    struct Case {
        const char* text;
        int parts;
        const char* result;
    } const cases[] = {
        {"3.4.5.6", 4, "3.4.5.6"},
        {"2.1", 2, "2.1.1.0"},
        {"", 0, "2.0.1.0"},
        {"x", 0, "2.0.1.0"},
        {" 7. 8", 2, "7.8.1.0"},
        {"1.2.3.4.5", 4, "1.2.3.4"},
        {"1..3.4", 1, "1.0.1.0"},
        {"4294967295.0.0.1", 4, "4294967295.0.0.1"},
        {"5.4294967296.0.0", 1, "5.0.1.0"},
        {"-1.0.0.0", 0, "2.0.1.0"},
    };
    for (const Case& c : cases) {
        CQdAppVersion v;
        EXPECT_EQ(v.ReadParts(QString::fromUtf8(c.text)), c.parts) << c.text;
        EXPECT_EQ(v.ToString(), c.result) << c.text;
    }
}

TEST(XmlWriter, ReadVersionInfoReadsTheHeaderOfTheRoot)
{
    // ok is true only for a well-formed dataroot root with a full four-part version. A short or
    // missing version still updates the parts it read and the created text. A wrong root or
    // malformed XML leaves both outputs as they were.
    struct Case {
        const char* doc;
        bool ok;
        const char* version;
        const char* created;
    } const cases[] = {
        {"<dataroot version=\"3.0.0.1\" created=\"2026-12-01\"><update/></dataroot>", true, "3.0.0.1", "2026-12-01"},
        {"<dataroot version='2.1' created='today'/>", false, "2.1.1.0", "today"},
        {"<dataroot created='c'/>", false, "2.0.1.0", "c"},
        {"<other version='9.0.0.0'/>", false, "2.0.1.0", ""},
        {"<dataroot version='9.0.0.0'><update></dataroot>", false, "2.0.1.0", ""},
    };
    for (const Case& c : cases) {
        CXmlWriter doc;
        doc.SetDocument(QString::fromUtf8(c.doc));
        CQdAppVersion version;
        QString created;
        EXPECT_EQ(doc.ReadVersionInfo(version, created), c.ok) << c.doc;
        EXPECT_EQ(version.ToString(), c.version) << c.doc;
        EXPECT_EQ(created, c.created) << c.doc;
    }
}

}  // namespace
}  // namespace fendrake
