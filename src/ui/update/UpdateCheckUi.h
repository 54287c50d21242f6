// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

#include "update/UpdateCheck.h"

class QThread;
class QWidget;

namespace fendrake {

struct DesktopContext;

// One update check of the desktop program: the progress window "Checking for new version...
// please wait." while the check runs on a thread of its own (the window keeps answering),
// then the message box or the "Update Fendrake" dialog on the user-interface thread. Deletes
// itself when done; destroying it earlier waits for the check's bounded time.
class CUpdateCheckTask : public QObject {
    Q_OBJECT
public:
    CUpdateCheckTask(QWidget* parent, const QString& updateUrl, const QString& downloadUrl, bool silent, int timeoutMs);
    ~CUpdateCheckTask() override;

    QWidget* progressWindow() const { return progress_; }

signals:
    // The check has ended and what it found is shown (or, silently, nothing).
    void finished(const fendrake::UpdateCheckResult& result);

private:
    void done();

    QPointer<QWidget> parent_;
    QString downloadUrl_;
    QWidget* progress_ = nullptr;
    QThread* thread_ = nullptr;
    UpdateCheckResult result_;
};

// "Check for Updates..." (silent false) and the check at start when CheckForUpdates is on
// (silent true: only a newer version is shown). The addresses come from the settings'
// Update section. Returns the running check, or null when one is running already.
CUpdateCheckTask* CheckForUpdates(QWidget* parent, DesktopContext& context, bool silent,
                                  int timeoutMs = CWebGrabber::kDefaultTimeoutMs);

inline constexpr const char* kCheckingText = "Checking for new version... please wait.";

}  // namespace fendrake
