// The key script: "+", "^", "%" hold Shift, Ctrl, Alt over the next token; "(...)" a group
// of plain characters; "{NAME}" and "{NAME count}" a named key; "{x}" the character x; "~"
// Enter; any other character typed through the keyboard layout. The parser turns a whole
// script into one list of key events, which the injector sends in one batch.
#pragma once

#include "platform/x11/keyevents.h"

#include <QString>

namespace korval {

// The most key strokes one brace key gives ("{TAB 5000}" types 1000 tabs), so that one bad
// definition cannot hold the program up.
constexpr int kMaxBraceCount = 1000;
// The most key events one whole script may give (a key stroke is two, its modifiers two
// more each). A longer script is refused as a whole: typing part of it would leave the
// target half done.
constexpr int kMaxScriptKeyEvents = 20000;

// The virtual-key code of a key name (any case), 0 when the name is not in the table.
int GetKeyCode(const QString &name);
// True when the named key (any case) is sent with the extended flag.
bool IsExtendedKey(const QString &name);

// The key events of a script on the given layout. An empty script gives no events. A
// modifier at the very end of the script (no token follows) gives nothing. A script of more
// than kMaxScriptKeyEvents events gives no events, and `tooLong` (when given) is set.
x11::KeyEventList ParseKeyScript(const QString &script, const x11::KeyboardLayout &layout,
                                 bool *tooLong = nullptr);

// The text with every character that has a meaning in a key script ("+^%~(){}") enclosed
// in braces, so that it is typed as itself.
QString EscapeKeyScriptText(const QString &text);

} // namespace korval
