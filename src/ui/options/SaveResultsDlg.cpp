// SPDX-License-Identifier: MIT
#include "ui/options/SaveResultsDlg.h"

#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "engine/run/SearchEngine.h"
#include "platform/LocalFileSystem.h"
#include "results/ReportWriter.h"
#include "ui/options/Prompts.h"

namespace fendrake {

// The combo is filled from 0 up to kReportFormatCount-1, so its current index is the format number
// that ReportSaveFilter, ReportExtension and WriteReport take. The grid has three rows: format,
// then name with Browse, then the button row spanning all three columns.
CSaveResultsDlg::CSaveResultsDlg(const SearchEngine* engine, QWidget* parent) : QDialog(parent), engine_(engine)
{
    setWindowTitle(QStringLiteral("Save search results as..."));
    auto* grid = new QGridLayout(this);
    auto* formatLabel = new QLabel(QStringLiteral("File &format: "), this);
    format_ = new QComboBox(this);
    for (int f = 0; f < kReportFormatCount; ++f) format_->addItem(ReportFormatName(f));
    format_->setAccessibleName(QStringLiteral("File format"));
    formatLabel->setBuddy(format_);
    auto* nameLabel = new QLabel(QStringLiteral("File &name: "), this);
    fileName_ = new QLineEdit(this);
    fileName_->setAccessibleName(QStringLiteral("File name"));
    // The name box is at least forty 'x' widths wide in the dialog's font.
    fileName_->setMinimumWidth(fileName_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    nameLabel->setBuddy(fileName_);
    browse_ = new QPushButton(QStringLiteral("&Browse"), this);
    save_ = new QPushButton(QStringLiteral("&Save"), this);
    view_ = new QPushButton(QStringLiteral("&View"), this);
    grid->addWidget(formatLabel, 0, 0);
    grid->addWidget(format_, 0, 1);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(fileName_, 1, 1);
    grid->addWidget(browse_, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(view_);
    grid->addLayout(buttons, 2, 0, 1, 3);
    // Enter must not close the dialog: it has no OK button.
    for (QPushButton* button : {browse_, save_, view_}) button->setAutoDefault(false);

    format_->setCurrentIndex(0);
    // View stays disabled until a save succeeds, since lastSaved_ starts empty.
    view_->setEnabled(false);
    connect(browse_, &QPushButton::clicked, this, &CSaveResultsDlg::browse);
    connect(save_, &QPushButton::clicked, this, &CSaveResultsDlg::save);
    connect(view_, &QPushButton::clicked, this, &CSaveResultsDlg::view);
}

void CSaveResultsDlg::browse()
{
    const qint32 format = format_->currentIndex();
    // "Text file (*.txt)|*.txt||" names the filter before its first bar.
    const QString filter = ReportSaveFilter(format).section(QLatin1Char('|'), 0, 0);
    // The format's extension minus its first character becomes the default suffix. A cancelled
    // prompt returns an empty path and leaves the name field as it was.
    const QString path = Prompts::saveFile(this, filter, ReportExtension(format).mid(1));
    if (!path.isEmpty()) fileName_->setText(path);
}

bool CSaveResultsDlg::save()
{
    // Without an engine, or while it still searches, nothing is written and no message is shown.
    // The same happens when the trimmed name is empty.
    if (!engine_ || engine_->IsSearching()) return false;
    const QString path = fileName_->text().trimmed();
    if (path.isEmpty()) return false;
    LocalFileSystem fs;
    ReportInfo info;
    // The report is stamped with the current time in whole seconds since the epoch. It writes a
    // snapshot of the engine's records taken at this moment.
    info.generated = QDateTime::currentSecsSinceEpoch();
    info.elapsedText = engine_->ElapsedText();
    IoStatus status;
    if (!WriteReport(fs, path, format_->currentIndex(), engine_->records().snapshot(), info, &status)) {
        // A report that cannot be written leaves the dialog as it was; the user learns why.
        ShowMessage(this, status.message().isEmpty() ? path : status.message());
        return false;
    }
    // lastSaved_ changes only on success, so after a failed save View still opens the previous
    // good file.
    lastSaved_ = path;
    view_->setEnabled(true);
    return true;
}

void CSaveResultsDlg::view()
{
    // The saved file is handed to the desktop's handler for its type; before any successful save
    // this does nothing.
    if (!lastSaved_.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(lastSaved_));
}

}  // namespace fendrake
