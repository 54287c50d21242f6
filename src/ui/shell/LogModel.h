// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QString>
#include <deque>
#include <vector>

namespace fendrake {

// The lines of the log pane, newest first. Lines are kept in the order they arrived and shown
// back to front, so adding a batch is one insertion at the top whatever the list's length; a
// run over a big share adds hundreds of thousands of them.
// Thread safety: user-interface thread only.
class LogModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Line {
        QString text;       // as shown after the stamp
        qint32 image = -1;  // icon index; outside the icon list: no icon
        quint32 colour = 0; // 0x00BBGGRR, kept with the row (the list draws its default colour)
        // "<date> <time> - ", shared by the lines of one second: joined to the text only when
        // the row is drawn, so that adding a line copies no text.
        QString stamp;
    };
    // The row's colour value (quint32) under this role.
    static constexpr int ColourRole = Qt::UserRole + 1;

    explicit LogModel(QObject* parent = nullptr);

    // The images of the line icons, index = image number.
    void setIcons(std::vector<QIcon> icons);
    // Adds the lines, oldest first, on top of the list (the last one becomes row 0).
    void addLines(std::vector<Line> lines);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const Line& lineAtRow(int row) const { return lines_[lines_.size() - 1 - std::size_t(row)]; }

    // Oldest first. A deque: growing a vector of half a million lines moved them all at once,
    // a stall of tens of milliseconds at each doubling.
    std::deque<Line> lines_;
    std::vector<QIcon> icons_;
};

}  // namespace fendrake
