// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace fendrake {

// A small frameless window beside a criterion's label of the search pane that edits one
// block of the form's SearchOptions record. Check boxes, radios and lists write to the
// record at once; edit boxes are taken (with the integer check) when the popup closes.
// It closes when the pointer leaves it for a place outside its rectangle (moving onto its own
// controls, or into a list or calendar that one of them has opened, keeps it open), when it
// loses activation, and on Enter or Escape.
// The record must outlive the popup. User-interface thread only.
class CCriteriaPopup : public QWidget {
    Q_OBJECT
public:
    // owner is the search pane form: the popup stays on top of its window and is destroyed
    // with it.
    CCriteriaPopup(const QString& accessibleName, QWidget* owner);

    // Shows the record's values in the controls (after a file was loaded or the record reset).
    virtual void loadFromRecord() = 0;

    // Opens the popup 40 pixels right of the label's left edge, at its top.
    void popupBeside(QWidget* label);
    // Takes the edit boxes into the record and hides; does nothing while hidden.
    void closePopup();

signals:
    void closed();

protected:
    // Takes the edit boxes' values; a text that is not an integer shows "Please enter an
    // integer." and keeps the value of that box and of every box read after it.
    virtual void storeEdits() {}

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The owner window, for messages shown while the popup hides.
    QWidget* messageParent() const;

private:
    bool pointerInside() const;
    bool ownPopupOpen() const;

    bool storing_ = false;
};

}  // namespace fendrake
