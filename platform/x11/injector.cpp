#include "platform/x11/injector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "platform/x11/windows.h"
#include "platform/x11/xdisplay.h"

#include <poll.h>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>


namespace korval::x11 {

using detail::SharedDisplay;

unsigned long KeysymForVirtualKey(int vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 96 && vk <= 105)
        return XK_KP_0 + (vk - 96);
    if (vk >= 112 && vk <= 135)
        return XK_F1 + (vk - 112);
    if (vk >= ':' && vk <= '@')  // the punctuation a hot key may be (its keysym is its code)
        return static_cast<unsigned long>(vk);
    switch (vk) {
    case 8: return XK_BackSpace;
    case 9: return XK_Tab;
    case 13: return XK_Return;
    case 19: return XK_Pause;
    case 20: return XK_Caps_Lock;
    case 27: return XK_Escape;
    case 32: return XK_space;
    case 33: return XK_Prior;
    case 34: return XK_Next;
    case 35: return XK_End;
    case 36: return XK_Home;
    case 37: return XK_Left;
    case 38: return XK_Up;
    case 39: return XK_Right;
    case 40: return XK_Down;
    case 41: return XK_Select;
    case 42: return XK_Print;
    case 44: return XK_Print;
    case 45: return XK_Insert;
    case 46: return XK_Delete;
    case 47: return XK_Help;
    case 144: return XK_Num_Lock;
    case 145: return XK_Scroll_Lock;
    case kVkShift: return XK_Shift_L;
    case kVkControl: return XK_Control_L;
    case kVkAlt: return XK_Alt_L;
    case kVkAltGr: return XK_ISO_Level3_Shift;
    case 91: return XK_Super_L;
    case 92: return XK_Super_R;
    default: return 0;
    }
}

namespace {

// Where a character sits on the keyboard: its keycode and the modifiers of its level.
struct KeyPlace {
    int keycode = 0;
    unsigned mods = 0;  // a subset of ShiftMask and the AltGr (level three) mask
};

bool IsKeypadKeysym(KeySym ks) { return ks >= XK_KP_Space && ks <= XK_KP_Equal; }

// A control character (C0, DEL, C1). The keys whose keysym has one as its character (Return,
// Tab, BackSpace, Escape, Delete) are named keys: they never stand for a typed character, and
// a control character in a text is typed as nothing.
bool IsControlCharacter(char32_t cp)
{
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
}

// The keyboard as XKB describes it now, for the parser and the injector.
class XkbLayout final : public KeyboardLayout {
public:
    XkbLayout() = default;
    ~XkbLayout() override
    {
        if (xkb_)
            XkbFreeKeyboard(xkb_, XkbAllComponentsMask, True);
    }

    // `skip`: the spare keycodes lent out now, which are no keys of the layout.
    void Load(Display *d, const std::set<int> &skip = {})
    {
        if (xkb_)
            XkbFreeKeyboard(xkb_, XkbAllComponentsMask, True);
        xkb_ = nullptr;
        places_.clear();
        if (!d)
            return;
        xkb_ = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
        if (!xkb_)
            return;
        XkbStateRec state{};
        XkbGetState(d, XkbUseCoreKbd, &state);
        group_ = state.group;
        caps_ = (state.locked_mods & LockMask) != 0;
        lockedMods_ = state.locked_mods;

        level3Keycode_ = XKeysymToKeycode(d, XK_ISO_Level3_Shift);
        level3Mask_ = 0;
        if (XModifierKeymap *modmap = XGetModifierMapping(d)) {
            for (int m = 0; m < 8; ++m)
                for (int k = 0; k < modmap->max_keypermod; ++k) {
                    const KeyCode kc = modmap->modifiermap[m * modmap->max_keypermod + k];
                    if (kc && XkbKeycodeToKeysym(d, kc, 0, 0) == XK_ISO_Level3_Shift) {
                        level3Keycode_ = kc;
                        level3Mask_ = 1u << m;
                    }
                }
            XFreeModifiermap(modmap);
        }

        FindSpareType();
        for (int kc = xkb_->min_key_code; kc <= xkb_->max_key_code; ++kc) {
            const int groups = XkbKeyNumGroups(xkb_, kc);
            if (groups == 0 || skip.count(kc))
                continue;
            const int g = group_ < groups ? group_ : group_ % groups;
            XkbKeyTypePtr type = XkbKeyKeyType(xkb_, kc, g);
            for (int level = 0; level < type->num_levels; ++level) {
                const KeySym ks = XkbKeySymEntry(xkb_, kc, level, g);
                if (ks == NoSymbol || IsKeypadKeysym(ks))
                    continue;
                const char32_t cp = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(ks));
                if (cp == 0 || IsControlCharacter(cp))
                    continue;
                unsigned mods = 0;
                if (level > 0) {
                    bool found = false;
                    for (int i = 0; i < type->map_count; ++i) {
                        const XkbKTMapEntryRec &entry = type->map[i];
                        const unsigned m = entry.mods.mask;
                        if (!entry.active || entry.level != level)
                            continue;
                        if (m & ~(ShiftMask | level3Mask_))
                            continue;
                        if ((m & level3Mask_) && !level3Keycode_)
                            continue;
                        if (!found || __builtin_popcount(m) < __builtin_popcount(mods)) {
                            mods = m;
                            found = true;
                        }
                    }
                    if (!found)
                        continue;
                }
                auto it = places_.find(cp);
                if (it == places_.end()
                    || __builtin_popcount(mods) < __builtin_popcount(it->second.mods))
                    places_[cp] = KeyPlace{kc, mods};
            }
        }
    }

    bool Place(char32_t cp, KeyPlace &place) const
    {
        auto it = places_.find(cp);
        if (it == places_.end())
            return false;
        place = it->second;
        return true;
    }

