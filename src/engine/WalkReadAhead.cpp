// SPDX-License-Identifier: MIT
#include "engine/WalkReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

namespace fendrake {

// ---------------------------------------------------------------------------------------------
// Budget

int ReadAheadBudget::DefaultFilesAhead() {
    return std::max(1, int(std::thread::hardware_concurrency()) - 1);
}

ReadAheadBudget& ReadAheadBudget::process() {
    static ReadAheadBudget budget(Limits{});
    return budget;
}

void ReadAheadBudget::walkerStarted() {
    std::lock_guard lock(mutex_);
    ++walkers_;
}

void ReadAheadBudget::walkerEnded() {
    std::lock_guard lock(mutex_);
    --walkers_;
}

// Each walker counts as one helper of its own: n walkers share what is left of the budget
// after their own helpers, so from `helpers` walkers on nobody reads ahead.
int ReadAheadBudget::allowance() const {
    std::lock_guard lock(mutex_);
    const int walkers = std::max(walkers_, 1);
    return std::clamp(limits_.helpers / walkers - 1, 0, limits_.perWalker);
}

bool ReadAheadBudget::takeHelper() {
    std::lock_guard lock(mutex_);
    if (helpers_ >= limits_.helpers)
        return false;
    ++helpers_;
    peakHelpers_ = std::max(peakHelpers_, helpers_);
    return true;
}

void ReadAheadBudget::giveHelper() {
    std::lock_guard lock(mutex_);
    --helpers_;
}

bool ReadAheadBudget::takeBytes(qint64 n) {
    std::lock_guard lock(mutex_);
    if (n > 0 && bytes_ + n > limits_.bytes)
        return false;
    bytes_ += n;
    return true;
}

void ReadAheadBudget::giveBytes(qint64 n) {
    std::lock_guard lock(mutex_);
    bytes_ -= n;
}

int ReadAheadBudget::peakHelpers() const {
    std::lock_guard lock(mutex_);
    return peakHelpers_;
}

void ReadAheadBudget::resetPeak() {
    std::lock_guard lock(mutex_);
    peakHelpers_ = helpers_;
}

// ---------------------------------------------------------------------------------------------
// A file whose first block was read ahead

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(20);

// Serves the block read ahead from memory (without a copy to a reader that takes it in place)
// and goes on with the file opened ahead, which stands right behind that block (its helper has
// most likely read the next block meanwhile). Opens
// the file itself when the block was all there was to read ahead, and once more, on a fresh
// helper, when the helper of the open file fails.
class HeadFile final : public RandomAccessFile {
public:
    HeadFile(FileSystem& fs, QString path, std::vector<char> head, bool wholeFile,
             std::unique_ptr<RandomAccessFile> file)
        : fs_(fs), path_(std::move(path)), head_(std::move(head)), wholeFile_(wholeFile), file_(std::move(file)) {}
    ~HeadFile() override { close(); }

