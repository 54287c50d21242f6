// SPDX-License-Identifier: MIT
// A walk that reads ahead keeps the order of a plain walk: records, "Searching in" lines and
// what it skips, also when requests made ahead fail.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "QtPrinters.h"
#include "RecordingSink.h"
#include "engine/FolderWalker.h"
#include "platform/LocalFileSystem.h"

namespace fendrake {
namespace {

// A local file system whose requests wait a moment, as on a network, so that requests made
// ahead really come first; it can fail requests the way a dying helper or a server would.
class SlowFileSystem final : public FileSystem {
public:
    enum class Fault {
        None,
        HelperDiesAhead,       // every request made ahead fails as if its helper died
        ReadAfterHeadFails,    // a file opened ahead fails its reads past the first block once
        FolderDenied,          // one folder is denied to everyone
        CopiedReads,           // files serve reads only into the caller's buffer (as on a disk)
    };

    explicit SlowFileSystem(Fault fault) : fault_(fault) {}

    // Files in use that were opened ahead, now and at most.
    struct OpenCount {
        void add() {
            const int was = now.fetch_add(1) + 1;
            int seen = most.load();
            while (seen < was && !most.compare_exchange_weak(seen, was)) {
            }
        }
        std::atomic<int> now{0};
        std::atomic<int> most{0};
    };

    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override {
        pause();
        if (ahead())
            ++aheadCalls;
        if (fault_ == Fault::HelperDiesAhead && ahead())
            return IoStatus(EIO, QStringLiteral("the SMB helper process ended unexpectedly"));
        if (fault_ == Fault::FolderDenied && folder.endsWith(QLatin1String("/f2")))
            return IoStatus(EACCES, QStringLiteral("denied"));
        return local_.list(folder, onEntry);
    }
    std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode, IoStatus* status) override {
        // An open made ahead holds a helper from its start until its file is closed.
        OpenCount* count = ahead() && fault_ != Fault::CopiedReads ? &openAhead_ : nullptr;
        if (count)
            count->add();
        std::unique_ptr<RandomAccessFile> file = openSlowly(path, mode, status, count);
        if (!file && count)
            --count->now;
        return file;
    }
    std::unique_ptr<RandomAccessFile> openSlowly(const QString& path, OpenMode mode, IoStatus* status,
                                                 OpenCount* count) {
        pause();
        if (ahead())
            ++aheadCalls;
        if (fault_ == Fault::HelperDiesAhead && ahead()) {
            *status = IoStatus(EIO, QStringLiteral("the SMB helper process ended unexpectedly"));
            return nullptr;
        }
        std::unique_ptr<RandomAccessFile> file = local_.open(path, mode, status);
        if (!file || fault_ == Fault::CopiedReads)
            return file;
        return std::make_unique<ServedFile>(std::move(file), fault_ == Fault::ReadAfterHeadFails && ahead(), count);
    }

    IoStatus stat(const QString& path, FileInfo* out) override { return local_.stat(path, out); }
    IoStatus copy(const QString& from, const QString& to, bool overwrite) override {
        return local_.copy(from, to, overwrite);
    }
    IoStatus remove(const QString& path) override { return local_.remove(path); }
    IoStatus rename(const QString& from, const QString& to) override { return local_.rename(from, to); }
    IoStatus setAttributes(const QString& path, quint32 attributes) override {
        return local_.setAttributes(path, attributes);
    }
    IoStatus createFolderPath(const QString& path) override { return local_.createFolderPath(path); }
    QString join(const QString& folder, const QString& name) const override { return local_.join(folder, name); }

