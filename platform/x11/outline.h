// Internal to platform/x11: the outline of the controls of the window in front, built from a
// tree of the controls as read (through AT-SPI) into the texts the capture gives. Free of any
// X or AT-SPI header.
#pragma once

#include <QString>
#include <vector>

namespace korval::x11::detail {

// One control as read, with the controls inside it in their order.
struct OutlineControl {
    QString text;             // its text; "" for none (and always for a password field)
    bool bordered = false;    // a bordered control (see the role table of the walk)
    bool focusedField = false;  // a field (never a password one) that has the focus
    bool entryLine = false;   // a one-line entry field (editable, not a text area)
    bool textArea = false;    // a multi-line editable text (a text area, a document body)
    bool hasCorner = false;   // its screen corner was read (for a marked or focused control)
    int left = 0;
    int top = 0;
    std::vector<OutlineControl> children;
};

struct Outline {
    QString tree;             // the outline lines, not upper-cased
    QString childWindowName;  // the text of the first bordered control with text
    QString firstWindowText;  // the tagged texts of the borderless controls within it
    bool haveField = false;   // a field shows the marker "ZXZ", or else a field has the focus
    int fieldLeft = 0;        // the corner of the last control showing the marker, or else
    int fieldTop = 0;         // of the first focused field
    // What has the focus: the first focused field is a one-line entry field, or a
    // multi-line text; neither when no field has it.
    bool focusOnEntryLine = false;
    bool focusOnTextArea = false;
};

// The outline line that stands for "the focus is in a one-line entry field": given at the
// place of the first focused field when that is one, after its own line (and its "FOCUS"
// line). It is no control's text, so it never becomes the child window nor tagged text.
QString EntryFieldMarkerLine(int level);

// The outline of the window (level 0, which gives no line itself). A control with text at
// level L gives 3 x L blanks, "    <WIN_", the text, ">  " and a line break, followed by a
// line "FOCUS" when its text holds "ZXZ" in any case. The first bordered control with text
// (depth first, children before later siblings) is the child window; the borderless
// controls with text within it add "    <WIN_" text ">" before and "</WIN_" text ">" after
// their own children to firstWindowText, indented alike. When no control shows the marker,
// the focused field gets the "FOCUS" line (after its text, or after the entry-field line of
// an empty one-line entry) and gives the position.
Outline BuildOutline(const OutlineControl &window);

// The text without leading and trailing blanks; tabs and line breaks stay.
QString TrimBlanks(const QString &text);

} // namespace korval::x11::detail
