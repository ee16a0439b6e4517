// The reading check of a shown window: no two visible sibling controls overlap, no control
// sticks out of the one that holds it, every label, button, check box and frame title has
// room for its whole text, and each named record box has room for 30 average characters.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace korval::testing {

// The problems of `window` (shown), one line each naming the controls; empty when it reads
// well. `recordBoxes`: object names of the line edits that hold a record's fields.
QStringList LayoutProblems(QWidget *window, const QStringList &recordBoxes = {});

// The room a record box needs: 30 average characters of its font.
inline constexpr int RecordBoxCharacters = 30;

} // namespace korval::testing