    std::int16_t VkKeyScan(char16_t c) const override
    {
        KeyPlace place;
        if (!Place(c, place) || place.keycode > 255)
            return -1;
        // With Caps Lock on, the key script inverts the Shift of letters; a character that
        // Caps Lock turns into another one (such as a sharp s into a capital one) cannot be
        // typed on its key then.
        if (caps_) {
            const bool flip = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
                              || CapsLockChangesCase(c);
            if (!Types(place.keycode, place.mods ^ (flip ? ShiftMask : 0), c))
                return -1;
        }
        int hi = 0;
        if (place.mods & ShiftMask)
            hi |= 1;
        if (place.mods & level3Mask_)
            hi |= 6;
        return static_cast<std::int16_t>((hi << 8) | place.keycode);
    }

    int MapVirtualKey(int code, bool layoutKey) const override
    {
        if (layoutKey)
            return code >= 8 ? code - 8 : 0;
        Display *d = SharedDisplay();
        const unsigned long ks = KeysymForVirtualKey(code);
        const int kc = d && ks ? XKeysymToKeycode(d, ks) : 0;
        return kc >= 8 ? kc - 8 : 0;
    }

    bool IsCapsLockOn() const override { return caps_; }

    bool CapsLockChangesCase(char16_t c) const override
    {
        KeyPlace place;
        if (!xkb_ || !Place(c, place))
            return false;
        const KeySym wanted = Translate(place.keycode, place.mods);
        return Translate(place.keycode, place.mods | LockMask) != wanted
               && Translate(place.keycode, (place.mods ^ ShiftMask) | LockMask) == wanted;
    }

    // True when the key with the modifiers (and the locks in force) types the character.
    bool Types(int keycode, unsigned mods, char32_t cp) const
    {
        return !IsControlCharacter(cp) && xkb_ && xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(
                           Translate(keycode, mods | lockedMods_))) == cp;
    }

    // The keysym the key gives with the modifiers, in the current group.
    KeySym Translate(int keycode, unsigned mods) const
    {
        KeySym ks = NoSymbol;
        unsigned int consumed = 0;
        XkbTranslateKeyCode(xkb_, static_cast<KeyCode>(keycode),
                            XkbBuildCoreState(mods, group_), &consumed, &ks);
        return ks;
    }

    // The key type the spare keys use and the levels it gives: a type of the keymap (known to
    // every client from the start) whose level follows Shift, with Caps Lock taken as Shift and
    // consumed, and AltGr for two levels more; else the two levels of the alphabetic type.
    int SpareType() const { return spareType_; }
    int SpareLevels() const { return spareLevels_; }

    unsigned LockedMods() const { return lockedMods_; }
    int Level3Keycode() const { return level3Keycode_; }
    unsigned Level3Mask() const { return level3Mask_; }
    int MinKeycode() const { return xkb_ ? xkb_->min_key_code : 8; }
    int MaxKeycode() const { return xkb_ ? xkb_->max_key_code : 255; }

private:
    void FindSpareType()
    {
        spareType_ = XkbAlphabeticIndex;
        spareLevels_ = 2;
        if (!xkb_ || !xkb_->map || !level3Keycode_ || !level3Mask_)
            return;
        const unsigned mods = ShiftMask | LockMask | level3Mask_;
        for (int i = 0; i < xkb_->map->num_types; ++i) {
            const XkbKeyTypeRec &t = xkb_->map->types[i];
            if (t.num_levels != kFourLevels || t.mods.mask != mods)
                continue;
            bool fits = true;
            for (unsigned m = 0; fits && m < 8; ++m) {
                const bool shift = m & 1, lock = m & 2, level3 = m & 4;
                const unsigned state = (shift ? ShiftMask : 0) | (lock ? LockMask : 0)
                                       | (level3 ? level3Mask_ : 0);
                int level = 0;
                for (int e = 0; e < t.map_count; ++e)
                    if (t.map[e].active && t.map[e].mods.mask == state) {
                        level = t.map[e].level;
                        fits = !(t.preserve && t.preserve[e].mask);
                        break;
                    }
                fits = fits && level == int(shift != lock) + (level3 ? 2 : 0);
            }
            if (fits) {
                spareType_ = i;
                spareLevels_ = kFourLevels;
                return;
            }
        }
    }

    static constexpr int kFourLevels = 4;
    XkbDescPtr xkb_ = nullptr;
    int spareType_ = XkbAlphabeticIndex;
    int spareLevels_ = 2;
    std::map<char32_t, KeyPlace> places_;
    int group_ = 0;
    bool caps_ = false;
    unsigned lockedMods_ = 0;
    int level3Keycode_ = 0;
    unsigned level3Mask_ = 0;
};

// The keysym that types a character; none for a control character (DEL would give Delete).
KeySym CharacterKeysym(char32_t cp)
{
    if (IsControlCharacter(cp))
        return NoSymbol;
    return xkb_utf32_to_keysym(static_cast<std::uint32_t>(cp));
}

// Spare keycodes (no keysym, no modifier) lent to the characters and named keys the layout
// lacks. A character takes one level of a spare key: plain, Shift, AltGr or Shift+AltGr, each
// chosen by the modifiers pressed with the key, which every key event carries; so a spare
// key holds four characters (two on a keyboard without AltGr) with no change of the mapping
// between them. A named key (F13) takes a key of its own with its keysym on every level, so
// that the modifiers held with it do not change it.
constexpr int kMaxLevels = 4;

struct SpareKey {
    bool whole = false;  // a named key: its keysym on every level
    std::array<KeySym, kMaxLevels> syms{};  // NoSymbol where a level is free
    qint64 lastUse = 0;
    // The window the keys of this keycode went to last, and whether keys went to it since it
    // last confirmed that it has read everything sent before.
    WindowId lastWindow = 0;
    bool unconfirmed = false;
    // Lent ahead for the delivery under way: kept until the delivery ends.
    bool pinned = false;

    bool Empty() const
    {
        for (KeySym ks : syms)
            if (ks != NoSymbol)
                return false;
        return true;
    }
};
using SpareMap = std::map<int, SpareKey>;

// Where a lent keysym is typed: the keycode and the level (bit 0 Shift, bit 1 AltGr).
struct Slot {
    int keycode = 0;
    int level = 0;
};

constexpr qint64 kSpareHoldMs = 2000;
// How long a window may take to answer one ping (it answers once it has handled every event
// sent to it before).
constexpr int kConfirmTimeoutMs = 2000;