    std::thread::id walkerThread = std::this_thread::get_id();
    std::atomic<int> aheadCalls{0};
    // The most files being opened or open at once that were opened ahead (the walker's own among
    // them once it took one over), when files serve reads in place.
    int mostOpenAhead() const { return openAhead_.most.load(); }

private:
    // Serves reads also without a copy, from a block of its own (as an SMB file does from its
    // helper's slot); when it dies after the head, every read past the first block fails.
    class ServedFile final : public RandomAccessFile {
    public:
        ServedFile(std::unique_ptr<RandomAccessFile> inner, bool diesAfterHead, OpenCount* count)
            : inner_(std::move(inner)), diesAfterHead_(diesAfterHead), count_(count) {}
        ~ServedFile() override { close(); }
        IoStatus read(void* buf, qint64 len, qint64* got) override {
            if (dead()) {
                *got = 0;
                return IoStatus(EIO, QStringLiteral("the SMB helper process ended unexpectedly"));
            }
            return inner_->read(buf, len, got);
        }
        bool readInPlace(qint64 len, const char** data, qint64* got, IoStatus* status) override {
            block_.resize(size_t(std::max<qint64>(len, 0)));
            *data = block_.data();
            *status = read(block_.data(), len, got);
            return true;
        }
        IoStatus write(const void* buf, qint64 len) override { return inner_->write(buf, len); }
        IoStatus seek(qint64 pos) override { return inner_->seek(pos); }
        qint64 position() const override { return inner_->position(); }
        IoStatus size(qint64* out) override { return inner_->size(out); }
        IoStatus truncate(qint64 size) override { return inner_->truncate(size); }
        IoStatus flush() override { return inner_->flush(); }
        IoStatus close() override {
            if (count_)
                --count_->now;
            count_ = nullptr;
            return inner_->close();
        }

    private:
        bool dead() const { return diesAfterHead_ && inner_->position() >= WalkReadAhead::kHeadSize; }
        std::unique_ptr<RandomAccessFile> inner_;
        const bool diesAfterHead_;
        OpenCount* count_;
        std::vector<char> block_;
    };

    bool ahead() const { return std::this_thread::get_id() != walkerThread; }
    static void pause() { std::this_thread::sleep_for(std::chrono::microseconds(300)); }

