// The abstract key events a key script becomes, and the keyboard layout the script is read
// through. Both are free of any window-system header: the key-script parser (delivery/) builds
// the events on this interface, and the X11 injector (platform/x11) answers the layout from
// XKB and sends the events.
#pragma once

#include <cstdint>
#include <vector>

namespace korval::x11 {

// Virtual-key codes of the modifiers a key script holds. AltGr is the one modifier a
// character of the layout may need besides Shift; on X it is sent as ISO_Level3_Shift.
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkAlt = 18;
constexpr int kVkAltGr = 165;

// One keyboard event. The injector sends a list of these as one uninterrupted sequence.
struct KeyEvent {
    enum Kind : std::uint8_t {
        KeyDown,       // a key pressed: a named key (virtual-key code) or a layout key
        KeyUp,         // that key released
        ModifierDown,  // code is kVkShift, kVkControl, kVkAlt or kVkAltGr
        ModifierUp,
        UnicodeDown,   // code is a UTF-16 code unit the layout has no key for
        UnicodeUp,
    };
    Kind kind = KeyDown;
    // KeyDown/KeyUp: true when code is a key of the layout (KeyboardLayout::VkKeyScan, low
    // byte); false when it is a virtual-key code (the key-name table, Enter for "~").
    bool layoutKey = false;
    bool extended = false;  // KeyDown of a key with the extended flag
    int code = 0;
    int scan = 0;           // KeyUp: the scan code the layout gives for the key

    bool operator==(const KeyEvent &) const = default;
};
using KeyEventList = std::vector<KeyEvent>;

// What the parser asks of the keyboard layout in force.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // The key that types the character: the key in the low byte, the modifiers it needs in
    // the high byte (bit 0 Shift, bit 1 Ctrl, bit 2 Alt; Ctrl and Alt together stand for
    // AltGr), or -1 when the layout has no key for it.
    virtual std::int16_t VkKeyScan(char16_t c) const = 0;
    // The scan code of a key: a layout key (layoutKey) or a virtual-key code.
    virtual int MapVirtualKey(int code, bool layoutKey) const = 0;
    // The toggle state of Caps Lock now.
    virtual bool IsCapsLockOn() const = 0;
    // True when Caps Lock turns this character (typed on the key VkKeyScan gives) into the
    // other case, so that the Shift it needs must be inverted while Caps Lock is on.
    virtual bool CapsLockChangesCase(char16_t c) const = 0;
};

} // namespace korval::x11
