// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

namespace fendrake {

// The limits of read-ahead for the whole program: how many requests all walkers together may
// have in flight ahead of themselves (each holds one SMB helper while it runs, and a file
// opened ahead keeps its helper until the walker takes it), how many one walker may have, and
// how many bytes of file data may wait in memory. One walker alone gets perWalker helpers
// besides its own; as more walkers run, each gets fewer, down to none, so a run of many
// workers starts no more helpers than it would without read-ahead.
// Thread safety: safe for concurrent use.
class ReadAheadBudget {
public:
    struct Limits {
        int helpers = 16;
        int perWalker = 4;
        qint64 bytes = 64 << 20;
        // Requests one walker may have ahead at once (in flight, or a file waiting for it with
        // its helper) while it reads files. Each file keeps a helper and a server process busy
        // copying bytes: on a machine with few processors, more of them than it has processors
        // beside the walker's own only take turns, and each costs a helper start.
        int filesAhead = DefaultFilesAhead();
    };
    // One less than the processors of this machine, at least one.
    static int DefaultFilesAhead();

    explicit ReadAheadBudget(const Limits& limits) : limits_(limits) {}
    // The budget every search of this process shares.
    static ReadAheadBudget& process();

    void walkerStarted();
    void walkerEnded();
    // Requests one walker may have in flight now, given how many walkers run.
    int allowance() const;
    bool takeHelper();
    void giveHelper();
    bool takeBytes(qint64 n);
    void giveBytes(qint64 n);

    const Limits& limits() const { return limits_; }
    // The most helpers held at once since the last resetPeak() (for measurements).
    int peakHelpers() const;
    void resetPeak();

private:
    const Limits limits_;
    mutable std::mutex mutex_;
    int walkers_ = 0;  // guarded by mutex_, as the rest
    int helpers_ = 0;
    int peakHelpers_ = 0;
    qint64 bytes_ = 0;
};

// The read-ahead of one folder walker. The walker keeps its order; this object guesses what it
// will ask for next and has other threads (and so other SMB helpers) fetch it meanwhile:
// the listings of the folders it will enter next, in the order of a depth-first walk, and the
// first block of the files it will read next. The walker takes each result when it gets there
// and waits only if it is still on its way.
//
// Contract with the walker: enter() for the root, then for each subfolder it walks, in the
// order of its parent's listing (subfolders it skips are simply not entered); leave() when
// done with the folder entered last; planFiles() and open() while it tests a folder's entries.
// A request made ahead that failed because its helper died, hung or garbled a reply is made
// again by the walker itself, on a fresh helper; an answer of the server (access denied, no
// such file) counts as it is. What is fetched ahead waits in memory only within a window of
// kFolderWindow folders, kMaxEntriesAhead entries and kFileWindow files (and the program's
// byte budget). It has one request in flight at first and more, up to the budget's allowance,
// only while the walker keeps waiting for them (kWidenAfterWaits), so a walk the fetches keep
// up with starts few helpers; while the walker reads files, a file opened ahead counts as a
// request until the walker takes it, and no more than Limits::filesAhead are out.
// Thread safety: the walker's methods are called by one thread; the fetching threads are
// internal. The file system must be safe for concurrent use and outlive this object; the
// destructor waits for the requests in flight.
class WalkReadAhead {
public:
    static constexpr int kFolderWindow = 24;
    static constexpr qint64 kMaxEntriesAhead = 20000;
    static constexpr int kFileWindow = 4;
    static constexpr qint64 kHeadSize = 1 << 20;
    // A file is opened ahead only while the files planned before it hold fewer bytes than this.
    static constexpr qint64 kBytesAhead = 4 << 20;
    static constexpr int kWidenAfterWaits = 3;

    WalkReadAhead(ReadAheadBudget& budget, FileSystem& fs, const std::atomic<bool>* running, bool folders);
    ~WalkReadAhead();
    WalkReadAhead(const WalkReadAhead&) = delete;
    WalkReadAhead& operator=(const WalkReadAhead&) = delete;

    // The listing of the folder the walker enters now (as FileSystem::listIdentified collects
    // it, with the folder's identity).
    IoStatus enter(const QString& folder, std::vector<FileInfo>* entries, FolderIdentity* self);
    void leave();
    // The files of the folder entered last that the walker will probably read, in order.
    void planFiles(const std::vector<FileInfo>& files);
    // The file as FileSystem::open(path, ReadOnly) gives it, its first block perhaps read already.
    std::unique_ptr<RandomAccessFile> open(const QString& path, IoStatus* status);

    // Whether an error came from the helper rather than from the server, so that the same
    // request on a fresh helper may well succeed.
    static bool IsHelperFailure(const IoStatus& status);

private:
    enum class State { Idle, Fetching, Ready, Taken };
    struct Node;
    struct FileTask;
    struct Frame {
        std::shared_ptr<Node> node;
        std::size_t next = 0;
    };
    struct Task {
        std::shared_ptr<Node> folder;
        std::shared_ptr<FileTask> file;
    };

    void threadMain();
    Task pickTask();
    std::shared_ptr<FileTask> nextFile();
    std::shared_ptr<Node> nextFolder();
    void fetchFolder(Node& node);
    void fetchFile(FileTask& task);
    void finishTask(const Task& task);
    void setChildren(Node& node);
    void dropNode(Node& node);
    void dropFile(FileTask& task, std::vector<std::shared_ptr<FileTask>>* closeLater);
    // Whether the planned file at this place of the plan (0: the next one) is fetched ahead.
    static bool fetchedAhead(const FileTask& task, int place);
    // Gives back what a fetched file holds of the budget.
    void release(FileTask& task);
    void wake();
    // Helpers this walker's read-ahead holds: requests in flight and files opened ahead.
    int busy() const { return inFlight_ + heldFiles_; }
    // Requests it may have out now, and the most it may ever have while the walker does what
    // it does now (lists folders, or reads files).
    int limit() const;
    int widest() const;
    // The walker takes a result: ready, or one it waits for (or fetches itself).
    void noteTake(bool ready);
    IoStatus listHere(const QString& folder, std::vector<FileInfo>* entries, FolderIdentity* self);

    ReadAheadBudget& budget_;
    FileSystem& fs_;
    const std::atomic<bool>* running_;
    const bool folders_;

    // State below is protected by mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;  // a task finished, new work, or stop
    std::vector<Frame> stack_;
    std::deque<std::shared_ptr<FileTask>> files_;
    qint64 entriesAhead_ = 0;
    int inFlight_ = 0;
    int heldFiles_ = 0;  // files opened ahead and not yet taken: each holds its helper idle
    int width_ = 1;  // requests it may have in flight: grows while the walker keeps waiting
    int pressure_ = 0;  // waits on a full width, less takes that were ready
    bool stop_ = false;
    std::vector<std::thread> threads_;  // started as the allowance asks for them
    int idleThreads_ = 0;
};

}  // namespace fendrake
