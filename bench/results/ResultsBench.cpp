// SPDX-License-Identifier: MIT
// The results list under a million found files: rows streamed in batches into a shown list
// while a timer probe measures the longest stall of the event loop, then a sort by each
// column, and the resident memory per row. "pane" runs the results pane, "baseline" the same
// stream into a QStandardItemModel shown in a QTableView. One process per side, so that one's
// freed memory does not hide the other's.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <vector>

#include "results/ResultColumns.h"
#include "ui/common/DesktopContext.h"
#include "ui/results/ResultsModel.h"
#include "ui/results/ResultsPane.h"

using namespace fendrake;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// Typical found files: 20,000 folders of 50 files on 20 hosts, names of 12..30 characters.
std::vector<std::unique_ptr<ResultRecord>> makeRecords(int count)
{
    static const char* kinds[] = {".txt", ".docx", ".pdf", ".jpg", ".xlsx", ".zip", ".mp3", ".log"};
    static const char* types[] = {"Plain text document", "Word document", "PDF document", "JPEG image",
                                  "Excel spreadsheet", "Zip archive", "MP3 audio", "Log file"};
    std::vector<std::unique_ptr<ResultRecord>> out;
    out.reserve(size_t(count));
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    QString location;
    for (int i = 0; i < count; ++i) {
        if (i % 50 == 0)
            location = QStringLiteral("\\\\FILESERVER%1\\projects\\department %2\\archive %3")
                           .arg(i / 50 % 20).arg(i / 1000).arg(i / 50);
        auto r = std::make_unique<ResultRecord>();
        const int kind = int(next() % 8);
        r->name = QStringLiteral("report_%1_%2%3").arg(next() % 100000).arg(i).arg(QLatin1String(kinds[kind]));
        r->location = location;  // the engine's records each own their text
        r->location.detach();
        r->size = next() % 50000000;
        r->typeName = QString::fromLatin1(types[kind]);
        r->created = 1500000000 + qint64(next() % 300000000);
        r->changed = r->created + qint64(next() % 1000000);
        r->setAttributeBits(next() % 2 ? kAttrArchive : kAttrArchive | kAttrReadOnly);
        out.push_back(std::move(r));
    }
    return out;
}

// What the main window's event road does: records arrive on a search thread, the window
// takes what has arrived every 25 ms and hands it over as one batch; with a minimum batch,
// only once that many have arrived (or the last of them), as the window does under a flood.
class Stream : public QObject {
public:
    // allShown: whether everything delivered is in the list (the pane may build a large
    // batch over several turns).
    Stream(const std::vector<std::unique_ptr<ResultRecord>>& records, int perSecond, size_t minBatch,
           std::function<void(const std::vector<const ResultRecord*>&)> deliver, std::function<bool()> allShown)
        : records_(records), perSecond_(perSecond), minBatch_(minBatch), deliver_(std::move(deliver)),
          allShown_(std::move(allShown))
    {
    }

    void run()
    {
        producer_ = std::thread([this] {
            QElapsedTimer clock;
            clock.start();
            size_t sent = 0;
            while (sent < records_.size()) {
                const size_t due = std::min(records_.size(), size_t(clock.elapsed() * perSecond_ / 1000) + 1000);
                {
                    std::lock_guard lock(mutex_);
                    for (; sent < due; ++sent)
                        pending_.push_back(records_[sent].get());
                }
                QThread::msleep(5);
            }
        });
        connect(&batchTimer_, &QTimer::timeout, this, [this] {
            std::vector<const ResultRecord*> batch;
            {
                std::lock_guard lock(mutex_);
                if (pending_.size() >= minBatch_ || delivered_ + pending_.size() == records_.size())
                    batch.swap(pending_);
            }
            delivered_ += batch.size();
            if (!batch.empty()) {
                QElapsedTimer took;
                took.start();
                const double cpu = threadCpuMs();
                deliver_(batch);
                longestBatch_ = std::max(longestBatch_, took.nsecsElapsed());
                longestBatchCpuMs_ = std::max(longestBatchCpuMs_, threadCpuMs() - cpu);
                largestBatch_ = std::max(largestBatch_, batch.size());
            }
            if (delivered_ == records_.size() && allShown_())
                loop_.quit();
        });
        connect(&probe_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ > 0)
                longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        probe_.start(2);
        batchTimer_.start(25);
        loop_.exec();
        probe_.stop();
        batchTimer_.stop();
        producer_.join();
        totalMs_ = clock_.elapsed();
    }

    double longestStallMs() const { return longest_ / 1e6; }
    double longestBatchMs() const { return longestBatch_ / 1e6; }
    double longestBatchCpuMs() const { return longestBatchCpuMs_; }
    size_t largestBatch() const { return largestBatch_; }
    qint64 totalMs() const { return totalMs_; }

private:
    const std::vector<std::unique_ptr<ResultRecord>>& records_;
    const int perSecond_;
    const size_t minBatch_;
    std::function<void(const std::vector<const ResultRecord*>&)> deliver_;
    std::function<bool()> allShown_;
    std::thread producer_;
    std::mutex mutex_;
    std::vector<const ResultRecord*> pending_;
    size_t delivered_ = 0;
    QTimer batchTimer_;
    QTimer probe_;
    QEventLoop loop_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 longestBatch_ = 0;
    double longestBatchCpuMs_ = 0;
    size_t largestBatch_ = 0;
    qint64 totalMs_ = 0;
};

