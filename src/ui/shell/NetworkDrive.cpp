// SPDX-License-Identifier: MIT
#include "ui/shell/NetworkDrive.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include "platform/UncPath.h"

namespace fendrake {

namespace {

// Limit on one gio run; when it passes, the guard timer kills gio, and the finished handler then
// reports the kill as a failure, because the exit status is not NormalExit.
constexpr int kGioTimeoutMs = 60000;

// Shown in two cases: when GioProgram finds no gio before a dialog opens, and when a started gio
// process fails to start.
QString MissingGioText() {
    return QObject::tr("Network drives are mounted through GVfs, which is not installed here.\n"
                       "Install the packages libglib2.0-bin (the gio program) and gvfs-backends "
                       "(its SMB support), then try again.");
}

// Runs gio with the arguments and the text for its prompts; reports the outcome in a message
// box once gio has ended (or been ended after a minute).
void RunGio(QWidget* parent, const QStringList& arguments, const QByteArray& input, const QString& success) {
    // The process is parented to the caller's widget, so it lives at most as long as that widget;
    // both handlers below call deleteLater once they have reported.
    auto* process = new QProcess(parent);
    // Tracks whether the parent widget still exists, so a handler that runs after the window is
    // gone shows no message box.
    QPointer<QWidget> owner(parent);
    // Merges gio's standard error into its output, so readAll in the finished handler also gets
    // the error text it prints on failure.
    process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process, &QProcess::finished, process, [process, owner, success](int code, QProcess::ExitStatus status) {
        const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
        process->deleteLater();
        if (!owner) return;
        // Success needs both a normal exit and exit code 0. A crash, or the kill by the guard
        // timer, gives a warning that quotes gio's captured output, or "(no message)" when gio
        // printed nothing.
        if (status == QProcess::NormalExit && code == 0)
            QMessageBox::information(owner, QStringLiteral("Fendrake"), success);
        else
            QMessageBox::warning(owner, QStringLiteral("Fendrake"),
                                 QObject::tr("gio could not do it:\n%1").arg(output.isEmpty() ? QObject::tr("(no message)") : output));
    });
    // Only FailedToStart is reported here. After a crash, finished is emitted as well and reports
    // it, so answering crashes here too would show two boxes.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, owner](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        if (owner) QMessageBox::warning(owner, QStringLiteral("Fendrake"), MissingGioText());
    });
    // gio asks for what it needs on its input and stops waiting when the input ends.
    QTimer* guard = new QTimer(process);
    guard->setSingleShot(true);
    // The guard is a child of the process, so it is deleted with the process and cannot fire on a
    // process that is already gone.
    QObject::connect(guard, &QTimer::timeout, process, &QProcess::kill);
    // Starts the full path that GioProgram returns. If gio has disappeared since the dialog
    // checked for it, the path is empty and the errorOccurred handler reports FailedToStart.
    process->start(GioProgram(), arguments);
    guard->start(kGioTimeoutMs);
    // QProcess buffers what is written here and hands it to gio as gio reads, so the answers may
    // be queued before the process is fully running.
    process->write(input);
    // Closing the write channel gives gio end of input once it has read the answers. For an
    // unmount the input is empty, so the input ends at once.
    process->closeWriteChannel();
}

}  // namespace

// Text that starts with "smb:" (in any case) goes through UncPath::fromSmbUrl, and any other text
// through UncPath::parse. Both branches reject input that names no share, such as a bare host.
// Both rebuild the URL with toSmbUrl, so gio gets the form UncPath produces rather than the text
// as the user typed it.
std::optional<QString> ShareUrlFromInput(const QString& input) {
    QString text = input.trimmed();
    if (text.startsWith(QStringLiteral("smb:"), Qt::CaseInsensitive)) {
        const auto path = UncPath::fromSmbUrl(text.toUtf8());
        if (!path || path->share().isEmpty()) return std::nullopt;
        // toSmbUrl yields bytes, which are read as Latin-1, one character per byte.
        return QString::fromLatin1(path->toSmbUrl());
    }
    const auto path = UncPath::parse(text);
    if (!path || path->share().isEmpty()) return std::nullopt;
    return QString::fromLatin1(path->toSmbUrl());
}

QStringList SmbMountsFromList(const QString& gioListOutput) {
    // Lines such as "Mount(0): docs on 127.0.0.3 -> smb://127.0.0.3/docs/".
    static const QRegularExpression mountLine(QStringLiteral(R"(^\s*Mount\(\d+\):.*->\s*(smb://\S+)\s*$)"));
    QStringList mounts;
    // Splitting on '\n' leaves a trailing '\r' on CRLF lines, which the pattern's \s*$ still
    // accepts.
    for (const QString& line : gioListOutput.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = mountLine.match(line);
        if (match.hasMatch() && !mounts.contains(match.captured(1))) mounts.push_back(match.captured(1));
    }
    return mounts;
}