// The EWMH ping (_NET_WM_PING) as a confirmation from a target window: a client answers a
// ping when it handles it, after every event queued for it before. The ping is sent on a
// connection of its own, after the shared connection's requests (the keys, the mapping) have
// been handled by the server, so it reaches the client behind them.
class PingChannel {
public:
    ~PingChannel()
    {
        if (display_)
            XCloseDisplay(display_);
    }

    // True when the window takes part in the protocol (WM_PROTOCOLS lists _NET_WM_PING).
    static bool Supports(Display *d, WindowId window)
    {
        if (!d || !window)
            return false;
        detail::ErrorTrap trap(d);
        Atom *protocols = nullptr;
        int n = 0;
        bool found = false;
        if (XGetWMProtocols(d, static_cast<Window>(window), &protocols, &n) && protocols) {
            const Atom ping = detail::AtomOf(d, "_NET_WM_PING");
            for (int i = 0; i < n; ++i)
                found = found || protocols[i] == ping;
            XFree(protocols);
        }
        trap.Sync();
        return found;
    }

    // One ping and its answer, waited for at most timeoutMs (without sleeping: the wait is
    // on the connection). False when the window did not answer in time or is gone.
    bool RoundTrip(WindowId window, int timeoutMs)
    {
        if (!Open())
            return false;
        const Window root = DefaultRootWindow(display_);
        const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
        const long id = ++serial_;
        detail::ErrorTrap trap(display_);
        // The answer goes to the root window for those that watch its structure (Qt) or its
        // children's (GTK, Chromium).
        XSelectInput(display_, root, StructureNotifyMask | SubstructureNotifyMask);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window);
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = id;
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display_, static_cast<Window>(window), False, NoEventMask, &event);
        bool answered = trap.Sync() == 0;
        if (answered) {
            answered = false;
            QElapsedTimer timer;
            timer.start();
            while (!answered) {
                while (!answered && XPending(display_) > 0) {
                    XEvent e;
                    XNextEvent(display_, &e);
                    answered = e.type == ClientMessage && e.xclient.message_type == protocols
                               && static_cast<Atom>(e.xclient.data.l[0]) == ping
                               && e.xclient.data.l[1] == id;
                }
                const qint64 left = timeoutMs - timer.elapsed();
                if (answered || left <= 0)
                    break;
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                poll(&fd, 1, static_cast<int>(left));
            }
        }
        XSelectInput(display_, root, NoEventMask);
        XSync(display_, True);  // the root's other events of the wait are of no interest
        return answered;
    }

private:
    bool Open()
    {
        if (!display_ && !qEnvironmentVariableIsEmpty("DISPLAY")) {
            detail::InstallErrorHandler();
            display_ = XOpenDisplay(nullptr);
        }
        return display_ != nullptr;
    }

    Display *display_ = nullptr;
    long serial_ = 0x4b30000;
};

bool WindowExists(Display *d, WindowId window)
{
    if (!d || !window)
        return false;
    detail::ErrorTrap trap(d);
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(d, static_cast<Window>(window), &attributes);
    return trap.Sync() == 0 && ok;
}

struct Injector {
    XkbLayout layout;
    bool loaded = false;
    SpareMap spares;  // keycode -> what it types now
    QElapsedTimer clock;
    QTimer *restoreTimer = nullptr;
    PingChannel pings;
    // Every change of the spare keys counts one generation; a window that confirmed after a
    // change has that generation.
    quint64 mappingGeneration = 0;
    std::map<WindowId, quint64> confirmedGeneration;
    // Windows that did not answer a ping within the bound, with the process they belonged to
    // (a window id is given again to a window of another program once the first has gone):
    // from then on they count as windows that cannot confirm.
    std::map<WindowId, long> silent;

    // True when the window can confirm that it has handled what was sent to it: it takes part
    // in the ping and has not failed to answer one.
    bool Confirms(Display *d, WindowId window)
    {
        if (auto it = silent.find(window); it != silent.end()) {
            if (it->second == detail::WindowPid(d, static_cast<Window>(window)))
                return false;
            silent.erase(it);  // the id of a window that has gone, now another one's
        }
        return PingChannel::Supports(d, window);
    }

    // One ping to the window and its answer within the bound; a window that gives none counts
    // as one that cannot confirm from then on.
    bool Ping(WindowId window)
    {
        if (pings.RoundTrip(window, kConfirmTimeoutMs))
            return true;
        if (silent.size() >= 32)
            silent.clear();
        silent[window] = detail::WindowPid(SharedDisplay(), static_cast<Window>(window));
        return false;
    }

    Injector() { clock.start(); }

    void EnsureTimer()
    {
        if (restoreTimer || !QCoreApplication::instance())
            return;
        restoreTimer = new QTimer(QCoreApplication::instance());
        restoreTimer->setSingleShot(true);
        QObject::connect(restoreTimer, &QTimer::timeout, [this] { RestoreStale(false); });
        qAddPostRoutine([] { RestoreSpareKeycodes(); });
    }

    std::set<int> SpareKeycodes() const
    {
        std::set<int> keycodes;
        for (const auto &[kc, spare] : spares)
            keycodes.insert(kc);
        return keycodes;
    }

    void LoadLayout(Display *d)
    {
        layout.Load(d, SpareKeycodes());
        loaded = true;
    }

    const XkbLayout &Layout()
    {
        Display *d = SharedDisplay();
        RestoreStale(false);
        detail::DrainSharedEvents();
        if (detail::TakeMappingChanged() || !loaded) {
            ForgetOverwrittenSpares(d);
            LoadLayout(d);
        } else if (d) {
            // The group and Caps Lock may change without a mapping change.
            XkbStateRec state{};
            XkbGetState(d, XkbUseCoreKbd, &state);
            if (state.group != groupSeen || state.locked_mods != layout.LockedMods())
                LoadLayout(d);
            groupSeen = state.group;
        }
        return layout;
    }
    int groupSeen = 0;

    // Levels a spare key offers: plain and Shift, and with AltGr two more.
    int Levels() const { return layout.SpareLevels(); }

