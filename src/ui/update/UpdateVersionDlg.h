// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;

namespace fendrake {

// "Update Fendrake": what the newer version brings, "Download..." (opens the setup download
// in the user's browser and leaves the dialog open) and "OK".
class CUpdateVersionDlg : public QDialog {
    Q_OBJECT
public:
    CUpdateVersionDlg(const QString& text, const QUrl& downloadUrl, QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }
    QPushButton* downloadButton() const { return download_; }
    QPushButton* okButton() const { return ok_; }

private:
    QLabel* text_;
    QPushButton* download_;
    QPushButton* ok_;
};

}  // namespace fendrake