// Searches PATH on every call; the result is empty when no gio executable is found.
QString GioProgram() { return QStandardPaths::findExecutable(QStringLiteral("gio")); }

void MapNetworkDriveDialog(QWidget* parent) {
    // Checked before the dialog opens, so the user is not asked for a password that could never be
    // used.
    if (GioProgram().isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("Fendrake"), MissingGioText());
        return;
    }
    // A modal dialog on the stack. Its fields are children of the dialog and remain readable after
    // exec returns, until the function ends.
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Map Network Drive"));
    auto* share = new QLineEdit(&dialog);
    share->setPlaceholderText(QStringLiteral("\\\\host\\share"));
    share->setAccessibleName(QObject::tr("Shared folder"));
    auto* user = new QLineEdit(&dialog);
    user->setAccessibleName(QObject::tr("User name"));
    auto* domain = new QLineEdit(&dialog);
    domain->setAccessibleName(QObject::tr("Domain"));
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(QObject::tr("Password"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QObject::tr("&Folder:"), share);
    form->addRow(QObject::tr("&User name:"), user);
    form->addRow(QObject::tr("&Domain:"), domain);
    form->addRow(QObject::tr("&Password:"), password);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.setMinimumWidth(420);
    if (dialog.exec() != QDialog::Accepted) return;
    // An unparseable entry stops here with a hint, and gio is never started for it.
    const auto url = ShareUrlFromInput(share->text());
    if (!url) {
        QMessageBox::warning(parent, QStringLiteral("Fendrake"),
                             QObject::tr("\"%1\" names no shared folder; write it as \\\\host\\share.").arg(share->text()));
        return;
    }
    // The answers to gio's prompts, in the order it asks: user, domain, password.
    const QByteArray input = (user->text() + QLatin1Char('\n') + domain->text() + QLatin1Char('\n') +
                              password->text() + QLatin1Char('\n'))
                                 .toUtf8();
    // Returns at once; the outcome appears later as a message box raised by RunGio's handlers.
    RunGio(parent, {QStringLiteral("mount"), *url}, input, QObject::tr("%1 is mounted.").arg(*url));
}

namespace {

void ChooseMountToDisconnect(QWidget* parent, const QStringList& mounts) {
    if (mounts.isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("Fendrake"), QObject::tr("No network drive is mounted."));
        return;
    }
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Disconnect Network Drive"));
    auto* choice = new QComboBox(&dialog);
    choice->addItems(mounts);
    choice->setAccessibleName(QObject::tr("Network drive"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QObject::tr("&Drive:"), choice);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;
    // The chosen text is the exact URL from gio's own listing, which is what gio mount -u is given
    // back. No prompts are expected, so the input is empty.
    RunGio(parent, {QStringLiteral("mount"), QStringLiteral("-u"), choice->currentText()}, {},
           QObject::tr("%1 is disconnected.").arg(choice->currentText()));
}

}  // namespace

// Works in two steps: a background "gio mount -l" run, whose finished handler then opens the
// chooser.
void DisconnectNetworkDriveDialog(QWidget* parent) {
    const QString gio = GioProgram();
    if (gio.isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("Fendrake"), MissingGioText());
        return;
    }
    // The list of mounts comes from GVfs in the background; the chooser opens when it is there.
    auto* list = new QProcess(parent);
    QPointer<QWidget> owner(parent);
    // The exit status is ignored, and whatever reached standard output is parsed. The default
    // channel mode keeps standard error out of that output, so a failing run usually ends in "No
    // network drive is mounted."
    QObject::connect(list, &QProcess::finished, list, [list, owner](int, QProcess::ExitStatus) {
        const QStringList mounts = SmbMountsFromList(QString::fromLocal8Bit(list->readAllStandardOutput()));
        list->deleteLater();
        if (owner) ChooseMountToDisconnect(owner, mounts);
    });
    QObject::connect(list, &QProcess::errorOccurred, list, [list, owner](QProcess::ProcessError error) {
        // As in RunGio, only a failure to start is reported here; other errors still end in
        // finished.
        if (error != QProcess::FailedToStart) return;
        list->deleteLater();
        if (owner) QMessageBox::warning(owner, QStringLiteral("Fendrake"), MissingGioText());
    });
    list->start(gio, {QStringLiteral("mount"), QStringLiteral("-l")});
    // Closes gio's input right away, so the listing never waits on it.
    list->closeWriteChannel();
}

}  // namespace fendrake