    // A spare keycode whose mapping another program (setxkbmap) replaced is no longer ours.
    void ForgetOverwrittenSpares(Display *d)
    {
        if (!d)
            return;
        XkbDescPtr xkb = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        for (auto it = spares.begin(); it != spares.end();) {
            bool same = xkb != nullptr;
            for (int level = 0; same && level < kMaxLevels; ++level) {
                const KeySym want = it->second.whole ? it->second.syms[0] : it->second.syms[level];
                if (want == NoSymbol)
                    continue;
                const int kc = it->first;
                same = XkbKeyNumGroups(xkb, kc) > 0 && level < XkbKeyGroupWidth(xkb, kc, 0)
                       && XkbKeySymEntry(xkb, kc, level, 0) == want;
            }
            if (!same)
                it = spares.erase(it);
            else
                ++it;
        }
        if (xkb)
            XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
    }

    // Writes the mapping of these keycodes (WriteMappings) and takes the keymap that results as
    // the layout typed with; the server's notices of the change are read off first.
    bool ApplyMappings(Display *d, const std::set<int> &keycodes, QString *error)
    {
        if (!WriteMappings(d, keycodes)) {
            if (error)
                *error = QStringLiteral("The keyboard mapping could not be changed to type the "
                                        "characters the layout lacks.");
            return false;
        }
        detail::DrainSharedEvents();
        detail::TakeMappingChanged();
        LoadLayout(d);
        return true;
    }

    // Writes the spare keys' mapping of these keycodes to the server, as `spares` holds it (a
    // keycode it does not hold is emptied), in one change of the keyboard mapping: every change
    // makes each client (the window manager too) read the keymap again.
    bool WriteMappings(Display *d, const std::set<int> &keycodes)
    {
        if (keycodes.empty())
            return true;
        XkbDescPtr xkb = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        if (!xkb)
            return false;
        XkbMapChangesRec changes{};
        int first = 255, last = 0;
        bool ok = true;
        for (int keycode : keycodes) {
            const auto kc = static_cast<KeyCode>(keycode);
            auto it = spares.find(keycode);
            const bool empty = it == spares.end() || it->second.Empty();
            int type = XkbOneLevelIndex;
            int width = 0;
            if (!empty && it->second.whole) {
                type = XkbAlphabeticIndex;
                width = 2;
            } else if (!empty) {
                type = layout.SpareType();
                width = Levels();
            }
            int types[XkbNumKbdGroups] = {type};
            if (XkbChangeTypesOfKey(xkb, kc, empty ? 0 : 1, XkbGroup1Mask, types, &changes) != Success) {
                ok = false;
                continue;
            }
            if (!empty) {
                KeySym *syms = XkbResizeKeySyms(xkb, kc, width);
                if (!syms) {
                    ok = false;
                    continue;
                }
                for (int level = 0; level < width; ++level)
                    syms[level] = it->second.whole ? it->second.syms[0] : it->second.syms[level];
            }
            first = std::min(first, keycode);
            last = std::max(last, keycode);
        }
        if (first <= last) {
            if (changes.changed & XkbKeySymsMask) {
                first = std::min<int>(first, changes.first_key_sym);
                last = std::max<int>(last, changes.first_key_sym + changes.num_key_syms - 1);
            }
            changes.changed |= XkbKeySymsMask;
            changes.first_key_sym = static_cast<KeyCode>(first);
            changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
            detail::ErrorTrap trap(d);
            XkbChangeMap(d, xkb, &changes);
            ok = trap.Sync() == 0 && ok;
        }
        XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
        ++mappingGeneration;
        return ok;
    }

    // Gives back the spares not used for kSpareHoldMs (all with `all`); those lent for the
    // delivery under way stay. A window that takes part in the ping first confirms that it has
    // read the keys of a keycode given back (until it has, the keycode stays); for any other,
    // the hold is the margin.
    void RestoreStale(bool all)
    {
        Display *d = SharedDisplay();
        if (!d || spares.empty())
            return;
        const qint64 now = clock.elapsed();
        qint64 nextDue = -1;
        std::set<int> emptied;
        std::map<WindowId, bool> handled;  // window -> confirmed now
        const auto stale = [&](SpareKey &spare) {
            if (all)
                return true;
            if (spare.pinned || now - spare.lastUse < kSpareHoldMs)
                return false;
            if (!spare.unconfirmed || !Confirms(d, spare.lastWindow))
                return true;
            auto it = handled.find(spare.lastWindow);
            if (it == handled.end())
                it = handled.emplace(spare.lastWindow, ConfirmHandled(d, spare.lastWindow)).first;
            if (!it->second)
                spare.lastUse = now;  // asked again after another hold
            return it->second;
        };
        for (auto it = spares.begin(); it != spares.end();) {
            if (stale(it->second)) {
                emptied.insert(it->first);
                it = spares.erase(it);
            } else {
                if (!it->second.pinned) {
                    const qint64 due = it->second.lastUse + kSpareHoldMs - now;
                    nextDue = nextDue < 0 ? due : std::min(nextDue, due);
                }
                ++it;
            }
        }
        if (!emptied.empty()) {
            WriteMappings(d, emptied);
            XSync(d, False);
            detail::DrainSharedEvents();
            detail::TakeMappingChanged();
            LoadLayout(d);
        }
        if (nextDue >= 0 && restoreTimer)
            restoreTimer->start(static_cast<int>(nextDue) + 10);
    }

    // Keycodes with no keysym and no modifier, not lent out now, the highest last (taken
    // first). Keycode 8, the lowest of all, is never lent: some clients pass it over.
    std::vector<int> FreeKeycodes(Display *d)
    {
        std::vector<int> free;
        const int minKc = layout.MinKeycode(), maxKc = layout.MaxKeycode();
        int perKey = 0;
        KeySym *syms = XGetKeyboardMapping(d, static_cast<KeyCode>(minKc), maxKc - minKc + 1, &perKey);
        std::set<int> modifierKeys;
        if (XModifierKeymap *modmap = XGetModifierMapping(d)) {
            for (int i = 0; i < 8 * modmap->max_keypermod; ++i)
                if (modmap->modifiermap[i])
                    modifierKeys.insert(modmap->modifiermap[i]);
            XFreeModifiermap(modmap);
        }
        if (!syms)
            return free;
        for (int kc = minKc; kc <= maxKc; ++kc) {
            if (kc <= 8 || spares.count(kc) || modifierKeys.count(kc))
                continue;
            bool empty = true;
            for (int i = 0; i < perKey; ++i)
                if (syms[(kc - minKc) * perKey + i] != NoSymbol)
                    empty = false;
            if (empty)
                free.push_back(kc);
        }
        XFree(syms);
        return free;
    }