    IoStatus read(void* buf, qint64 len, qint64* got) override {
        *got = 0;
        if (closed_)
            return IoStatus(EBADF, QStringLiteral("\"%1\" is closed").arg(path_));
        if (len <= 0)
            return IoStatus::success();
        const qint64 headSize = qint64(head_.size());
        if (pos_ < headSize) {
            const qint64 n = std::min(len, headSize - pos_);
            std::memcpy(buf, head_.data() + pos_, size_t(n));
            *got = n;
            pos_ += n;
            return IoStatus::success();
        }
        if (wholeFile_ && !file_)
            return IoStatus::success();
        IoStatus status = onFile([&] { return file_->read(buf, len, got); });
        if (status.ok())
            pos_ += *got;
        return status;
    }
    bool readInPlace(qint64 len, const char** data, qint64* got, IoStatus* status) override {
        *got = 0;
        *data = nullptr;
        *status = IoStatus::success();
        if (closed_ || len <= 0)
            return false;
        const qint64 headSize = qint64(head_.size());
        if (pos_ < headSize) {
            *got = std::min(len, headSize - pos_);
            *data = head_.data() + pos_;
            pos_ += *got;
            return true;
        }
        if (wholeFile_ && !file_)
            return true;
        bool inPlace = true;
        *status = onFile([&] {
            IoStatus st;
            inPlace = file_->readInPlace(len, data, got, &st);
            return st;
        });
        if (!inPlace)
            return false;
        if (status->ok())
            pos_ += *got;
        return true;
    }
    IoStatus write(const void*, qint64) override { return readOnly(); }
    IoStatus seek(qint64 pos) override {
        if (pos < 0)
            return IoStatus(EINVAL, QStringLiteral("Cannot seek in \"%1\"").arg(path_));
        pos_ = pos;
        return IoStatus::success();
    }
    qint64 position() const override { return pos_; }
    IoStatus size(qint64* out) override {
        if (wholeFile_ && !file_) {
            *out = qint64(head_.size());
            return IoStatus::success();
        }
        const IoStatus status = ensureOpen();
        return status.ok() ? file_->size(out) : status;
    }
    IoStatus truncate(qint64) override { return readOnly(); }
    IoStatus flush() override { return IoStatus::success(); }
    IoStatus close() override {
        closed_ = true;
        head_ = {};
        if (!file_)
            return IoStatus::success();
        const IoStatus status = file_->close();
        file_.reset();
        return status;
    }

private:
    IoStatus readOnly() const { return IoStatus(EBADF, QStringLiteral("\"%1\" is open for reading only").arg(path_)); }
    IoStatus ensureOpen() {
        if (file_)
            return IoStatus::success();
        IoStatus status;
        file_ = fs_.open(path_, OpenMode::ReadOnly, &status);
        if (!file_ && status.ok())
            status = IoStatus(EIO, QStringLiteral("Cannot open \"%1\"").arg(path_));
        return status;
    }
    // A read of the open file at pos_, made once more on a fresh helper when the helper of the
    // file opened ahead failed.
    template <typename Read>
    IoStatus onFile(Read read) {
        IoStatus status = readOn(read);
        if (!status.ok() && WalkReadAhead::IsHelperFailure(status) && !retried_) {
            retried_ = true;
            file_.reset();
            status = readOn(read);
        }
        return status;
    }
    template <typename Read>
    IoStatus readOn(Read& read) {
        IoStatus status = ensureOpen();
        if (status.ok() && file_->position() != pos_)
            status = file_->seek(pos_);
        return status.ok() ? read() : status;
    }

