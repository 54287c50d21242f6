// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <cerrno>
#include <mutex>

#include "MemoryFile.h"
#include "platform/FileSystem.h"

namespace fendrake::test {

// A read-only tree in memory with UNC-style paths ("\\h\s\dir\name"), any DOS bits, and a
// count of listings per folder. Folders can be made unreadable, and a folder can be made to
// show the listing of another one (a link back up the tree).
class FakeFileSystem final : public FileSystem {
public:
    // The directory bit is always added, and add() also gives the folder its own empty child list,
    // so listing an empty folder succeeds with no entries instead of failing with ENOENT.
    void addFolder(const QString& path, quint32 attributes = 0) { add(path, kAttrDirectory | attributes, {}); }
    // Files default to the archive bit. The one stamp given is used for created, modified and
    // accessed alike, and the size is the content's length.
    void addFile(const QString& path, const QByteArray& content = {}, quint32 attributes = kAttrArchive,
                 qint64 modified = 1700000000) {
        add(path, attributes, content, modified);
    }
    // A folder that cannot be listed, or a file that cannot be opened.
    void makeUnreadable(const QString& path) { unreadable_.append(path); }
    // removeAll drops every copy of the path, so a path made unreadable twice is readable again
    // after one call.
    void makeReadable(const QString& path) { unreadable_.removeAll(path); }
    // Listing `alias` shows the entries of `target`, with paths under `alias`.
    void linkFolder(const QString& alias, const QString& target) {
        // The alias is a real folder node, so it shows up in its parent's listing like any other
        // folder. Only its own listing is redirected.
        add(alias, kAttrDirectory, {});
        links_.insert(alias, target);
    }
    // Whether listings tell the folder's identity (the same for a link and its target).
    void tellIdentities(bool tell) { identities_ = tell; }
    // Zero for a folder never listed.
    int listings(const QString& folder) const {
        std::lock_guard lock(mutex_);
        return listCount_.value(folder);
    }

    IoStatus list(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry) override {
        {
            std::lock_guard lock(mutex_);
            // Counted before the unreadable and missing checks, so a refused listing still counts
            // once.
            ++listCount_[folder];
        }
        // Matched against the path as asked, not after following links, so a link to an unreadable
        // folder still lists.
        if (unreadable_.contains(folder))
            return IoStatus(EACCES, folder + QStringLiteral(": Permission denied"));
        const QString source = resolve(folder);
        if (!children_.contains(source))
            return IoStatus(ENOENT, folder + QStringLiteral(": No such file or directory"));
        // Entries come from the resolved folder, but each fullPath is rebuilt under the folder as
        // asked. For example, "\\h\s\top\again" linked to "\\h\s\top" yields
        // "\\h\s\top\again\a.txt". A false from onEntry stops the loop, and the listing still
        // reports success.
        for (const QString& child : children_.value(source)) {
            FileInfo info = nodes_.value(child).info;
            info.fullPath = join(folder, info.name);
            if (!onEntry(info))
                break;
        }
        return {};
    }
    IoStatus listIdentified(const QString& folder, const std::function<bool(const FileInfo&)>& onEntry,
                            FolderIdentity* self) override {
        *self = {};
        // The id hashes the resolved path, so a link and its target share it, and the low bit
        // keeps it from being zero. With identities off, self stays default.
        if (identities_)
            self->id = qHash(resolve(folder)) | 1u;
        return list(folder, onEntry);
    }
    // Exact key lookup: no links are followed here.
    IoStatus stat(const QString& path, FileInfo* out) override {
        if (!nodes_.contains(path))
            return IoStatus(ENOENT, path);
        *out = nodes_.value(path).info;
        return {};
    }
    std::unique_ptr<RandomAccessFile> open(const QString& path, OpenMode mode, IoStatus* status) override {
        // Links in the folder part are followed for the lookup, while the unreadable check uses
        // the path as asked. Any mode but read-only, a missing path or a folder fails with EACCES.
        const QString real = resolveFile(path);
        if (mode != OpenMode::ReadOnly || !nodes_.contains(real) || nodes_.value(real).info.isDirectory() ||
            unreadable_.contains(path)) {
            *status = IoStatus(EACCES, path);
            return nullptr;
        }
        *status = {};
        return std::make_unique<MemoryFile>(nodes_.value(real).content, 65536);
    }
    IoStatus copy(const QString&, const QString&, bool) override { return readOnly(); }
    IoStatus remove(const QString&) override { return readOnly(); }
    IoStatus rename(const QString&, const QString&) override { return readOnly(); }
    IoStatus setAttributes(const QString&, quint32) override { return readOnly(); }
    IoStatus createFolderPath(const QString&) override { return readOnly(); }
    QString join(const QString& folder, const QString& name) const override { return folder + u'\\' + name; }

private:
    struct Node {
        FileInfo info;
        QByteArray content;
    };

    static IoStatus readOnly() { return IoStatus(EROFS, QStringLiteral("read-only fake")); }

    // Splits at the last backslash, so "\\h\s\dir\name" gets the name "name" and is filed under
    // "\\h\s\dir". A parent that was never added still gains a child list, so the share root is
    // listable once anything lies under it.
    void add(const QString& path, quint32 attributes, const QByteArray& content, qint64 modified = 1700000000) {
        const qsizetype cut = path.lastIndexOf(u'\\');
        Node node;
        node.info.name = path.mid(cut + 1);
        node.info.fullPath = path;
        node.info.attributes = attributes;
        node.info.size = content.size();
        node.info.created = node.info.modified = node.info.accessed = modified;
        node.content = content;
        nodes_.insert(path, node);
        children_[path.left(cut)].append(path);
        if (attributes & kAttrDirectory)
            children_[path];
    }
    // Follows links in the folder part of a path.
    QString resolve(const QString& folder) const {
        // Swaps the alias prefix for its target and resolves again, so chained links are followed.
        // For example, "\\h\s\top\again\x" becomes "\\h\s\top\x".
        for (auto it = links_.begin(); it != links_.end(); ++it) {
            if (folder == it.key() || folder.startsWith(it.key() + u'\\'))
                return resolve(it.value() + folder.mid(it.key().size()));
        }
        return folder;
    }
    QString resolveFile(const QString& path) const {
        // path.mid(cut) keeps the leading backslash, so the name rejoins the resolved folder
        // unchanged.
        const qsizetype cut = path.lastIndexOf(u'\\');
        return resolve(path.left(cut)) + path.mid(cut);
    }

    QHash<QString, Node> nodes_;
    // Parent path mapped to its children's full paths, in the order they were added; list()
    // reports them in this order.
    QHash<QString, QList<QString>> children_;
    QHash<QString, QString> links_;
    QList<QString> unreadable_;
    bool identities_ = true;
    // Guards only listCount_. It is mutable so that the const listings() can lock it.
    mutable std::mutex mutex_;
    QHash<QString, int> listCount_;
};

}  // namespace fendrake::test