    // Confirms that the window has handled everything sent to it so far: a ping and its answer
    // when it can confirm. False when it cannot, or did not answer in time.
    bool ConfirmHandled(Display *d, WindowId window)
    {
        XSync(d, False);
        if (!Confirms(d, window) || !Ping(window))
            return false;
        for (auto &[kc, spare] : spares)
            if (spare.lastWindow == window)
                spare.unconfirmed = false;
        return true;
    }

    // Makes sure the window holds the spare keys' mapping now in force before keys that use
    // it are sent. The server sends the mapping notification to every client ahead of the key
    // events that follow it, but a client may take the new mapping later than it reads the
    // notification (it asks for the mapping, and handles the answer when it comes). Two pings:
    // the answer to the second comes after the client has handled whatever reached it before,
    // the answer to its request for the mapping included. A window that does not take part in
    // the protocol gets the notification in order with the keys, and reads the mapping when it
    // translates them. A window whose pings go unanswered within the bound has not confirmed
    // (false): from then on it is treated as one that does not take part, and asked no more.
    bool ConfirmMapping(Display *d, WindowId window)
    {
        if (!window)
            return true;
        auto &confirmed = confirmedGeneration[window];
        if (confirmed == mappingGeneration)
            return true;
        XSync(d, False);
        if (Confirms(d, window) && !(Ping(window) && Ping(window)))
            return false;
        confirmed = mappingGeneration;
        if (confirmedGeneration.size() > 32) {
            const quint64 keep = confirmedGeneration[window];
            confirmedGeneration.clear();
            confirmedGeneration[window] = keep;
        }
        return true;
    }

    // True when the keycode may be given another keysym now: no key of it is unconfirmed, or
    // the window its keys went to is gone, or that window can confirm that it has handled them
    // (`target`, the window of the keys to come, is asked later, before the change).
    bool Evictable(Display *d, const SpareKey &spare, WindowId target)
    {
        if (!spare.unconfirmed || !WindowExists(d, spare.lastWindow))
            return true;
        if (spare.lastWindow == target)
            return Confirms(d, target);
        return ConfirmHandled(d, spare.lastWindow);
    }
};

Injector &TheInjector()
{
    static Injector injector;
    injector.EnsureTimer();
    return injector;
}

class EmptyLayout final : public KeyboardLayout {
public:
    std::int16_t VkKeyScan(char16_t) const override { return -1; }
    int MapVirtualKey(int, bool) const override { return 0; }
    bool IsCapsLockOn() const override { return false; }
    bool CapsLockChangesCase(char16_t) const override { return false; }
};

// One step of the batch: a keycode pressed or released, or a keysym the layout lacks, still
// to be lent a spare keycode: tapped (a character) or pressed or released (a named key).
struct Step {
    int keycode = 0;
    bool press = false;
    KeySym lend = NoSymbol;
    bool tap = true;
};

// The slot of a lent keysym in the spares: a character on any level of a key for characters,
// a named key on a whole key.
bool FindSlot(const SpareMap &spares, KeySym ks, bool whole, int levels, Slot &slot)
{
    for (const auto &[kc, spare] : spares) {
        if (spare.whole != whole)
            continue;
        for (int level = 0; level < (whole ? 1 : levels); ++level)
            if (spare.syms[level] == ks) {
                slot = {kc, level};
                return true;
            }
    }
    return false;
}

// Lends slots to keysyms in the spares, in a plan: `spares` is changed, the keycodes whose
// mapping changes are collected. Free levels of the keys already lent come first, then free
// keycodes, then keys none of `keep` uses (the least recently used first, those lent for the
// delivery under way last), when `evictable` allows.
class SlotPlanner {
public:
    // `target`: the window the keys lent for go to.
    SlotPlanner(SpareMap &spares, std::vector<int> &freeKeycodes, int levels, qint64 now, WindowId target)
        : spares_(spares), free_(freeKeycodes), levels_(levels), now_(now), target_(target) {}

    template <typename Evictable>
    bool Lend(KeySym ks, bool whole, const std::set<int> &keep, Evictable evictable,
              std::set<int> &changed, bool &evicted)
    {
        Slot slot;
        if (FindSlot(spares_, ks, whole, levels_, slot))
            return true;
        // The plain level of a free keycode before the levels that need Shift or AltGr: fewer
        // key events to send. Not on a key whose keys another window may not have read yet:
        // lent to this window, the key would be given back on this window's word alone.
        const auto freeLevel = [&](int from, int to) {
            for (auto &[kc, spare] : spares_)
                if (!spare.whole && !(spare.unconfirmed && spare.lastWindow != target_))
                    for (int level = from; level < to; ++level)
                        if (spare.syms[level] == NoSymbol) {
                            spare.syms[level] = ks;
                            spare.lastUse = now_;
                            changed.insert(kc);
                            return true;
                        }
            return false;
        };
        if (!whole && (freeLevel(0, 1) || (free_.empty() && freeLevel(1, levels_))))
            return true;
        int kc = 0;
        if (!free_.empty()) {
            kc = free_.back();
            free_.pop_back();
            spares_[kc] = SpareKey{};
        } else {
            auto victim = spares_.end();
            for (auto it = spares_.begin(); it != spares_.end(); ++it) {
                if (keep.count(it->first) || !evictable(it->second))
                    continue;
                if (victim == spares_.end()
                    || std::pair(it->second.pinned, it->second.lastUse)
                           < std::pair(victim->second.pinned, victim->second.lastUse))
                    victim = it;
            }
            if (victim == spares_.end())
                return false;
            kc = victim->first;
            const SpareKey old = victim->second;
            victim->second = SpareKey{};
            // The new keysym must not be read for the old one's keys still on their way.
            victim->second.lastWindow = old.lastWindow;
            victim->second.unconfirmed = old.unconfirmed;
            evicted = evicted || old.unconfirmed;
        }
        SpareKey &spare = spares_[kc];
        spare.whole = whole;
        spare.syms[0] = ks;
        spare.lastUse = now_;
        changed.insert(kc);
        return true;
    }

private:
    SpareMap &spares_;
    std::vector<int> &free_;
    int levels_;
    qint64 now_;
    WindowId target_;
};

} // namespace