    FileSystem& fs_;
    const QString path_;
    std::vector<char> head_;
    const bool wholeFile_;  // head_ holds every byte the file had
    std::unique_ptr<RandomAccessFile> file_;
    qint64 pos_ = 0;
    bool retried_ = false;
    bool closed_ = false;
};

bool isDotEntry(const QString& name) { return name == u'.' || name == QLatin1String(".."); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Read-ahead of one walker

struct WalkReadAhead::Node {
    explicit Node(QString p) : path(std::move(p)) {}
    const QString path;
    State state = State::Idle;
    bool dropped = false;  // the walker will not enter it: a result that comes in is thrown away
    bool childrenKnown = false;
    IoStatus status;
    std::vector<FileInfo> entries;
    FolderIdentity self;
    std::vector<std::shared_ptr<Node>> children;  // its subfolders, in listing order
};

struct WalkReadAhead::FileTask {
    FileTask(QString p, qint64 s) : path(std::move(p)), size(s) {}
    const QString path;
    const qint64 size;
    State state = State::Idle;
    bool dropped = false;
    bool holdsHelper = false;  // file is open ahead, on a helper counted in the budget
    bool wholeFile = false;
    qint64 bytes = 0;  // taken from the budget for head
    IoStatus status;
    std::vector<char> head;
    std::unique_ptr<RandomAccessFile> file;
};

WalkReadAhead::WalkReadAhead(ReadAheadBudget& budget, FileSystem& fs, const std::atomic<bool>* running, bool folders)
    : budget_(budget), fs_(fs), running_(running), folders_(folders) {
    budget_.walkerStarted();
}

WalkReadAhead::~WalkReadAhead() {
    std::vector<std::shared_ptr<FileTask>> closeLater;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        for (Frame& frame : stack_)
            dropNode(*frame.node);
        stack_.clear();
        for (auto& task : files_)
            dropFile(*task, &closeLater);
        files_.clear();
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    budget_.walkerEnded();
}

bool WalkReadAhead::IsHelperFailure(const IoStatus& status) {
    switch (status.code()) {
    case EIO:
    case EPROTO:
    case ETIMEDOUT:
    case EAGAIN:
        return true;
    default:
        return false;
    }
}

IoStatus WalkReadAhead::listHere(const QString& folder, std::vector<FileInfo>* entries, FolderIdentity* self) {
    entries->clear();
    return fs_.listIdentified(
        folder,
        [this, entries](const FileInfo& entry) {
            entries->push_back(entry);
            return running_->load(std::memory_order_relaxed);
        },
        self);
}

IoStatus WalkReadAhead::enter(const QString& folder, std::vector<FileInfo>* entries, FolderIdentity* self) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<Node> node;
    if (!stack_.empty()) {
        Frame& top = stack_.back();
        for (std::size_t i = top.next; i < top.node->children.size(); ++i) {
            if (top.node->children[i]->path != folder)
                continue;
            for (std::size_t skipped = top.next; skipped < i; ++skipped)
                dropNode(*top.node->children[skipped]);
            node = top.node->children[i];
            top.next = i + 1;
            break;
        }
    }
    if (!node)
        node = std::make_shared<Node>(folder);
    if (!stack_.empty())
        noteTake(node->state == State::Ready);
    changed_.wait(lock, [&] { return node->state != State::Fetching; });
    IoStatus status;
    const bool fetchHere = node->state == State::Idle || IsHelperFailure(node->status);
    if (!fetchHere) {
        status = node->status;
        *entries = std::move(node->entries);
        *self = node->self;
        entriesAhead_ -= qint64(entries->size());
    } else if (node->state == State::Ready) {
        entriesAhead_ -= qint64(node->entries.size());
    }
    node->entries = {};
    node->state = State::Taken;
    if (fetchHere) {
        lock.unlock();
        status = listHere(folder, entries, self);
        lock.lock();
    }
    if (folders_ && !node->childrenKnown) {
        node->entries = *entries;
        setChildren(*node);
        node->entries = {};
    }
    stack_.push_back({node, 0});
    wake();
    return status;
}

void WalkReadAhead::leave() {
    std::vector<std::shared_ptr<FileTask>> closeLater;
    {
        std::lock_guard lock(mutex_);
        if (stack_.empty())
            return;
        dropNode(*stack_.back().node);
        stack_.pop_back();
        for (auto& task : files_)
            dropFile(*task, &closeLater);
        files_.clear();
    }
    wake();
}

void WalkReadAhead::planFiles(const std::vector<FileInfo>& files) {
    std::vector<std::shared_ptr<FileTask>> closeLater;
    {
        std::lock_guard lock(mutex_);
        for (auto& task : files_)
            dropFile(*task, &closeLater);
        files_.clear();
        for (const FileInfo& file : files)
            files_.push_back(std::make_shared<FileTask>(file.fullPath, file.size));
    }
    wake();
}

std::unique_ptr<RandomAccessFile> WalkReadAhead::open(const QString& path, IoStatus* status) {
    std::vector<std::shared_ptr<FileTask>> closeLater;
    std::shared_ptr<FileTask> task;
    std::unique_lock lock(mutex_);
    // A file not planned (a folder that fits the masks, say) leaves the plan as it is; the
    // planned files before one that is opened were not read after all.
    const bool planned = std::any_of(files_.begin(), files_.end(), [&](const auto& f) { return f->path == path; });
    while (planned && !files_.empty()) {
        std::shared_ptr<FileTask> front = std::move(files_.front());
        files_.pop_front();
        if (front->path == path) {
            task = std::move(front);
            break;
        }
        dropFile(*front, &closeLater);
    }
    if (task)
        noteTake(task->state == State::Ready);
    if (task)
        changed_.wait(lock, [&] { return task->state != State::Fetching; });
    const bool ready = task && task->state == State::Ready;
    std::unique_ptr<RandomAccessFile> file;
    std::vector<char> head;
    bool wholeFile = false;
    if (ready) {
        *status = task->status;
        file = std::move(task->file);
        head = std::move(task->head);
        wholeFile = task->wholeFile;
        release(*task);
    }
    if (task)
        task->state = State::Taken;
    const bool openHere = !ready || (!status->ok() && IsHelperFailure(*status));
    if (!openHere)
        wake();
    lock.unlock();
    closeLater.clear();
    if (openHere) {
        // The fetching threads go on only once this open has its helper: woken first, they
        // would take the idle helpers, and the walker would wait for a new one to start.
        std::unique_ptr<RandomAccessFile> here = fs_.open(path, OpenMode::ReadOnly, status);
        lock.lock();
        wake();
        return here;
    }
    if (!status->ok())
        return nullptr;
    return std::make_unique<HeadFile>(fs_, path, std::move(head), wholeFile, std::move(file));
}

// ---------------------------------------------------------------------------------------------
// Under mutex_

void WalkReadAhead::setChildren(Node& node) {
    node.childrenKnown = true;
    for (const FileInfo& entry : node.entries) {
        if (entry.isDirectory() && !isDotEntry(entry.name))
            node.children.push_back(std::make_shared<Node>(entry.fullPath));
    }
}

void WalkReadAhead::dropNode(Node& node) {
    node.dropped = true;
    // A fetching thread fills the entries of its node without the lock; it throws them away.
    if (node.state == State::Fetching)
        return;
    if (node.state == State::Ready)
        entriesAhead_ -= qint64(node.entries.size());
    node.entries = {};
    for (auto& child : node.children)
        dropNode(*child);
    node.children.clear();
}

void WalkReadAhead::dropFile(FileTask& task, std::vector<std::shared_ptr<FileTask>>* closeLater) {
    task.dropped = true;
    if (task.state != State::Ready)
        return;
    release(task);
    task.state = State::Taken;
    task.head = {};
    if (task.file) {
        // Closing is a round trip to the helper; it happens after the lock is let go.
        auto holder = std::make_shared<FileTask>(task.path, 0);
        holder->file = std::move(task.file);
        closeLater->push_back(std::move(holder));
    }
}

// The first folder not yet fetched among the next kFolderWindow folders of the walk: those
// left in the frames of the walker's stack, innermost first, each followed by what is known
// of its own subfolders.
std::shared_ptr<WalkReadAhead::Node> WalkReadAhead::nextFolder() {
    if (!folders_ || entriesAhead_ >= kMaxEntriesAhead)
        return nullptr;
    int seen = 0;
    std::shared_ptr<Node> found;
    std::function<bool(const std::shared_ptr<Node>&)> visit = [&](const std::shared_ptr<Node>& node) {
        if (++seen > kFolderWindow)
            return true;
        if (node->state == State::Idle) {
            found = node;
            return true;
        }
        for (const auto& child : node->children) {
            if (visit(child))
                return true;
        }
        return false;
    };
    for (auto frame = stack_.rbegin(); frame != stack_.rend(); ++frame) {
        const auto& children = frame->node->children;
        for (std::size_t i = frame->next; i < children.size(); ++i) {
            if (visit(children[i]))
                return found;
        }
    }
    return found;
}

// The first planned file to fetch now, if any.
std::shared_ptr<WalkReadAhead::FileTask> WalkReadAhead::nextFile() {
    const int window = std::min<int>(kFileWindow, int(files_.size()));
    qint64 bytesBefore = 0;
    for (int i = 0; i < window; ++i) {
        const std::shared_ptr<FileTask>& file = files_[std::size_t(i)];
        // Behind a large file the walker has long enough to scan that the next one can wait
        // until it gets there: opening it now would only hold another helper idle.
        if (i > 0 && bytesBefore >= kBytesAhead)
            break;
        bytesBefore += std::max<qint64>(file->size, 0);
        if (file->state == State::Idle && fetchedAhead(*file, i))
            return file;
    }
    return nullptr;
}

WalkReadAhead::Task WalkReadAhead::pickTask() {
    if (stop_ || !running_->load(std::memory_order_relaxed))
        return {};
    const bool full = busy() >= limit();
    Task task;
    if (std::shared_ptr<FileTask> file = nextFile()) {
        if (full)
            return {};
        const qint64 bytes = std::clamp<qint64>(file->size, 0, kHeadSize);
        if (!budget_.takeBytes(bytes))
            return {};
        if (!budget_.takeHelper()) {
            budget_.giveBytes(bytes);
            return {};
        }
        file->bytes = bytes;
        file->state = State::Fetching;
        task.file = std::move(file);
        ++inFlight_;
        return task;
    }
    std::shared_ptr<Node> folder = nextFolder();
    if (!folder)
        return {};
    if (full)
        return {};
    if (!budget_.takeHelper())
        return {};
    folder->state = State::Fetching;
    task.folder = std::move(folder);
    ++inFlight_;
    return task;
}

int WalkReadAhead::widest() const {
    const ReadAheadBudget::Limits& limits = budget_.limits();
    return files_.empty() ? limits.perWalker : std::min(limits.perWalker, limits.filesAhead);
}

int WalkReadAhead::limit() const {
    return std::min({width_, budget_.allowance(), widest()});
}

// Each helper costs a process start and a server connection, so a walker that the fetches keep
// ahead of (a content search of large files, say) stays with few; one that keeps waiting for
// them while all it may have are in flight (a listing of many small folders) gets another, up
// to its allowance. A wait now and then (the first folder or file of a plan) does not count.
void WalkReadAhead::noteTake(bool ready) {
    if (ready) {
        pressure_ = std::max(pressure_ - 1, 0);
        return;
    }
    // While files are read, more width would only start helpers that take turns.
    if (busy() < width_ || width_ >= widest())
        return;
    if (++pressure_ >= kWidenAfterWaits) {
        width_ = std::min(width_ + 1, budget_.limits().perWalker);
        pressure_ = 0;
    }
}

void WalkReadAhead::wake() {
    changed_.notify_all();
    if (stop_ || idleThreads_ > 0)
        return;
    // Threads are cheap and waiting ones pick up work at once; the width limits the helpers.
    const int wanted = std::min(budget_.limits().perWalker, budget_.allowance());
    if (int(threads_.size()) >= wanted)
        return;
    try {
        threads_.emplace_back([this] { threadMain(); });
    } catch (const std::system_error&) {
        // No thread to be had: the walk goes on with what it has, reading ahead less or not at all.
    }
}

// ---------------------------------------------------------------------------------------------
// Fetching threads

void WalkReadAhead::threadMain() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const Task task = pickTask();
        if (!task.folder && !task.file) {
            ++idleThreads_;
            changed_.wait_for(lock, kIdlePoll);
            --idleThreads_;
            continue;
        }
        lock.unlock();
        if (task.folder)
            fetchFolder(*task.folder);
        else
            fetchFile(*task.file);
        lock.lock();
        finishTask(task);
        std::unique_ptr<RandomAccessFile> unwanted;
        if (task.file && task.file->dropped && task.file->state == State::Ready) {
            unwanted = std::move(task.file->file);
            release(*task.file);
            task.file->state = State::Taken;
        }
        changed_.notify_all();
        if (unwanted) {
            lock.unlock();
            unwanted.reset();
            lock.lock();
        }
    }
}

