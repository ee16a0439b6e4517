#include "platform/x11/keystate.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <mutex>
#include <vector>

namespace korval::x11 {

namespace {

// Virtual-key codes (the values of the Windows key codes the system asks about).
constexpr int VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12, VkCapital = 0x14;
constexpr int VkLWin = 0x5B, VkRWin = 0x5C;
constexpr int VkLShift = 0xA0, VkRShift = 0xA1, VkLControl = 0xA2, VkRControl = 0xA3;
constexpr int VkLMenu = 0xA4, VkRMenu = 0xA5;

// One connection of our own for the whole process, opened at the first question. A process
// without a display asks once and then answers false.
std::mutex connectionMutex;
Display *connection = nullptr;
bool connectionTried = false;
bool connectionHasXkb = false;

Display *Connection()
{
    if (!connectionTried) {
        connectionTried = true;
        connection = XOpenDisplay(nullptr);
        if (connection) {
            int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
            connectionHasXkb =
                XkbQueryExtension(connection, &opcode, &event, &error, &major, &minor);
        }
    }
    return connection;
}

std::vector<KeySym> KeysymsOf(int vk)
{
    switch (vk) {
    case VkShift: return {XK_Shift_L, XK_Shift_R};
    case VkControl: return {XK_Control_L, XK_Control_R};
    case VkMenu: return {XK_Alt_L, XK_Alt_R};
    case VkCapital: return {XK_Caps_Lock};
    case VkLWin: return {XK_Super_L};
    case VkRWin: return {XK_Super_R};
    case VkLShift: return {XK_Shift_L};
    case VkRShift: return {XK_Shift_R};
    case VkLControl: return {XK_Control_L};
    case VkRControl: return {XK_Control_R};
    case VkLMenu: return {XK_Alt_L};
    case VkRMenu: return {XK_Alt_R, XK_ISO_Level3_Shift};
    default: break;
    }
    if (vk >= 'A' && vk <= 'Z')
        return {static_cast<KeySym>(XK_a + (vk - 'A')), static_cast<KeySym>(XK_A + (vk - 'A'))};
    if (vk >= '0' && vk <= '9')
        return {static_cast<KeySym>(XK_0 + (vk - '0'))};
    return {};
}

// Every key symbol a key code gives, in every group and level of the current layout.
std::vector<KeySym> SymbolsOfKeycode(Display *display, XkbDescPtr xkb, int keycode)
{
    std::vector<KeySym> symbols;
    if (xkb) {
        const auto kc = static_cast<KeyCode>(keycode);
        const int groups = XkbKeyNumGroups(xkb, kc);
        for (int group = 0; group < groups; ++group) {
            const int width = XkbKeyGroupWidth(xkb, kc, group);
            for (int level = 0; level < width; ++level)
                symbols.push_back(XkbKeySymEntry(xkb, kc, level, group));
        }
        return symbols;
    }
    int perKeycode = 0;
    KeySym *map = XGetKeyboardMapping(display, static_cast<KeyCode>(keycode), 1, &perKeycode);
    if (map) {
        symbols.assign(map, map + perKeycode);
        XFree(map);
    }
    return symbols;
}

// True when a key that gives one of the symbols is down now. The layout is fetched afresh for
// each question, so a layout changed meanwhile is seen.
bool AnySymbolDown(const std::vector<KeySym> &wanted)
{
    if (wanted.empty())
        return false;
    std::lock_guard<std::mutex> lock(connectionMutex);
    Display *display = Connection();
    if (!display)
        return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XkbDescPtr xkb = connectionHasXkb
                         ? XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd)
                         : nullptr;
    bool found = false;
    for (int keycode = 8; keycode < 256 && !found; ++keycode) {
        if (!(keys[keycode / 8] & (1 << (keycode % 8))))
            continue;
        for (const KeySym symbol : SymbolsOfKeycode(display, xkb, keycode))
            for (const KeySym w : wanted)
                if (symbol == w)
                    found = true;
    }
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
    return found;
}

} // namespace

bool IsVirtualKeyDown(int vk) { return AnySymbolDown(KeysymsOf(vk)); }

bool AnyModifierDown()
{
    return AnySymbolDown({XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R,
                          XK_ISO_Level3_Shift, XK_Super_L, XK_Super_R, XK_Meta_L, XK_Meta_R,
                          XK_Hyper_L, XK_Hyper_R});
}

} // namespace korval::x11
