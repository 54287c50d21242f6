// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "platform/FileSystem.h"
#include "platform/IoStatus.h"

namespace fendrake {

// Name of the temporary folder that members of ZIP archives are extracted to.
inline constexpr const char* kTempFolderName = "27749567";

// The folder path both engines use: "$TEMP/27749567" when the environment variable TEMP is
// set and not empty; otherwise "27749567-<uid>" in the system's temporary folder, which
// other users can write to as well, so the folder carries the user id.
QString TempFolderPath();

// Creates the temporary folder (with missing parents, mode 0700 for the folder itself) and
// empties it (ClearFolder). Returns the folder's path, or an empty text when the folder may
// not be used: it could not be created, it is a symbolic link, it is not a folder, or it
// belongs to another user (then *status tells why). The search runs on in every case.
QString PrepareTempFolder(IoStatus* status = nullptr);

// Deletes every entry of the folder that is not a folder itself, after setting its
// attributes to normal (so read-only copies go too). Subfolders are left alone; failures are
// ignored, the next start tries again.
void ClearFolder(FileSystem& fs, const QString& folder);

}  // namespace fendrake