bool HaveDisplay()
{
    return SharedDisplay() != nullptr;
}

const KeyboardLayout &CurrentLayout()
{
    static const EmptyLayout empty;
    if (!SharedDisplay())
        return empty;
    return TheInjector().Layout();
}

void RestoreSpareKeycodes()
{
    if (SharedDisplay())
        TheInjector().RestoreStale(true);
}

namespace {

// True when the Unicode down event at i starts a surrogate pair: high unit down, up, low unit
// down, up. Such a pair types one character.
bool StartsSurrogatePair(const KeyEventList &events, size_t i)
{
    return QChar::isHighSurrogate(static_cast<char16_t>(events[i].code)) && i + 3 < events.size()
           && events[i + 1].kind == KeyEvent::UnicodeUp
           && events[i + 2].kind == KeyEvent::UnicodeDown
           && QChar::isLowSurrogate(static_cast<char16_t>(events[i + 2].code));
}

// The first half of a surrogate pair that stands alone; 0 when every one is paired.
char16_t UnpairedSurrogate(const KeyEventList &events)
{
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != KeyEvent::UnicodeDown)
            continue;
        if (StartsSurrogatePair(events, i))
            i += 2;
        else if (QChar::isSurrogate(static_cast<char16_t>(events[i].code)))
            return static_cast<char16_t>(events[i].code);
    }
    return 0;
}

// How a character is typed on the layout: on its key (place), or through a spare key (its
// keysym), or not at all (a control character with no key: 0 and false).
bool LayoutTypes(const XkbLayout &layout, char32_t cp, bool scriptHolds, KeyPlace &place,
                 bool &shift)
{
    if (scriptHolds || cp > 0xFFFF || !layout.Place(cp, place) || place.keycode > 255)
        return false;
    shift = place.mods & ShiftMask;
    if (layout.IsCapsLockOn() && layout.CapsLockChangesCase(static_cast<char16_t>(cp)))
        shift = !shift;
    // Caps Lock may change it on its key: then a spare key types it.
    return layout.Types(place.keycode, (place.mods & ~ShiftMask) | (shift ? ShiftMask : 0), cp);
}

} // namespace

namespace {

// A window that takes part in the ping did not confirm a change of the spare keys within the
// bound: keys typed with them now could be read with the keys it had before. Nothing more is
// typed; from now on the window counts as one that cannot confirm.
bool NotConfirmed(Injector &inj, QString *error)
{
    if (error)
        *error = QStringLiteral("The application did not confirm in time that it had read the change of "
                                "the keys, so the rest was not typed.");
    for (auto &[kc, spare] : inj.spares)
        spare.pinned = false;
    return false;
}

} // namespace

bool PrepareKeys(const QString &text, std::uint64_t window, QString *error)
{
    Display *d = SharedDisplay();
    if (!d)
        return true;  // nothing will be typed; the keys say why
    Injector &inj = TheInjector();
    const XkbLayout &layout = inj.Layout();
    for (auto &[kc, spare] : inj.spares)
        spare.pinned = false;
    // The characters of the text the layout lacks, each once, in their order.
    std::vector<KeySym> needed;
    std::set<KeySym> seen;
    for (char32_t cp : text.toUcs4()) {
        KeyPlace place;
        bool shift = false;
        if (IsControlCharacter(cp) || LayoutTypes(layout, cp, false, place, shift))
            continue;
        const KeySym ks = CharacterKeysym(cp);
        if (ks && seen.insert(ks).second)
            needed.push_back(ks);
    }
    if (needed.empty())
        return true;
    const qint64 now = inj.clock.elapsed();
    // Lent already (a delivery of the same characters a moment ago): held again, no change.
    {
        std::vector<int> keycodes;
        Slot slot;
        for (KeySym ks : needed) {
            if (!FindSlot(inj.spares, ks, false, inj.Levels(), slot))
                break;
            keycodes.push_back(slot.keycode);
        }
        if (keycodes.size() == needed.size()) {
            for (int kc : keycodes) {
                inj.spares[kc].pinned = true;
                inj.spares[kc].lastUse = now;
            }
            return inj.ConfirmMapping(d, window) || NotConfirmed(inj, error);
        }
    }
    std::vector<int> freeKeycodes = inj.FreeKeycodes(d);
    SpareMap planned = inj.spares;
    SlotPlanner planner(planned, freeKeycodes, inj.Levels(), now, window);
    std::set<int> changed, used;
    bool evicted = false;
    int missing = 0;
    for (KeySym ks : needed) {
        // Keys lent before, whose keys may still be on their way, are not taken.
        const auto evictable = [&](const SpareKey &spare) { return !spare.unconfirmed && !spare.pinned; };
        if (!planner.Lend(ks, false, used, evictable, changed, evicted)) {
            ++missing;
            continue;
        }
        Slot slot;
        FindSlot(planned, ks, false, inj.Levels(), slot);
        used.insert(slot.keycode);
        planned[slot.keycode].pinned = true;
        planned[slot.keycode].lastUse = now;
    }
    // More characters than the spare keys hold: the rest is lent during the delivery, each
    // time once the window has confirmed that it has handled the keys before; a window that
    // cannot confirm (or does not answer) gets nothing.
    const auto cannotConfirm = [&] {
        if (error)
            *error = QStringLiteral("The address holds %1 different characters that the keyboard "
                                    "layout lacks, more than the keyboard has spare keys for (%2), "
                                    "and the application cannot confirm that it has read a change "
                                    "of the keys.")
                         .arg(needed.size())
                         .arg(int(needed.size()) - missing);
        for (auto &[kc, spare] : inj.spares)
            spare.pinned = false;
        return false;
    };
    if (missing > 0 && !inj.Confirms(d, window))
        return cannotConfirm();
    inj.spares = planned;
    if (!inj.ApplyMappings(d, changed, error))
        return false;
    return inj.ConfirmMapping(d, window) || NotConfirmed(inj, error);
}

