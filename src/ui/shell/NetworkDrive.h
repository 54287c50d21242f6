// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace fendrake {

// Mapping a network drive on a Linux desktop: the share is mounted for the user through GVfs
// ("gio mount smb://host/share"), where it then shows in the file manager. Both dialogs run gio
// in the background; the window never waits for it.

// The smb:// URL of a share the user typed as \\host\share, //host/share or smb://host/share;
// nullopt when it names no share.
std::optional<QString> ShareUrlFromInput(const QString& input);
// The smb:// mounts in the output of "gio mount -l".
QStringList SmbMountsFromList(const QString& gioListOutput);
// The gio program, or empty when GVfs's command-line tool is not installed.
QString GioProgram();

void MapNetworkDriveDialog(QWidget* parent);
void DisconnectNetworkDriveDialog(QWidget* parent);

}  // namespace fendrake
