// Key injection into the X server: the keyboard layout read from XKB, and a list of key
// events sent as one XTest batch. No X header is needed to use it.
#pragma once

#include "platform/x11/keyevents.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace korval::x11 {

// True when an X display can be opened (the one connection of the key, mouse and window
// layer, opened on first use from $DISPLAY).
bool HaveDisplay();

// The layout of the X keyboard now: the current XKB group, the Caps Lock state and, for
// every character, the key and level that type it. Cached; rebuilt after the keyboard
// mapping changes (setxkbmap, another layout group). Returns a layout that knows no key
// when there is no display.
const KeyboardLayout &CurrentLayout();

// Sends the events as one XTest batch, flushed once, without waiting for the target.
// Layout keys and named keys are pressed through their keycodes, the modifiers through the
// keycodes of Shift_L, Control_L, Alt_L and ISO_Level3_Shift; every key released is the
// keycode pressed. A Unicode character or a named key (F13, Select) the layout lacks goes
// through a spare keycode (one with no keysym): a character on one of its levels (plain,
// Shift, AltGr, Shift+AltGr), a named key on a keycode of its own. Characters lent ahead
// (PrepareKeys) need no change of the mapping and go out in the one burst. Others are lent
// before the first key, and the window the keys go to confirms that it has the new mapping
// (EWMH ping) when it takes part in that protocol. When the batch needs more characters than
// the spare keys hold, it is sent in parts, and a keycode is given another keysym only once
// the window has confirmed that it has handled the keys before; a window that cannot confirm
// gets nothing of such a batch. Lent keycodes are given back about two seconds after their
// last use. A pair of surrogate code units types one character; half of a pair alone is
// refused and nothing is sent. False, with the reason, when nothing could be sent, or (after
// a part) when the window did not confirm; the reason says so.
bool InjectKeyEvents(const KeyEventList &events, QString *error = nullptr);

// Lends the spare keys, ahead of a delivery, to every character of `text` that the layout
// lacks, in one change of the mapping, and holds them until EndPreparedKeys: no key of the
// delivery then waits for a mapping, and no keycode changes its meaning while keys of it may
// still be on their way. `window` (the one the keys are meant for) is asked to confirm that
// it has the mapping. When the characters are more than the spare keys hold, the first ones
// are lent and the rest during the delivery (see InjectKeyEvents); false, with the reason,
// when the window cannot confirm such changes: nothing should be typed then.
bool PrepareKeys(const QString &text, std::uint64_t window, QString *error = nullptr);
// The delivery is over: its spare keys are given back about two seconds after their last use.
void EndPreparedKeys();

// Waits, at most timeoutMs, until no modifier key (Shift, Ctrl, Alt, AltGr, Super, Hyper,
// Meta) and none of the extra keys is held down. The extra keys are virtual-key codes
// (for example the key of a hot key). True when all are released.
bool WaitForKeysReleased(int timeoutMs, const std::vector<int> &extraVirtualKeys = {});

// Gives the spare keycodes back their empty mapping now (also done at program end).
void RestoreSpareKeycodes();

// The X keysym of a virtual-key code: the key-name table's keys, the modifiers, letters,
// digits, F1 to F24, the number-pad digits and the characters ":" to "@" (whose character
// codes are no other key's code). 0 when there is none.
unsigned long KeysymForVirtualKey(int virtualKey);

} // namespace korval::x11
