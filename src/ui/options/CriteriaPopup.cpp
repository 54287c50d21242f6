// SPDX-License-Identifier: MIT
#include "ui/options/CriteriaPopup.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <algorithm>

namespace fendrake {

CCriteriaPopup::CCriteriaPopup(const QString& accessibleName, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setAccessibleName(accessibleName);
    setWindowTitle(accessibleName);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setMouseTracking(true);
}

void CCriteriaPopup::popupBeside(QWidget* label)
{
    adjustSize();
    resize(sizeHint() + QSize(2, 2));
    QPoint at = label->mapToGlobal(QPoint(40, 0));
    // Keep it on the screen of its label.
    if (const QScreen* screen = label->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::min(at.x(), area.right() - width()));
        at.setY(std::min(at.y(), area.bottom() - height()));
        at.setX(std::max(at.x(), area.left()));
        at.setY(std::max(at.y(), area.top()));
    }
    move(at);
    show();
    raise();
    activateWindow();
}

void CCriteriaPopup::closePopup()
{
    if (!isVisible()) return;
    hide();  // hideEvent takes the edits
}

void CCriteriaPopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (storing_) return;
    storing_ = true;
    storeEdits();
    storing_ = false;
    emit closed();
}

bool CCriteriaPopup::pointerInside() const { return rect().contains(mapFromGlobal(QCursor::pos())); }

bool CCriteriaPopup::ownPopupOpen() const
{
    // A combo box's list or a date picker's calendar is a window of its own; the pointer on it
    // is still on this popup's controls.
    for (QWidget* open = QApplication::activePopupWidget(); open; open = open->parentWidget())
        if (open == this) return true;
    return false;
}

bool CCriteriaPopup::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave:
        if (isVisible() && !pointerInside() && !ownPopupOpen()) closePopup();
        break;
    case QEvent::WindowDeactivate:
        if (isVisible() && !ownPopupOpen()) closePopup();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void CCriteriaPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        closePopup();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CCriteriaPopup::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // A frameless window on a white form needs an edge of its own.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QWidget* CCriteriaPopup::messageParent() const { return parentWidget() ? parentWidget()->window() : nullptr; }

}  // namespace fendrake
