// Type-ahead for editable combo boxes: each typed character completes the text with the first
// list entry that begins with it and selects the completed rest, so the next key replaces it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QAbstractItemView>
#include <QWidget>

class QMouseEvent;

class QComboBox;

namespace korval {

// Handles one typed key (a 16-bit character code) for the combo box and returns the key to
// keep: 0 when the key has been handled or dropped, 13 for Enter, which passes on to the
// window's own Enter handling.
//   32 and above: the text before the selection (all of it when nothing is selected) plus the
//                 character; the drop-down list opens showing the entries that begin with
//                 that text (not case-sensitive), and the first of them is shown with the
//                 completed rest selected; no such entry leaves the typed text, nothing
//                 selected, the caret at its end.
//   8 (Backspace): the selected rest goes, or the last character when nothing is selected;
//                 the list shows the entries that begin with what is left.
//   13 (Enter):    the caret goes to the end of the text.
//   other control codes are dropped.
// A combo box without an edit line is left alone.
int ComboAutoComplete(QComboBox *combo, int key);

// Opens the combo box's drop-down list.
void ShowComboDropDown(QComboBox *combo);

// Routes the typed characters of a combo box (its edit line and its open drop-down list)
// through ComboAutoComplete. Keys without a character (arrows, Home, Delete, function keys)
// and Tab and Escape keep their usual meaning; Tab closes an open drop-down list as it moves
// on. An open list never swallows the user's next action: a click on another control closes
// it and acts on that control, and a mnemonic (Alt with a key) closes it and acts as the
// window's mnemonic (it is never typed). The list shows all entries again once it closes.
// The filter belongs to the combo box.
class ComboAutoCompleteFilter : public QObject {
    Q_OBJECT
public:
    explicit ComboAutoCompleteFilter(QComboBox *combo);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A press outside the open list: true when it has been passed on to the control under it.
    bool PassClickOn(QMouseEvent *press);
    QComboBox *combo_;
    // The drop-down list and its own window, kept so that their events are told apart
    // without asking the box (which may be going away).
    QPointer<QAbstractItemView> view_;
    QPointer<QWidget> popup_;
};

// Makes the combo box a type-ahead box (installs a ComboAutoCompleteFilter on it).
void InstallComboAutoComplete(QComboBox *combo);

} // namespace korval
