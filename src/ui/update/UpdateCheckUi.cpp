// SPDX-License-Identifier: MIT
#include "ui/update/UpdateCheckUi.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include "settings/ProgramSettings.h"
#include "ui/common/DesktopContext.h"
#include "ui/update/UpdateVersionDlg.h"

namespace fendrake {

namespace {

// Tracks the running check; QPointer turns null once the task object is destroyed, which lets
// CheckForUpdates start a new check.
QPointer<CUpdateCheckTask> gRunning;

// Builds a frameless dialog-style window showing kCheckingText; WA_DeleteOnClose makes close()
// delete it. It is centred on the parent's screen, or on the primary screen when there is no
// parent.
QWidget* MakeProgressWindow(QWidget* parent)
{
    auto* window = new QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Fendrake"));
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(24, 18, 24, 18);
    auto* text = new QLabel(QString::fromLatin1(kCheckingText), window);
    text->setAccessibleName(text->text());
    column->addWidget(text);
    window->adjustSize();
    // With no screen available, the window keeps its default position.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        window->move(screen->geometry().center() - window->rect().center());
    return window;
}

}  // namespace

// The busy cursor set here must be restored exactly once, either by done() or, when the task dies
// before done() ran, by the destructor.
CUpdateCheckTask::CUpdateCheckTask(QWidget* parent, const QString& updateUrl, const QString& downloadUrl, bool silent,
                                   int timeoutMs)
    : QObject(parent), parent_(parent), downloadUrl_(downloadUrl)
{
    progress_ = MakeProgressWindow(parent);
    progress_->show();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The check blocks its own thread only; the result comes back through the event loop.
    thread_ = QThread::create([this, updateUrl, silent, timeoutMs] {
        // result_ is written on the worker thread and read only by done(), after wait() has joined
        // that thread.
        result_ = CheckForNewVersion(!silent, updateUrl, timeoutMs);
    });
    // The connection's context is this object, so done() runs in this object's thread (the
    // user-interface thread) through a queued call.
    connect(thread_, &QThread::finished, this, &CUpdateCheckTask::done);
    thread_->start();
}

CUpdateCheckTask::~CUpdateCheckTask()
{
    // thread_ is still set only when the task is destroyed before done() ran, for example together
    // with its parent. The wait lasts as long as the bounded check.
    if (thread_) {
        thread_->wait();
        delete thread_;
        QApplication::restoreOverrideCursor();
        if (progress_) progress_->close();
    }
}

void CUpdateCheckTask::done()
{
    thread_->wait();  // finished is emitted just before the thread ends
    delete thread_;
    thread_ = nullptr;
    QApplication::restoreOverrideCursor();
    // close() deletes the window because of WA_DeleteOnClose, so the pointer is cleared to avoid a
    // dangling value.
    progress_->close();
    progress_ = nullptr;
    // The dialogs belong to the parent's top-level window, or to no window when the parent is
    // already gone.
    QWidget* owner = parent_ ? parent_->window() : nullptr;
    switch (result_.show) {
    case UpdateCheckResult::Show::UpdateDialog: {
        auto* dialog = new CUpdateVersionDlg(result_.text, QUrl(downloadUrl_), owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // open() shows the dialog window-modal and returns at once, so finished is emitted before
        // the user answers.
        dialog->open();
        break;
    }
    case UpdateCheckResult::Show::Message: {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Fendrake"), result_.text,
                                    QMessageBox::Ok, owner);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        break;
    }
    case UpdateCheckResult::Show::Nothing:
        break;
    }
    emit finished(result_);
    // Deferred deletion clears gRunning only after control returns to the event loop.
    deleteLater();
}

CUpdateCheckTask* CheckForUpdates(QWidget* parent, DesktopContext& context, bool silent, int timeoutMs)
{
    // At most one check runs at a time; a second request returns null and starts nothing.
    if (gRunning) return nullptr;
    // Without a settings object, a default UpdateSettings supplies the addresses.
    const UpdateSettings update = context.settings ? context.settings->update : UpdateSettings();
    auto* task = new CUpdateCheckTask(parent, update.UpdateUrl, update.DownloadUrl, silent, timeoutMs);
    gRunning = task;
    return task;
}

}  // namespace fendrake
