// The reading check of a shown window: no two visible sibling controls overlap or, for
// buttons, touch; no control sticks out of the one that holds it; every label, button, check
// box and frame title has room for its whole text; wrapped text breaks only between words; a
// line edit is as wide as its text (a record box, which takes values of any length, at least
// shows the start of its value) and as wide as its role needs; a multi-line box passes Tab on
// to the next control; and the window fits the available screen.
#pragma once

#include <QHash>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace korval::testing {

// The roles of the line edits of a form: object name -> the average characters the box must
// have room for.
using BoxRoles = QHash<QString, int>;

// The room a record box needs: 30 average characters of its font.
inline constexpr int RecordBoxCharacters = 30;

// The problems of `window` (shown), one line each naming the controls; empty when it reads
// well. Boxes of `roles` with RecordBoxCharacters are record boxes.
QStringList LayoutProblems(QWidget *window, const BoxRoles &roles = {});

// The size of each window as first seen: a window that changes its size from one state to the
// next (a panel shown, a tab chosen, results listed) is a problem.
class WindowSizes {
public:
    // Empty, or one line saying how the window's size changed since it was first seen.
    QStringList Changes(QWidget *window, const QString &state);

private:
    struct Seen {
        QPointer<QWidget> window;
        QSize size;
        QString state;
    };
    QHash<QWidget *, Seen> seen_;
};

} // namespace korval::testing