void EndPreparedKeys()
{
    if (!SharedDisplay())
        return;
    Injector &inj = TheInjector();
    const qint64 now = inj.clock.elapsed();
    for (auto &[kc, spare] : inj.spares)
        if (spare.pinned) {
            spare.pinned = false;
            spare.lastUse = now;
        }
    inj.RestoreStale(false);  // arms the timer that gives the spares back
}

bool InjectKeyEvents(const KeyEventList &events, QString *error)
{
    // Half of a surrogate pair is no character: the text is damaged, and typing the rest
    // would deliver it changed.
    if (const char16_t unit = UnpairedSurrogate(events)) {
        if (error)
            *error = QStringLiteral("The text holds half of a character (code unit U+%1), "
                                    "which cannot be typed.")
                         .arg(QString::number(int(unit), 16).toUpper());
        return false;
    }
    Display *d = SharedDisplay();
    if (!d) {
        if (error)
            *error = QStringLiteral("There is no X display to type into.");
        return false;
    }
    if (events.empty())
        return true;
    Injector &inj = TheInjector();
    const XkbLayout &layout = inj.Layout();

    std::vector<Step> steps;
    steps.reserve(events.size() + 8);
    std::map<int, int> heldModifiers;        // modifier code -> keycode pressed for it
    std::map<std::pair<bool, int>, int> down; // (layout key, code) -> keycode pressed
    std::map<int, KeySym> lentDown;           // named key pressed through a spare keycode
    QString failure;
    const int shiftKc = XKeysymToKeycode(d, XK_Shift_L);

    auto modifierKeycode = [&](int code) -> int {
        if (code == kVkAltGr)
            return layout.Level3Keycode();
        return XKeysymToKeycode(d, KeysymForVirtualKey(code));
    };
    auto typeCharacter = [&](char32_t cp) {
        KeyPlace place;
        bool shift = false;
        if (LayoutTypes(layout, cp, !heldModifiers.empty(), place, shift)) {
            const bool level3 = place.mods & layout.Level3Mask();
            if (shift)
                steps.push_back({shiftKc, true});
            if (level3)
                steps.push_back({layout.Level3Keycode(), true});
            steps.push_back({place.keycode, true});
            steps.push_back({place.keycode, false});
            if (level3)
                steps.push_back({layout.Level3Keycode(), false});
            if (shift)
                steps.push_back({shiftKc, false});
            return;
        }
        if (IsControlCharacter(cp))
            return;  // a control character with no key: nothing to type
        if (const KeySym ks = CharacterKeysym(cp))
            steps.push_back({0, true, ks});
    };

    for (size_t i = 0; i < events.size(); ++i) {
        const KeyEvent &e = events[i];
        switch (e.kind) {
        case KeyEvent::ModifierDown: {
            const int kc = modifierKeycode(e.code);
            if (!kc) {
                failure = QStringLiteral("The keyboard has no key for a modifier of the keys.");
                break;
            }
            heldModifiers[e.code] = kc;
            steps.push_back({kc, true});
            break;
        }
        case KeyEvent::ModifierUp: {
            auto it = heldModifiers.find(e.code);
            if (it != heldModifiers.end()) {
                steps.push_back({it->second, false});
                heldModifiers.erase(it);
            }
            break;
        }
        case KeyEvent::KeyDown: {
            const KeySym ks = e.layoutKey ? NoSymbol : KeysymForVirtualKey(e.code);
            const int kc = e.layoutKey ? e.code : (ks ? XKeysymToKeycode(d, ks) : 0);
            if (kc >= 8 && !inj.spares.count(kc)) {
                down[{e.layoutKey, e.code}] = kc;
                steps.push_back({kc, true});
            } else if (ks) {
                // A named key this keyboard lacks (F13, Select): a spare keycode is lent to it.
                lentDown[e.code] = ks;
                steps.push_back({0, true, ks, false});
            } else {
                failure = QStringLiteral("The keyboard has no key for the key with code %1.")
                              .arg(e.code);
            }
            break;
        }
        case KeyEvent::KeyUp: {
            auto it = down.find({e.layoutKey, e.code});
            if (it != down.end()) {
                steps.push_back({it->second, false});
                down.erase(it);
            } else if (auto lentIt = lentDown.find(e.code); !e.layoutKey && lentIt != lentDown.end()) {
                steps.push_back({0, false, lentIt->second, false});
                lentDown.erase(lentIt);
            }
            break;
        }
        case KeyEvent::UnicodeDown: {
            char32_t cp = static_cast<char16_t>(e.code);
            // A surrogate pair (down, up, down, up) is one character; an unpaired half was
            // refused above.
            if (StartsSurrogatePair(events, i)) {
                cp = QChar::surrogateToUcs4(static_cast<char16_t>(e.code),
                                            static_cast<char16_t>(events[i + 2].code));
                i += 2;
            }
            typeCharacter(cp);
            break;
        }
        case KeyEvent::UnicodeUp:
            break;  // typed with its down event
        }
        if (!failure.isEmpty())
            break;
    }
    // Whatever is still held is released at the end, with the keycodes pressed.
    for (const auto &[key, kc] : down)
        steps.push_back({kc, false});
    for (const auto &[code, ks] : lentDown)
        steps.push_back({0, false, ks, false});
    for (const auto &[code, kc] : heldModifiers)
        steps.push_back({kc, false});
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }

    // The plan: the batch in chunks, each with the spare keys it needs lent before its first
    // key. Keys lent ahead for the delivery need no change at all, so the batch is one chunk
    // and goes out as one burst. A keycode whose keys may still be on their way to the window
    // is given another keysym only once the window has confirmed that it has handled them;
    // where that is needed and the window cannot confirm, nothing of the batch is sent.
    const WindowId target = ActiveWindow();
    const qint64 now = inj.clock.elapsed();
    const int levels = inj.Levels();
    struct Chunk {
        size_t to = 0;
        std::set<int> changed;
        bool confirmFirst = false;  // keys of keycodes changed here may be on their way
        SpareMap spares;            // the spare keys once the chunk is lent
    };
    std::vector<Chunk> plan;
    {
        SpareMap planned = inj.spares;
        std::vector<int> freeKeycodes;
        bool haveFree = false;
        int confirms = -1;  // whether the target takes part in the ping, asked when needed
        const auto targetConfirms = [&] {
            if (confirms < 0)
                confirms = inj.Confirms(d, target) ? 1 : 0;
            return confirms == 1;
        };
        size_t from = 0;
        while (from < steps.size()) {
            Chunk chunk;
            std::set<int> keep;
            size_t to = from;
            for (; to < steps.size(); ++to) {
                const Step &s = steps[to];
                if (!s.lend)
                    continue;
                Slot slot;
                if (!FindSlot(planned, s.lend, !s.tap, levels, slot)) {
                    if (!haveFree) {
                        freeKeycodes = inj.FreeKeycodes(d);
                        haveFree = true;
                    }
                    SlotPlanner planner(planned, freeKeycodes, levels, now, target);
                    const auto evictable = [&](const SpareKey &spare) {
                        if (!spare.unconfirmed)
                            return true;
                        if (spare.lastWindow == target)
                            return targetConfirms();
                        return inj.Evictable(d, spare, target);
                    };
                    if (!planner.Lend(s.lend, !s.tap, keep, evictable, chunk.changed, chunk.confirmFirst))
                        break;
                    FindSlot(planned, s.lend, !s.tap, levels, slot);
                }
                keep.insert(slot.keycode);
                SpareKey &spare = planned[slot.keycode];
                spare.lastUse = now;
                spare.lastWindow = target;
                spare.unconfirmed = true;
            }
            if (to == from) {
                if (error)
                    *error = planned.empty() || targetConfirms()
                                 ? QStringLiteral("There is no spare key to type a character with.")
                                 : QStringLiteral("The keys hold more different characters that "
                                                  "the keyboard layout lacks than the keyboard has "
                                                  "spare keys for, and the application cannot "
                                                  "confirm that it has read a change of the keys.");
                return false;
            }
            chunk.to = to;
            chunk.spares = planned;
            plan.push_back(std::move(chunk));
            from = to;
        }
    }

    size_t from = 0;
    std::map<int, int> pressed;  // keycode -> presses of this batch not released yet
    auto send = [&](int kc, bool press) {
        XTestFakeKeyEvent(d, static_cast<unsigned>(kc), press ? True : False, CurrentTime);
        pressed[kc] += press ? 1 : -1;
    };
    auto isDown = [&](int kc) { return kc && pressed[kc] > 0; };
    for (Chunk &chunk : plan) {
        if (chunk.confirmFirst && !inj.ConfirmHandled(d, target)) {
            if (error)
                *error = QStringLiteral("The application did not confirm that it had read the "
                                        "keys typed so far; the rest was not typed.");
            return false;
        }
        inj.spares = chunk.spares;
        if (!chunk.changed.empty() && !inj.ApplyMappings(d, chunk.changed, error))
            return false;
        if (!inj.ConfirmMapping(d, target))
            return NotConfirmed(inj, error);
        const int level3Kc = inj.layout.Level3Keycode();
        for (size_t k = from; k < chunk.to; ++k) {
            const Step &s = steps[k];
            if (!s.lend) {
                send(s.keycode, s.press);
                continue;
            }
            Slot slot;
            FindSlot(inj.spares, s.lend, !s.tap, levels, slot);
            if (!s.tap) {
                send(slot.keycode, s.press);
                continue;
            }
            // The level's modifiers, whatever the keys hold now: pressed for it, or let go
            // while it is typed.
            // The key type of the spare keys takes Caps Lock as Shift (and consumes it, so the
            // keysym keeps its case).
            const bool capsOn = inj.layout.LockedMods() & LockMask;
            const bool wantShift = ((slot.level & 1) != 0) != capsOn, wantLevel3 = slot.level & 2;
            const bool flipShift = wantShift != isDown(shiftKc);
            const bool flipLevel3 = level3Kc && wantLevel3 != isDown(level3Kc);
            if (flipShift)
                send(shiftKc, wantShift);
            if (flipLevel3)
                send(level3Kc, wantLevel3);
            send(slot.keycode, true);
            send(slot.keycode, false);
            if (flipLevel3)
                send(level3Kc, !wantLevel3);
            if (flipShift)
                send(shiftKc, !wantShift);
        }
        from = chunk.to;
    }
    XFlush(d);
    if (!inj.spares.empty())
        inj.RestoreStale(false);  // arms the timer that gives the spares back
    return true;
}

