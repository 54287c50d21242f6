// SPDX-License-Identifier: MIT
// Read-ahead against real Samba hosts (label "smb"; run inside scripts/smb-lab.sh): the same
// messages in the same order as a plain walk, also when helpers working ahead are killed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../smb/SmbLab.h"
#include "QtPrinters.h"
#include "RecordingSink.h"
#include "engine/FolderWalker.h"
#include "platform/SmbFileSystem.h"

namespace fendrake {
namespace {

const QString kPublic = QStringLiteral("\\\\127.0.0.2\\public");
const QString kTree = QStringLiteral("\\\\127.0.0.3\\tree");

class WalkReadAheadSmbTest : public ::testing::Test {
protected:
    void SetUp() override {
        FENDRAKE_REQUIRE_LAB();
        client_ = SmbClient::create();
        client_->setCredentialsProvider([](const QString& host) {
            return host == QLatin1String("127.0.0.2") ? lab::alice() : SmbCredentials::anonymous();
        });
        fs_ = std::make_unique<SmbFileSystem>(client_);
    }

    // Every message of the walk in order: records as "R location|name", folders as "S path".
    QStringList walk(const QString& root, const SearchOptions& options, ReadAheadBudget* budget) {
        SearchOptions o = options;
        FileCriteria criteria;
        criteria.PrepareCriteria(o, {});
        ResultRecordList records;
        test::RecordingSink sink;
        std::atomic<bool> running{true};
        WalkShared shared{&criteria, &running, &records, &sink};
        shared.readAhead = budget;
        {
            FolderWalker walker(shared, *fs_, 2);
            walker.WalkFolder(root);
        }
        QStringList out;
        for (const auto& m : sink.messages()) {
            if (m.number == WM_RESULT_FOUND)
                out.append(QStringLiteral("R ") + m.record->location + u'|' + m.record->name);
            else
                out.append(QStringLiteral("S ") + m.text);
        }
        return out;
    }

    std::shared_ptr<SmbClient> client_;
    std::unique_ptr<SmbFileSystem> fs_;
};

SearchOptions listing() {
    SearchOptions o;
    o.FileName = "*";
    return o;
}

SearchOptions reading() {
    SearchOptions o = listing();
    o.ContainingText = true;
    o.ContainingStrings = "plain text";
    return o;
}

TEST_F(WalkReadAheadSmbTest, SameRecordsAndFoldersInTheSameOrder) {
    const struct {
        QString root;
        SearchOptions options;
    } cases[] = {{kTree, listing()}, {kPublic, listing()}, {kPublic, reading()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.toStdString() + (c.options.ContainingText ? " text" : " listing"));
        const QStringList plain = walk(c.root, c.options, nullptr);
        ASSERT_GT(plain.size(), 5);
        ReadAheadBudget budget(ReadAheadBudget::Limits{});
        EXPECT_EQ(walk(c.root, c.options, &budget), plain);
        EXPECT_GT(budget.peakHelpers(), 0) << "nothing was fetched ahead";
    }
}

// Helpers that work ahead are killed as they are lent (every second one): each such request is
// made again by the walker, so nothing is lost and the order stays.
TEST_F(WalkReadAheadSmbTest, KilledReadAheadHelperCostsOnlyItsRequest) {
    const struct {
        QString root;
        SearchOptions options;
    } cases[] = {{kTree, listing()}, {kPublic, reading()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        const QStringList plain = walk(c.root, c.options, nullptr);
        const std::thread::id walker = std::this_thread::get_id();
        std::atomic<int> lent{0}, killed{0};
        client_->pool().setLendObserver([&](SmbHelperProcess& helper) {
            if (std::this_thread::get_id() != walker && lent.fetch_add(1) % 2 == 0) {
                helper.kill();
                ++killed;
            }
        });
        ReadAheadBudget budget(ReadAheadBudget::Limits{});
        const QStringList ahead = walk(c.root, c.options, &budget);
        client_->pool().setLendObserver(nullptr);
        EXPECT_EQ(ahead, plain);
        EXPECT_GT(killed.load(), 0);
    }
}

}  // namespace
}  // namespace fendrake
