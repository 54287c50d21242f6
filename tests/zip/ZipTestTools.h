// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/LocalFileSystem.h"
#include "zip/ZipArchive.h"

namespace fendrake::ziptest {

// Runs a shell command in folder; returns its exit status (-1 when it could not run).
int run(const QString& folder, const QString& command);
// Runs a python3 program in folder (argv[1..] = args); returns its exit status.
int python(const QString& folder, const char* program, const QStringList& args = {});
bool toolAvailable(const char* tool);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);
// Deterministic, poorly compressible bytes.
QByteArray noise(qsizetype size, quint32 seed);

// Overwrites bytes at an offset of a file.
void patch(const QString& path, qint64 offset, const QByteArray& bytes);
QByteArray le16(quint16 v);
QByteArray le32(quint32 v);

// Extracts every non-folder member through StreamMember; name (with folders) -> bytes.
QMap<QString, QByteArray> streamAll(CZipArchive& zip);

// A temporary folder and a local file system, with a few shortcuts.
class ZipFixture : public ::testing::Test {
public:
    QString path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // Runs python3 with the program in the fixture folder; fails the test when it fails.
    void makeWithPython(const char* program, const QStringList& args = {});
    void shell(const QString& command);
    // Offsets of the local headers listed by python's zipfile for an archive.
    QList<qint64> localOffsets(const QString& archive);

    QTemporaryDir dir_;
    LocalFileSystem fs_;
};

}  // namespace fendrake::ziptest