void WalkReadAhead::fetchFolder(Node& node) {
    // The node's path is constant and its entries are not touched by others while Fetching.
    node.status = listHere(node.path, &node.entries, &node.self);
}

void WalkReadAhead::fetchFile(FileTask& task) {
    IoStatus status;
    std::unique_ptr<RandomAccessFile> file = fs_.open(task.path, OpenMode::ReadOnly, &status);
    if (!file) {
        task.status = status.ok() ? IoStatus(EIO, QStringLiteral("Cannot open \"%1\"").arg(task.path)) : status;
        return;
    }
    task.head.resize(std::size_t(task.bytes));
    qint64 total = 0;
    bool eof = false;
    while (total < task.bytes) {
        qint64 got = 0;
        status = file->read(task.head.data() + total, task.bytes - total, &got);
        if (!status.ok())
            break;
        if (got == 0) {
            eof = true;
            break;
        }
        total += got;
    }
    task.head.resize(std::size_t(total));
    task.status = status;
    task.wholeFile = eof;
    // A file read to its listed size leaves nothing for the helper to hold on to (the content
    // search stops there; a file that grew since is opened again).
    if (status.ok() && !eof && total == kHeadSize && total < task.size)
        task.file = std::move(file);
}

void WalkReadAhead::finishTask(const Task& task) {
    --inFlight_;
    if (task.folder) {
        Node& node = *task.folder;
        node.state = State::Ready;
        budget_.giveHelper();
        if (node.dropped) {
            node.entries = {};
            return;
        }
        entriesAhead_ += qint64(node.entries.size());
        if (folders_)
            setChildren(node);
        return;
    }
    FileTask& file = *task.file;
    file.state = State::Ready;
    file.holdsHelper = file.file != nullptr;
    if (file.holdsHelper)
        ++heldFiles_;
    else
        budget_.giveHelper();
}

// Files that fit in one head are read ahead whole, a few at a time. Of a larger file only the
// next one is opened ahead: its bytes take far longer to read than the round trips to open it,
// and its helper reads the next block ahead anyway, so opening more would only hold helpers (a
// process, a server connection and 16 MiB of read slots each) idle meanwhile.
bool WalkReadAhead::fetchedAhead(const FileTask& task, int place) {
    return place == 0 || task.size <= kHeadSize;
}

void WalkReadAhead::release(FileTask& task) {
    budget_.giveBytes(task.bytes);
    task.bytes = 0;
    if (task.holdsHelper) {
        budget_.giveHelper();
        --heldFiles_;
    }
    task.holdsHelper = false;
}

}  // namespace fendrake
