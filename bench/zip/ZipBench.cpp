// SPDX-License-Identifier: MIT
// fendrake-zip-bench stream|extract ARCHIVE MEMBER [FOLDER]
// Streams a member (bytes discarded, CRC-32 checked) or extracts it into FOLDER, and prints
// "<bytes> <seconds>" for bench/zip/run.sh.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "platform/LocalFileSystem.h"
#include "zip/ZipArchive.h"

using namespace fendrake;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Extract needs five arguments (program, mode, archive, member, folder) and stream needs four,
    // so a missing FOLDER is rejected before the archive is opened.
    if (args.size() < 4 || (args[1] != "stream" && args[1] != "extract") || (args[1] == "extract" && args.size() < 5)) {
        std::fprintf(stderr, "usage: fendrake-zip-bench stream|extract ARCHIVE MEMBER [FOLDER]\n");
        return 2;
    }
    LocalFileSystem fs;
    QElapsedTimer timer;
    // The timer starts before OpenArchive, so the printed seconds cover opening the archive and
    // finding the member as well as the read.
    timer.start();
    try {
        CZipArchive zip;
        zip.OpenArchive(fs, args[2]);
        const int index = zip.FindMember(args[3]);
        if (index < 0) {
            std::fprintf(stderr, "no member %s\n", qPrintable(args[3]));
            return 1;
        }
        qint64 bytes = 0;
        bool ok = false;
        if (args[1] == "stream") {
            // The callback only adds up each block's length, so the streamed bytes are counted and
            // discarded.
            ok = zip.StreamMember(index, [&](const char*, qint64 n) {
                bytes += n;
                return true;
            });
        } else {
            // For extract, the byte count comes from the member header's uncompressed size rather
            // than from counting what was written.
            ok = zip.ExtractMember(index, args[4]);
            CZipFileHeader header;
            zip.GetMemberHeader(index, header);
            bytes = qint64(header.uncompressedSize);
        }
        // The archive is closed before ok is checked, so a failed read still closes it.
        zip.CloseArchive();
        if (!ok) {
            std::fprintf(stderr, "member not read\n");
            return 1;
        }
        std::printf("%lld %.3f\n", static_cast<long long>(bytes), double(timer.nsecsElapsed()) / 1e9);
    } catch (const CZipException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