bool WaitForKeysReleased(int timeoutMs, const std::vector<int> &extraVirtualKeys)
{
    Display *d = SharedDisplay();
    if (!d)
        return true;
    std::set<int> watched;
    if (XModifierKeymap *modmap = XGetModifierMapping(d)) {
        // Shift, Control and Mod1 to Mod5, less the locks (Caps Lock and Num Lock stay on).
        const int numLockKc = XKeysymToKeycode(d, XK_Num_Lock);
        for (int m = 0; m < 8; ++m) {
            if (m == LockMapIndex)
                continue;
            for (int k = 0; k < modmap->max_keypermod; ++k) {
                const int kc = modmap->modifiermap[m * modmap->max_keypermod + k];
                if (kc && kc != numLockKc)
                    watched.insert(kc);
            }
        }
        XFreeModifiermap(modmap);
    }
    for (int vk : extraVirtualKeys) {
        const unsigned long ks = KeysymForVirtualKey(vk);
        if (const int kc = ks ? XKeysymToKeycode(d, ks) : 0)
            watched.insert(kc);
    }
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        char keys[32] = {};
        XQueryKeymap(d, keys);
        bool held = false;
        for (int kc : watched)
            if (keys[kc / 8] & (1 << (kc % 8)))
                held = true;
        if (!held)
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        // The user's keys: looked at again after 10 ms, or sooner when an event comes.
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 10);
        detail::DrainSharedEvents();
    }
}

} // namespace korval::x11
