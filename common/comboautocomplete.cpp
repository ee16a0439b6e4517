#include "common/comboautocomplete.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace korval {

namespace {

constexpr int KeyBackspace = 8;
constexpr int KeyEnter = 13;

} // namespace

void ShowComboDropDown(QComboBox *combo)
{
    if (combo && !combo->view()->isVisible())
        combo->showPopup();
}

int ComboAutoComplete(QComboBox *combo, int key)
{
    if (!combo || !combo->lineEdit())
        return key == KeyEnter ? KeyEnter : 0;
    QLineEdit *edit = combo->lineEdit();
    const QString text = edit->text();
    const int selStart = edit->hasSelectedText() ? edit->selectionStart() : -1;

    if (key >= 32) {
        const QString typed = (selStart >= 0 ? text.left(selStart) : text) + QChar(char16_t(key));
        ShowComboDropDown(combo);
        const int found = combo->findText(typed, Qt::MatchStartsWith);
        if (found >= 0) {
            const QString entry = combo->itemText(found);
            combo->setCurrentIndex(found);
            edit->setText(entry);
            edit->setSelection(int(typed.size()), int(entry.size() - typed.size()));
        } else {
            edit->setText(typed);
            edit->deselect();
            edit->setCursorPosition(int(typed.size()));
        }
        return 0;
    }
    if (key == KeyBackspace) {
        const QString rest = selStart >= 0 ? text.left(selStart) : text.left(text.size() - 1);
        edit->setText(rest);
        edit->deselect();
        edit->setCursorPosition(int(rest.size()));
        return 0;
    }
    if (key == KeyEnter) {
        edit->deselect();
        edit->setCursorPosition(int(text.size()));
        return KeyEnter;
    }
    edit->deselect();
    return 0;
}

ComboAutoCompleteFilter::ComboAutoCompleteFilter(QComboBox *combo)
    : QObject(combo), combo_(combo)
{
}

bool ComboAutoCompleteFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    int code = -1;
    switch (keyEvent->key()) {
    case Qt::Key_Backspace:
        code = KeyBackspace;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        code = KeyEnter;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab leaves the box: an open drop-down list closes first, or it would stay open and
        // eat the next click elsewhere in the window.
        if (combo_->view()->isVisible()) {
            combo_->hidePopup();
            QKeyEvent leave(QEvent::KeyPress, keyEvent->key(), keyEvent->modifiers());
            QCoreApplication::sendEvent(combo_, &leave);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        return false;
    default: {
        // Ctrl with a letter is the control character of that letter (Ctrl+C is 3).
        const int key = keyEvent->key();
        if ((keyEvent->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
            code = key - Qt::Key_A + 1;
            break;
        }
        // One UTF-16 unit: a character code the routine can take. Keys without text, and
        // characters outside the basic plane, keep their usual handling.
        const QString text = keyEvent->text();
        if (text.size() != 1)
            return false;
        code = text.at(0).unicode();
        break;
    }
    }
    const int kept = ComboAutoComplete(combo_, code);
    if (kept == KeyEnter && combo_->view()->isVisible())
        combo_->hidePopup();
    return kept == 0;
}

void InstallComboAutoComplete(QComboBox *combo)
{
    if (!combo)
        return;
    auto *filter = new ComboAutoCompleteFilter(combo);
    combo->installEventFilter(filter);
    if (combo->lineEdit())
        combo->lineEdit()->installEventFilter(filter);
    combo->view()->installEventFilter(filter);
}

} // namespace korval
