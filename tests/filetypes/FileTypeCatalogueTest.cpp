// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "filetypes/FileTypeCatalogue.h"
#include "filetypes/MimeTypeSource.h"

using namespace fendrake;

namespace {

// Hands build a fixed list of registered types, so the catalogue can be checked without the
// system's MIME database.
class FixedSource : public RegisteredTypeSource {
public:
    explicit FixedSource(QList<RegisteredType> types)
        : types_(std::move(types))
    {
    }
    QList<RegisteredType> registeredTypes() const override { return types_; }

private:
    QList<RegisteredType> types_;
};

QStringList names(const FileTypeCatalogue& catalogue)
{
    QStringList result;
    for (const FileTypeGroup& group : catalogue.groups())
        result.append(group.Name);
    return result;
}

// Each row covers one case. "DOT" differs from "doc" only in case and merges into it, and "h"
// merges into "C source". "nodesc" has no description, and the nameless row has no extension.
// "mus" reuses a built-in group name, and "c" and "zzz" leave icons empty.
const FixedSource kTable({
    {"doc", "Word document", "x-office-document", "x-office-document"},
    {"txt", "plain text", "text-plain", "text-x-generic"},
    {"DOT", "word DOCUMENT", "other-icon", "other-generic"},
    {"c", "C source", "text-x-csrc", ""},
    {"mus", "(Music)", "audio-x-generic", "audio-x-generic"},
    {"nodesc", "", "whatever", "whatever"},
    {"", "Nameless", "x", "x"},
    {"zzz", "Zeta", "", ""},
    {"h", "C source", "text-x-chdr", "text-x-generic"},
    {"a", "_under", "i", "g"},
});

TEST(FileTypeCatalogue, BuiltInGroupsFirstThenRegisteredByCodeUnits)
{
    FileTypeCatalogue catalogue;
    catalogue.build(kTable);
    // The three built-in groups come first, then registered groups sorted by UTF-16 code units.
    // "(" sorts before "C", and "Zeta" sorts before "_under" because 'Z' (0x5A) is below '_'
    // (0x5F), which is below the lowercase 'p' of "plain text".
    EXPECT_EQ(names(catalogue), (QStringList{"(Video)", "(Music)", "(Pictures)", "(Music)", "C source", "Word document",
                                             "Zeta", "_under", "plain text"}));
    const auto& groups = catalogue.groups();
    EXPECT_EQ(groups[0].Extensions.size(), 16);
    EXPECT_EQ(groups[0].Extensions.first(), QStringLiteral("avi"));
    EXPECT_EQ(groups[1].Extensions, (QStringList{"mp3", "wav", "wma", "ra", "aifc", "cdda", "au", "mid", "midi", "rmi",
                                                  "vox", "AAC", "aiff", "APL", "cda", "MP1", "mp2", "VLB"}));
    EXPECT_EQ(groups[2].Extensions.last(), QStringLiteral("qtif"));
    EXPECT_EQ(groups[2].Extensions.size(), 18);
    // Built-in groups carry no icon.
    EXPECT_TRUE(groups[0].Icon.isEmpty());
    // The registered "(Music)" stays a separate group from the built-in one and keeps its own
    // icon.
    EXPECT_EQ(groups[3].Extensions, QStringList{"mus"});
    EXPECT_EQ(groups[3].Icon, QStringLiteral("audio-x-generic"));
}

TEST(FileTypeCatalogue, SameDescriptionIgnoringCaseMergesUnderTheFirst)
{
    FileTypeCatalogue catalogue;
    catalogue.build(kTable);
    const FileTypeGroup* word = catalogue.findByName(QStringLiteral("WORD document"));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->Name, QStringLiteral("Word document"));
    // A merged group keeps the first row's name and icon, with extensions in table order.
    EXPECT_EQ(word->Extensions, (QStringList{"doc", "DOT"}));
    EXPECT_EQ(word->Icon, QStringLiteral("x-office-document"));
    const FileTypeGroup* c = catalogue.findByName(QStringLiteral("c source"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Extensions, (QStringList{"c", "h"}));
    EXPECT_EQ(c->Icon, QStringLiteral("text-x-csrc"));
    // An empty generic icon, and for "Zeta" an empty icon, becomes kFallbackIcon.
    EXPECT_EQ(c->GenericIcon, QString::fromLatin1(FileTypeCatalogue::kFallbackIcon));
    const FileTypeGroup* zeta = catalogue.findByName(QStringLiteral("Zeta"));
    ASSERT_NE(zeta, nullptr);
    EXPECT_EQ(zeta->Icon, QString::fromLatin1(FileTypeCatalogue::kFallbackIcon));
    // A row without an extension adds no group even though it has a description.
    EXPECT_EQ(catalogue.findByName(QStringLiteral("Nameless")), nullptr);
    for (const FileTypeGroup& group : catalogue.groups())
        EXPECT_FALSE(group.Extensions.contains(QStringLiteral("nodesc")));
}

TEST(FileTypeCatalogue, FindByNameTakesTheFirstInCatalogueOrder)
{
    FileTypeCatalogue catalogue;
    catalogue.build(kTable);
    const FileTypeGroup* music = catalogue.findByName(QStringLiteral("(music)"));
    ASSERT_NE(music, nullptr);
    // The lookup ignores case and returns the built-in group at index 1, not the registered one at
    // index 3.
    EXPECT_EQ(music, &catalogue.groups()[1]);
    const FileTypeGroup* pictures = catalogue.findByName(QStringLiteral("(pictures)"));
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->Name, QStringLiteral("(Pictures)"));
    EXPECT_EQ(catalogue.findByName(QStringLiteral("(All files and folders)")), nullptr);
    EXPECT_EQ(catalogue.findByName(QString()), nullptr);

