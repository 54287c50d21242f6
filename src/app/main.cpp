// SPDX-License-Identifier: MIT
// fendrake: the desktop program. One copy per session; the main window does the rest.
#include <QApplication>
#include <QMessageBox>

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

    fendrake::SingleInstance instance;
    if (!instance.acquire()) {
        QMessageBox::information(nullptr, QStringLiteral("Fendrake"), fendrake::SingleInstance::AlreadyRunningText());
        return 1;
    }
    fendrake::CMainFrame frame;
    frame.showMaximized();
    return app.exec();
}
