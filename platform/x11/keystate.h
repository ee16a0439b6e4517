// The state of the keyboard's keys as the X server sees it at this moment.
#pragma once

namespace korval::x11 {

// True when a key of the virtual key is held down now: VK_SHIFT, VK_CONTROL, VK_MENU (Alt),
// VK_LWIN/VK_RWIN (Super), VK_CAPITAL, their left and right forms, the letters "A" to "Z" and
// the digits "0" to "9". False for other codes and when there is no X display.
bool IsVirtualKeyDown(int vk);

// True when a Shift, Ctrl, Alt, AltGr, Super, Meta or Hyper key is held down now.
bool AnyModifierDown();

} // namespace korval::x11
