// SPDX-License-Identifier: MIT
#pragma once

#include "update/WebGrabber.h"

#include <QString>

namespace fendrake {

// Where the version document and the setup download live unless the settings say
// otherwise (keys UpdateUrl and DownloadUrl).
inline constexpr char kDefaultUpdateUrl[] = "http://www.fendrake.example/fendrake_version.xml";
inline constexpr char kDefaultDownloadUrl[] = "http://www.fendrake.example/downloads/fendrake_setup.exe";

// What the user must be shown after a check; the caller only displays it.
struct UpdateCheckResult {
    enum class Show {
        Nothing,       // silent check without a newer version, or its failure
        Message,       // a message box with an OK button holding text
        UpdateDialog,  // the "Update Fendrake" dialog with text as its static text
    };
    Show show = Show::Nothing;
    QString text;
};

// The whole update check: fetches the version document at updateUrl, compares its version
// with the program's own and says what to show. interactive is true for the menu command
// and false for the check at start-up, which shows only the dialog of a newer version.
//
// Blocks for at most about timeoutMs. It runs its own event loop, so it may be called from
// any thread that has no event loop running (a QThread, a QtConcurrent task) while a
// QCoreApplication exists. The desktop program is expected to call it on a worker thread
// while its "Checking for new version... please wait." window is shown, and to display the
// result on the user-interface thread when the task ends. Called directly on the
// user-interface thread it works too (user input is held back while it waits, painting
// goes on).
UpdateCheckResult CheckForNewVersion(bool interactive, const QString& updateUrl = QLatin1StringView(kDefaultUpdateUrl),
                                     int timeoutMs = CWebGrabber::kDefaultTimeoutMs);

}  // namespace fendrake
