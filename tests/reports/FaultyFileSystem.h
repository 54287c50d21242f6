// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cerrno>
#include <memory>

#include "platform/LocalFileSystem.h"

namespace fendrake::testing {

// The local file system with chosen faults: writes fail once a file has taken a number of
// bytes (a full disk), and removing a path that contains a marker fails (a file the user
// may not delete).
class FaultyFileSystem : public FileSystem {
public:
    // Each open() reads this value and gives the opened file its own budget, so a change affects
    // only files opened afterwards; 0 makes every non-empty write fail, while a zero-length write
    // still passes.
    qint64 writeLimit = -1;     // bytes a file takes before writes fail; -1: no limit
    // The match is a case-sensitive substring test on the whole path, and only remove() looks at
    // it, so rename() and copy() of a marked path still go through to the local file system.
    QString undeletableMarker;  // remove() fails for paths containing it; empty: never

    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override
    {
        return local_.list(folder, onEntry);
    }
    IoStatus stat(const QString& path, FileInfo* out) override { return local_.stat(path, out); }
    // The local file system opens first, so a failed open comes back as its null file with its
    // status untouched; only an opened file is wrapped, and only when a limit is set.
    std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode, IoStatus* status) override
    {
        std::unique_ptr<RandomAccessFile> file = local_.open(path, mode, status);
        if (!file || writeLimit < 0)
            return file;
        return std::make_unique<FullDiskFile>(std::move(file), writeLimit);
    }
    IoStatus copy(const QString& from, const QString& to, bool overwrite) override
    {
        return local_.copy(from, to, overwrite);
    }
    // The refusal comes before the local file system is called, so the path stays in place and the
    // caller gets EACCES with a message naming the path.
    IoStatus remove(const QString& path) override
    {
        if (!undeletableMarker.isEmpty() && path.contains(undeletableMarker))
            return IoStatus(EACCES, QStringLiteral("Cannot remove \"%1\": Permission denied").arg(path));
        return local_.remove(path);
    }
    IoStatus rename(const QString& from, const QString& to) override { return local_.rename(from, to); }
    IoStatus setAttributes(const QString& path, quint32 attributes) override
    {
        return local_.setAttributes(path, attributes);
    }
    IoStatus createFolderPath(const QString& path) override { return local_.createFolderPath(path); }
    QString join(const QString& folder, const QString& name) const override { return local_.join(folder, name); }

private:
    // Wraps one opened file and counts down the bytes it may still take; every call but write()
    // goes straight to the inner file, so reads, seeks and truncation neither use nor give back
    // any of the budget.
    class FullDiskFile : public RandomAccessFile {
    public:
        FullDiskFile(std::unique_ptr<RandomAccessFile> inner, qint64 limit) : inner_(std::move(inner)), left_(limit) {}
        IoStatus read(void* buf, qint64 len, qint64* got) override { return inner_->read(buf, len, got); }
        // A write fits whole or fails whole: with 100 bytes allowed, writes of 60 and 40 pass and
        // leave 0, and a following 1-byte write gets ENOSPC without any byte reaching the inner
        // file.
        IoStatus write(const void* buf, qint64 len) override
        {
            if (len > left_)
                return IoStatus(ENOSPC, QStringLiteral("Cannot write: No space left on device"));
            // The budget is taken before the inner write, so a write that the inner file itself
            // rejects still counts against the limit.
            left_ -= len;
            return inner_->write(buf, len);
        }
        IoStatus seek(qint64 pos) override { return inner_->seek(pos); }
        qint64 position() const override { return inner_->position(); }
        IoStatus size(qint64* out) override { return inner_->size(out); }
        IoStatus truncate(qint64 size) override { return inner_->truncate(size); }
        IoStatus flush() override { return inner_->flush(); }
        IoStatus close() override { return inner_->close(); }

    private:
        std::unique_ptr<RandomAccessFile> inner_;
        qint64 left_;
    };

    LocalFileSystem local_;
};

// UNC paths "\\\\HOST\\share\\dir\\name" served from the local folder root/HOST/share/dir/name:
// a stand-in for the network file system where a test needs two different file systems.
class UncOnLocalFileSystem : public FileSystem {
public:
    // The root is kept as given and later joined to each mapped path with a single slash.
    explicit UncOnLocalFileSystem(QString root) : root_(std::move(root)) {}

    // Maps without checking the form: the first two characters are dropped whatever they are and
    // every backslash becomes a slash, so \\HOST\share\a.txt with root R gives R/HOST/share/a.txt.
    QString local(const QString& unc) const
    {
        QString rest = unc;
        rest.remove(0, 2).replace(u'\\', u'/');
        return root_ + u'/' + rest;
    }

    // Every method that takes a path maps it, or both of its paths, through local() and hands the
    // result to the one local file system, whose status or file is returned as it is.
    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override
    {
        return inner_.list(local(folder), onEntry);
    }
    IoStatus stat(const QString& path, FileInfo* out) override { return inner_.stat(local(path), out); }
    std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode, IoStatus* status) override
    {
        return inner_.open(local(path), mode, status);
    }
    IoStatus copy(const QString& from, const QString& to, bool overwrite) override
    {
        return inner_.copy(local(from), local(to), overwrite);
    }
    IoStatus remove(const QString& path) override { return inner_.remove(local(path)); }
    IoStatus rename(const QString& from, const QString& to) override { return inner_.rename(local(from), local(to)); }
    IoStatus setAttributes(const QString& path, quint32 attributes) override
    {
        return inner_.setAttributes(local(path), attributes);
    }
    IoStatus createFolderPath(const QString& path) override { return inner_.createFolderPath(local(path)); }
    // Joins in the UNC form rather than the local one, so the result can be passed back to any
    // method here and be mapped by local(); a folder that already ends in a backslash gets no
    // second one.
    QString join(const QString& folder, const QString& name) const override
    {
        return folder.endsWith(u'\\') ? folder + name : folder + u'\\' + name;
    }

private:
    QString root_;
    LocalFileSystem inner_;
};

}  // namespace fendrake::testing