    const Fault fault_;
    LocalFileSystem local_;
    OpenCount openAhead_;
};

class WalkReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Folders nested three deep, with files to find and files to read; some files span
        // several blocks, so the read goes on past what was read ahead.
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                const QString folder = QStringLiteral("d%1/e%2/f%3").arg(a).arg(b).arg((a + b) % 3);
                ASSERT_TRUE(QDir(dir_.path()).mkpath(folder));
                for (int f = 0; f < 4; ++f) {
                    QByteArray data = QByteArray("file %1 ").replace("%1", QByteArray::number(f));
                    if (f == 1)
                        data += "the needle is here";
                    if (f == 3 && b == 1)  // past the first block, and past the second
                        data = QByteArray(int(WalkReadAhead::kHeadSize * 2 + 77), 'x') + "needle";
                    if (f == 2 && a == 1)  // exactly one block
                        data = QByteArray(int(WalkReadAhead::kHeadSize - 6), 'y') + "needle";
                    write(folder + QStringLiteral("/file%1.txt").arg(f), data);
                    write(QStringLiteral("d%1/e%2/other%3.log").arg(a).arg(b).arg(f), "needle in a log");
                }
            }
            write(QStringLiteral("d%1/top.txt").arg(a), "needle on top");
        }
        write(QStringLiteral("empty.txt"), "");
        // Files on top, so that a walk of the top folder alone has files to read ahead while
        // the walker opens the first ones itself.
        for (int f = 0; f < 6; ++f)
            write(QStringLiteral("top%1.txt").arg(f), f % 2 ? "a needle" : "no");
    }
    void write(const QString& relative, const QByteArray& data) {
        QFile f(dir_.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Every message of the walk in order: records as "R location|name", folders as "S path".
    QStringList walk(FileSystem& fs, const SearchOptions& options, ReadAheadBudget* budget) {
        SearchOptions o = options;
        FileCriteria criteria;
        criteria.PrepareCriteria(o, {});
        ResultRecordList records;
        test::RecordingSink sink;
        std::atomic<bool> running{true};
        WalkShared shared{&criteria, &running, &records, &sink};
        shared.readAhead = budget;
        {
            FolderWalker walker(shared, fs, 1);
            walker.WalkFolder(dir_.path());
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

    QTemporaryDir dir_;
};

TEST_F(WalkReadAheadTest, SameOrderAsAPlainWalk) {
    SearchOptions listing;
    listing.FileName = "*";
    SearchOptions masks = listing;
    masks.FileName = "*.txt/e*";
    SearchOptions text = listing;
    text.ContainingText = true;
    text.ContainingStrings = "needle";
    SearchOptions textTopOnly = text;
    textTopOnly.AdvancedOptions = true;
    textTopOnly.SearchFlags.SearchSubFolders = false;
    SearchOptions textSmall = text;
    textSmall.SearchSize = true;
    textSmall.SizeCriterion = {1, 1, 1};  // at most 1 KB: the big files are never read

    using Fault = SlowFileSystem::Fault;
    const struct {
        const char* name;
        SearchOptions options;
        Fault fault;
    } cases[] = {
        {"listing", listing, Fault::None},
        {"masks", masks, Fault::None},
        {"text", text, Fault::None},
        {"text, top folder only", textTopOnly, Fault::None},
        {"text, small files only", textSmall, Fault::None},
        {"listing, helpers ahead die", listing, Fault::HelperDiesAhead},
        {"text, helpers ahead die", text, Fault::HelperDiesAhead},
        {"text, helper of a file opened ahead dies", text, Fault::ReadAfterHeadFails},
        {"text, a folder denied", text, Fault::FolderDenied},
        {"text, reads only by copy", text, Fault::CopiedReads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlowFileSystem plainFs(c.fault);
        const QStringList plain = walk(plainFs, c.options, nullptr);
        ASSERT_FALSE(plain.isEmpty());
        EXPECT_EQ(plainFs.aheadCalls.load(), 0);

        // As on a machine of two processors and of four: files opened ahead, each with its
        // helper, stay within the limit (and the one the walker reads).
        for (int filesAhead : {1, 3}) {
            SCOPED_TRACE(filesAhead);
            ReadAheadBudget::Limits limits;
            limits.filesAhead = filesAhead;
            ReadAheadBudget budget(limits);
            SlowFileSystem aheadFs(c.fault);
            EXPECT_EQ(walk(aheadFs, c.options, &budget), plain);
            EXPECT_GT(aheadFs.aheadCalls.load(), 0) << "nothing was fetched ahead";
            EXPECT_LE(budget.peakHelpers(), budget.limits().perWalker + WalkReadAhead::kFileWindow);
            EXPECT_LE(aheadFs.mostOpenAhead(), filesAhead + 1);
        }
    }
}

// Read-ahead shares the program's budget: one walker alone gets the most, and from as many
// walkers as the budget has helpers on nobody reads ahead.
TEST(ReadAheadBudgetTest, AllowanceShrinksAsWalkersStart) {
    ReadAheadBudget budget(ReadAheadBudget::Limits{16, 4, 1 << 20});
    const struct {
        int walkers;
        int allowance;
    } cases[] = {{1, 4}, {3, 4}, {4, 3}, {8, 1}, {9, 0}, {25, 0}, {100, 0}};
    int started = 0;
    for (const auto& c : cases) {
        for (; started < c.walkers; ++started)
            budget.walkerStarted();
        EXPECT_EQ(budget.allowance(), c.allowance) << c.walkers << " walkers";
    }
    for (; started > 0; --started)
        budget.walkerEnded();

    int taken = 0;
    while (taken < 100 && budget.takeHelper())
        ++taken;
    EXPECT_EQ(taken, 16);
    budget.giveHelper();
    EXPECT_TRUE(budget.takeHelper());
    EXPECT_TRUE(budget.takeBytes(1 << 20));
    EXPECT_FALSE(budget.takeBytes(1));
    budget.giveBytes(1 << 20);
    EXPECT_TRUE(budget.takeBytes(1));
}

}  // namespace
}  // namespace fendrake
