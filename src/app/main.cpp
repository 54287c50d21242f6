// SPDX-License-Identifier: MIT
// fendrake: the desktop program. One copy per session; the main window does the rest.
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>

#include "network/NetNeighbourhood.h"
#include "ui/shell/MainFrame.h"
#include "ui/shell/ShellIcons.h"
#include "ui/shell/SingleInstance.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltrask"));
    QApplication::setApplicationName(QStringLiteral("Fendrake"));
    QApplication::setApplicationVersion(QStringLiteral(FENDRAKE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("fendrake"));
    QApplication::setWindowIcon(fendrake::ProgramIcon());

    // The window needs no arguments; the one option serves the demo and the screenshots, which
    // open the window with the criteria in force already searching.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds files on the SMB shares of the local network."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption startSearch(QStringLiteral("start-search"),
                                         QStringLiteral("Start the search of the criteria in force (default.so) at once."));
    parser.addOption(startSearch);
    parser.process(app);

    fendrake::SingleInstance instance;
    if (!instance.acquire()) {
        QMessageBox::information(nullptr, QStringLiteral("Fendrake"), fendrake::SingleInstance::AlreadyRunningText());
        return 1;
    }
    fendrake::MainFrameSetup setup;
    setup.neighbourhood = fendrake::NetNeighbourhood::standard();
    fendrake::CMainFrame frame(std::move(setup));
    frame.showMaximized();
    if (parser.isSet(startSearch))
        QTimer::singleShot(0, &frame, [&frame] { frame.action(fendrake::CMainFrame::StartSearch)->trigger(); });
    return app.exec();
}
