// SPDX-License-Identifier: MIT
#include "filetypes/FileTypeCatalogue.h"

#include <QHash>
#include <algorithm>

#include "filetypes/MimeTypeSource.h"

namespace fendrake {

namespace {

// Splits on single spaces; the built-in lists below use exactly one space between extensions, so
// no empty entries arise.
QStringList split(const char* extensions)
{
    return QString::fromLatin1(extensions).split(QLatin1Char(' '));
}

}  // namespace

FileTypeCatalogue& FileTypeCatalogue::global()
{
    // Function-local static: constructed on the first call and shared by every later caller.
    static FileTypeCatalogue catalogue;
    return catalogue;
}

QList<FileTypeGroup> FileTypeCatalogue::builtInGroups()
{
    return {
        {split("avi wmv mpeg mpg mov mqv qt qtl mp4 m1v m2v mod mp2v mpv2 mpe mpa"), QStringLiteral("(Video)"), {}, {}},
        {split("mp3 wav wma ra aifc cdda au mid midi rmi vox AAC aiff APL cda MP1 mp2 VLB"), QStringLiteral("(Music)"),
         {}, {}},
        {split("jpeg jpg jpe tga gif tif bmp rle pcx png mac pnt pntg pct pic pict qti qtif"),
         QStringLiteral("(Pictures)"), {}, {}},
    };
}

void FileTypeCatalogue::build()
{
    build(MimeTypeSource());
}

void FileTypeCatalogue::build(const RegisteredTypeSource& source)
{
    // Clearing first means that calling build twice never doubles the groups.
    clear();
    // Registered groups by case-folded name, so that merging stays linear in the number of
    // extensions; the built-in groups are not in it, so a registered "(Music)" is a group of
    // its own.
    QHash<QString, qsizetype> byName;
    for (const RegisteredType& type : source.registeredTypes()) {
        // A type with no description never forms or joins a group, so MimeTypeSource types without
        // a comment are left out.
        if (type.extension.isEmpty() || type.description.isEmpty())
            continue;
        const QString key = type.description.toCaseFolded();
        const auto found = byName.constFind(key);
        // A later type whose description differs only in case joins the first group, which keeps
        // that first type's Name spelling and icons.
        if (found != byName.constEnd()) {
            groups_[*found].Extensions.append(type.extension);
            continue;
        }
        // The index is taken before the append, so it is the new group's position.
        byName.insert(key, groups_.size());
        // Icon falls back to the generic icon and that to kFallbackIcon: with both empty, both
        // become "text-x-generic".
        QString generic = type.genericIcon.isEmpty() ? QString::fromLatin1(kFallbackIcon) : type.genericIcon;
        QString icon = type.icon.isEmpty() ? generic : type.icon;
        groups_.append({{type.extension}, type.description, icon, generic});
    }
    // The sort invalidates the indices in byName, which are no longer used after this point.
    // QString's operator< compares UTF-16 code units, so "Zip" sorts before "archive".
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const FileTypeGroup& a, const FileTypeGroup& b) { return a.Name < b.Name; });
    // The built-ins are prepended after sorting, so they always come first.
    groups_ = builtInGroups() + groups_;
}

void FileTypeCatalogue::clear()
{
    groups_.clear();
}

const FileTypeGroup* FileTypeCatalogue::findByName(const QString& name) const
{
    // A linear scan in catalogue order, so a built-in group wins over a registered group with the
    // same name.
    for (const FileTypeGroup& group : groups_) {
        if (group.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &group;
    }
    return nullptr;
}

}  // namespace fendrake
