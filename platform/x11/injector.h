// Key injection into the X server: the keyboard layout read from XKB, and a list of key
// events sent as one XTest batch. No X header is needed to use it.
#pragma once

#include "platform/x11/keyevents.h"

#include <QString>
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
// through a spare keycode mapped to its keysym for the batch and restored about two seconds after its last use (the target
// must read the new mapping before it may be taken away). A pair of surrogate code units
// types one character; half of a pair alone is refused and nothing is sent. False, with the
// reason, when nothing could be sent.
bool InjectKeyEvents(const KeyEventList &events, QString *error = nullptr);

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
