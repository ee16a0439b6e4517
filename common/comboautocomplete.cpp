#include "common/comboautocomplete.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWindow>

namespace korval {

namespace {

constexpr int KeyBackspace = 8;
constexpr int KeyEnter = 13;

// The drop-down list shows the entries that begin with `typed` (all of them for an empty
// text); the box's entries themselves stay as they are.
void ShowMatchingRows(QComboBox *combo, const QString &typed)
{
    auto *list = qobject_cast<QListView *>(combo->view());
    if (!list)
        return;
    for (int row = 0; row < combo->count(); ++row)
        list->setRowHidden(row, !combo->itemText(row).startsWith(typed, Qt::CaseInsensitive));
}

void ShowAllRows(QAbstractItemView *view)
{
    if (auto *list = qobject_cast<QListView *>(view); list && list->model())
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            list->setRowHidden(row, false);
}

// What the mnemonic Alt+`key` stands for in `window`: clicks its button, moves the focus to
// its label's box, or opens its menu. False when nothing there has that mnemonic.
bool TriggerMnemonic(QWidget *window, int key)
{
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->isEnabled() && QKeySequence::mnemonic(button->text()) == wanted) {
            if (button->focusPolicy() != Qt::NoFocus)
                button->setFocus(Qt::ShortcutFocusReason);
            button->animateClick();
            return true;
        }
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && label->buddy() && label->buddy()->isEnabled() &&
            QKeySequence::mnemonic(label->text()) == wanted) {
            label->buddy()->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        for (QAction *action : bar->actions())
            if (action->isVisible() && action->isEnabled() && QKeySequence::mnemonic(action->text()) == wanted) {
                bar->setActiveAction(action);
                return true;
            }
    return false;
}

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
        ShowMatchingRows(combo, typed);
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
        if (combo->view()->isVisible())
            ShowMatchingRows(combo, rest);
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
    : QObject(combo), combo_(combo), view_(combo->view()), popup_(combo->view()->window())
{
}

bool ComboAutoCompleteFilter::PassClickOn(QMouseEvent *press)
{
    // A press outside the open list: the list closes and the press goes on to the control
    // under the pointer, so that one click on Find searches (a list closed by a click would
    // otherwise take the click for itself).
    QWidget *popup = popup_;
    const QPoint global = press->globalPosition().toPoint();
    if (popup->rect().contains(popup->mapFromGlobal(global)))
        return false;
    QWidget *target = QApplication::widgetAt(global);
    if (!target || target == combo_ || combo_->isAncestorOf(target))
        return false;  // on the box itself, or outside the program: the list closes as usual
    combo_->hidePopup();
    QWindow *handle = target->window()->windowHandle();
    if (!handle)
        return true;
    const QPointF local = handle->mapFromGlobal(press->globalPosition());
    QMouseEvent again(QEvent::MouseButtonPress, local, local, press->globalPosition(), press->button(),
                      press->buttons(), press->modifiers(), press->pointingDevice());
    QCoreApplication::sendEvent(handle, &again);
    return true;
}

bool ComboAutoCompleteFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The list's window is told apart without asking the box, which may be going away.
    if (watched == popup_ && event->type() == QEvent::Hide) {
        ShowAllRows(view_);
        return QObject::eventFilter(watched, event);
    }
    if (watched == popup_ && event->type() == QEvent::MouseButtonPress && popup_->isVisible())
        return PassClickOn(static_cast<QMouseEvent *>(event));
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // Alt with a key is a mnemonic of the window, never a typed character: with the list open
    // (which keeps the window's shortcuts from it) the list closes and the mnemonic acts.
    if ((keyEvent->modifiers() & Qt::AltModifier) && !(keyEvent->modifiers() & Qt::ControlModifier) &&
        !keyEvent->text().isEmpty()) {
        if (combo_->view()->isVisible()) {
            combo_->hidePopup();
            TriggerMnemonic(combo_->window(), keyEvent->key());
        }
        return true;
    }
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
    // The list's own window: a press outside it, and its closing.
    combo->view()->window()->installEventFilter(filter);
}

} // namespace korval
