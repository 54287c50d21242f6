// SPDX-License-Identifier: MIT
#pragma once

// Records, files and dialogs shared by the results pane tests.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <memory>
#include <vector>

#include "results/ResultRecord.h"
#include "ui/results/ResultsPane.h"

namespace fendrake::panetest {

// Describes one result to build: a file of 1024 bytes, typed "Text Document" and outside any
// archive unless the test says otherwise.
struct Found {
    QString location;
    QString name;
    quint64 size = 1024;
    bool member = false;
    QString type = QStringLiteral("Text Document");
};

// Keeps every record it has ever made in owned_, so the pointers handed to a pane stay valid for
// the life of this object. Only the latest batch is returned, and the next add overwrites that
// returned vector.
class Records {
public:
    const std::vector<const ResultRecord*>& add(const std::vector<Found>& found)
    {
        batch_.clear();
        for (const Found& f : found) {
            auto record = std::make_unique<ResultRecord>();
            record->name = f.name;
            record->location = f.location;
            record->size = f.size;
            record->typeName = f.type;
            // Both timestamps are fixed, so the date columns read the same on every run.
            record->created = 1764942000;
            record->changed = 1764942200;
            record->inArchive = f.member;
            batch_.push_back(record.get());
            owned_.push_back(std::move(record));
        }
        return batch_;
    }

private:
    std::vector<std::unique_ptr<ResultRecord>> owned_;
    std::vector<const ResultRecord*> batch_;
};

// Creates any parent folders first. On a failed open, QVERIFY records the failure and returns from
// this void helper without writing; the calling test keeps running.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as the literal "<missing>", so a comparison fails showing
    // that text instead of an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A ZIP archive at path with members name -> bytes, written by python's zipfile.
inline bool makeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& members)
{
    // The script writes a deflated ZIP. Its argv after the path alternates member name and
    // content, and each content passes through QString as UTF-8 text.
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                                    "a=sys.argv[2:]\nfor i in range(0,len(a),2): z.writestr(a[i],a[i+1])\nz.close()"),
                     path};
    for (const auto& [name, bytes] : members)
        args << name << QString::fromUtf8(bytes);
    // QProcess::execute returns the exit code, or a negative value when python3 cannot start or
    // crashes, so only a clean exit counts as success.
    return QProcess::execute(QStringLiteral("python3"), args) == 0;
}

// The message boxes open now, newest last.
inline QList<QMessageBox*> messageBoxes()
{
    // Only visible boxes are kept, so a box that was just closed is not reported again.
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

inline void closeMessageBoxes()
{
    // Each box is finished with Ok, and processEvents then lets the closing take effect before the
    // caller looks again.
    for (QMessageBox* box : messageBoxes())
        box->done(QMessageBox::Ok);
    QCoreApplication::processEvents();
}

}  // namespace fendrake::panetest