    // clear removes the built-in groups too.
    catalogue.clear();
    EXPECT_TRUE(catalogue.groups().isEmpty());
    EXPECT_EQ(catalogue.findByName(QStringLiteral("(Video)")), nullptr);
}

TEST(FileTypeCatalogue, RebuildStartsAfresh)
{
    FileTypeCatalogue catalogue;
    catalogue.build(kTable);
    // A second build drops every earlier group, so an empty source leaves only the built-ins.
    catalogue.build(FixedSource({}));
    EXPECT_EQ(names(catalogue), (QStringList{"(Video)", "(Music)", "(Pictures)"}));
}

TEST(FileTypeCatalogue, SystemMimeDatabase)
{
    const QList<RegisteredType> types = MimeTypeSource().registeredTypes();
    // Extensions from the system MIME database carry no dot and are unique ignoring case.
    ASSERT_GT(types.size(), 100);
    QStringList extensions;
    for (const RegisteredType& type : types) {
        EXPECT_FALSE(type.extension.contains(QLatin1Char('.')));
        extensions.append(type.extension.toLower());
    }
    EXPECT_EQ(extensions.removeDuplicates(), 0);

    FileTypeCatalogue catalogue;
    catalogue.build();
    const auto& groups = catalogue.groups();
    ASSERT_GT(groups.size(), 3);
    EXPECT_EQ(groups[0].Name, QStringLiteral("(Video)"));
    EXPECT_EQ(groups[2].Name, QStringLiteral("(Pictures)"));
    // Starting at 4 compares only registered groups, and the strict order also shows that no two
    // of them share a name.
    for (qsizetype i = 4; i < groups.size(); ++i)
        EXPECT_LT(groups[i - 1].Name, groups[i].Name);
    const FileTypeGroup* pdf = nullptr;
    for (const FileTypeGroup& group : groups) {
        EXPECT_FALSE(group.Extensions.isEmpty());
        if (group.Extensions.contains(QStringLiteral("pdf")))
            pdf = &group;
    }
    ASSERT_NE(pdf, nullptr);
    EXPECT_FALSE(pdf->Icon.isEmpty());
    // An upper-cased name still finds the very same group.
    EXPECT_EQ(catalogue.findByName(pdf->Name.toUpper()), pdf);
}

}  // namespace