// The baseline: what a list built on Qt's standard item model does with the same rows.
void appendStandard(QStandardItemModel& model, const std::vector<const ResultRecord*>& batch)
{
    static QHash<QString, QIcon> icons;
    static const QMimeDatabase db;
    for (const ResultRecord* r : batch) {
        QList<QStandardItem*> row;
        for (int id = 0; id < kResultColumnCount; ++id) {
            auto* item = new QStandardItem(ResultColumnText(*r, id));
            if (id == kColumnSize)
                item->setData(QVariant::fromValue(SizeKB(*r)), Qt::UserRole);
            row.append(item);
        }
        auto icon = icons.find(r->typeName);
        if (icon == icons.end())
            icon = icons.insert(r->typeName, QIcon::fromTheme(db.mimeTypeForFile(r->name, QMimeDatabase::MatchExtension).iconName()));
        row.front()->setIcon(*icon);
        model.appendRow(row);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool baseline = args.contains(QStringLiteral("baseline"));
    int count = 1000000;
    int rate = 100000;
    int minBatch = 1;
    for (const QString& a : args) {
        if (a.startsWith(QStringLiteral("--rows=")))
            count = a.mid(7).toInt();
        if (a.startsWith(QStringLiteral("--rate=")))
            rate = a.mid(7).toInt();
        if (a.startsWith(QStringLiteral("--min-batch=")))
            minBatch = std::max(1, a.mid(12).toInt());
    }
    const auto records = makeRecords(count);
    malloc_trim(0);
    const qint64 before = residentBytes();

    DesktopContext context;
    std::unique_ptr<CResultsPane> pane;
    std::unique_ptr<QStandardItemModel> standard;
    std::unique_ptr<QTableView> standardView;
    if (baseline) {
        standard = std::make_unique<QStandardItemModel>(0, kResultColumnCount);
        standardView = std::make_unique<QTableView>();
        standardView->setModel(standard.get());
        standardView->resize(1000, 600);
        standardView->show();
    } else {
        pane = std::make_unique<CResultsPane>(context);
        pane->resize(1000, 600);
        pane->show();
    }
    QCoreApplication::processEvents();

    Stream stream(
        records, rate, size_t(minBatch),
        [&](const std::vector<const ResultRecord*>& batch) {
            if (baseline)
                appendStandard(*standard, batch);
            else
                pane->addResults(batch);
        },
        [&] { return baseline || pane->model()->pendingCount() == 0; });
    const double streamCpu = threadCpuMs();
    stream.run();
    const double streamCpuMs = threadCpuMs() - streamCpu;
    QCoreApplication::processEvents();
    malloc_trim(0);
    const qint64 after = residentBytes();
    const int rows = baseline ? standard->rowCount() : pane->resultCount();
    // What one more insertion costs in a full list, with the turn of the event loop that
    // lays the view out after it (processor time, so that the load of the machine does not
    // count): this decides how small the window's batches may be.
    constexpr int kSingles = 200;
    const double singlesCpu = threadCpuMs();
    for (int i = 0; i < kSingles; ++i) {
        const std::vector<const ResultRecord*> one{records[size_t(i)].get()};
        if (baseline)
            appendStandard(*standard, one);
        else
            pane->addResults(one);
        QCoreApplication::processEvents();
    }
    const double insertUs = (threadCpuMs() - singlesCpu) * 1e3 / kSingles;
    std::printf("%s rows=%d stream_ms=%lld ui_cpu_ms=%.0f longest_stall_ms=%.1f longest_batch_ms=%.1f "
                "longest_batch_cpu_ms=%.1f largest_batch=%zu one_row_insert_us=%.0f bytes_per_row=%.0f\n",
                baseline ? "baseline" : "pane", rows, static_cast<long long>(stream.totalMs()), streamCpuMs,
                stream.longestStallMs(), stream.longestBatchMs(), stream.longestBatchCpuMs(), stream.largestBatch(), insertUs,
                double(after - before) / std::max(rows, 1));
    for (int id = 0; id < kResultColumnCount; ++id) {
        // A sort cut short by a time limit still tells how long it had run.
        std::printf("%s sort column=%d start_ms=%lld\n", baseline ? "baseline" : "pane", id,
                    static_cast<long long>(sinceStart.elapsed()));
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        if (baseline) {
            standard->sort(id, Qt::DescendingOrder);
        } else {
            pane->sortByColumn(id);
        }
        QCoreApplication::processEvents();
        std::printf("%s sort column=%d ms=%lld cpu_ms=%.0f\n", baseline ? "baseline" : "pane", id,
                    static_cast<long long>(t.elapsed()), threadCpuMs() - cpu);
        std::fflush(stdout);
    }
    return 0;
}
