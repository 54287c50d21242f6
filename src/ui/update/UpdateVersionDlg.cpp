// SPDX-License-Identifier: MIT
#include "ui/update/UpdateVersionDlg.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace fendrake {

// The dialog has an icon and the wrapped, selectable text in one row, with the buttons
// right-aligned below it.
CUpdateVersionDlg::CUpdateVersionDlg(const QString& text, const QUrl& downloadUrl, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Update Fendrake"));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    text_ = new QLabel(this);
    // The document's texts are shown as they are, never as markup.
    text_->setTextFormat(Qt::PlainText);
    // Line ends are changed from CR LF to LF before the text is shown.
    text_->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setWordWrap(true);
    text_->setMinimumWidth(360);
    text_->setAccessibleName(QStringLiteral("What the new version brings"));
    top->addWidget(icon);
    top->addWidget(text_, 1);
    column->addLayout(top);
    auto* buttons = new QHBoxLayout;
    download_ = new QPushButton(QStringLiteral("&Download..."), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    // OK is the only default button, so pressing Enter accepts the dialog and never opens the
    // browser.
    download_->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(download_);
    buttons->addWidget(ok_);
    column->addLayout(buttons);
    // The address is captured by value. Clicking Download does not close the dialog.
    connect(download_, &QPushButton::clicked, this, [downloadUrl] { QDesktopServices::openUrl(downloadUrl); });
    // Only OK closes the dialog through accept().
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace fendrake
