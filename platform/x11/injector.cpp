#include "platform/x11/injector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <map>
#include <set>

#include "platform/x11/xdisplay.h"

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

// The keyboard as XKB describes it now, for the parser and the injector.
class XkbLayout final : public KeyboardLayout {
public:
    XkbLayout() = default;
    ~XkbLayout() override
    {
        if (xkb_)
            XkbFreeKeyboard(xkb_, XkbAllComponentsMask, True);
    }

    void Load(Display *d)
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

        for (int kc = xkb_->min_key_code; kc <= xkb_->max_key_code; ++kc) {
            const int groups = XkbKeyNumGroups(xkb_, kc);
            if (groups == 0)
                continue;
            const int g = group_ < groups ? group_ : group_ % groups;
            XkbKeyTypePtr type = XkbKeyKeyType(xkb_, kc, g);
            for (int level = 0; level < type->num_levels; ++level) {
                const KeySym ks = XkbKeySymEntry(xkb_, kc, level, g);
                if (ks == NoSymbol || IsKeypadKeysym(ks))
                    continue;
                const char32_t cp = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(ks));
                if (cp == 0)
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
        if (cp == u'\n')
            cp = u'\r';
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
        if (cp == u'\n')
            cp = u'\r';
        return xkb_ && xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(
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

    unsigned LockedMods() const { return lockedMods_; }
    int Level3Keycode() const { return level3Keycode_; }
    unsigned Level3Mask() const { return level3Mask_; }
    int MinKeycode() const { return xkb_ ? xkb_->min_key_code : 8; }
    int MaxKeycode() const { return xkb_ ? xkb_->max_key_code : 255; }

private:
    XkbDescPtr xkb_ = nullptr;
    std::map<char32_t, KeyPlace> places_;
    int group_ = 0;
    bool caps_ = false;
    unsigned lockedMods_ = 0;
    int level3Keycode_ = 0;
    unsigned level3Mask_ = 0;
};

// The keysym that types a character.
KeySym CharacterKeysym(char32_t cp)
{
    return xkb_utf32_to_keysym(static_cast<std::uint32_t>(cp));
}

// Spare keycodes (no keysym, no modifier) lent to the characters and named keys the layout
// lacks.
struct SpareKey {
    KeySym keysym = NoSymbol;
    qint64 lastUse = 0;
};

constexpr qint64 kSpareHoldMs = 2000;

struct Injector {
    XkbLayout layout;
    bool loaded = false;
    std::map<int, SpareKey> spares;  // keycode -> what it types now
    QElapsedTimer clock;
    QTimer *restoreTimer = nullptr;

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

    const XkbLayout &Layout()
    {
        Display *d = SharedDisplay();
        RestoreStale(false);
        detail::DrainSharedEvents();
        if (detail::TakeMappingChanged() || !loaded) {
            ForgetOverwrittenSpares(d);
            layout.Load(d);
            loaded = true;
        } else if (d) {
            // The group and Caps Lock may change without a mapping change.
            XkbStateRec state{};
            XkbGetState(d, XkbUseCoreKbd, &state);
            if (state.group != groupSeen || state.locked_mods != layout.LockedMods())
                layout.Load(d);
            groupSeen = state.group;
        }
        return layout;
    }
    int groupSeen = 0;

    // A spare keycode whose mapping another program (setxkbmap) replaced is no longer ours.
    void ForgetOverwrittenSpares(Display *d)
    {
        if (!d)
            return;
        for (auto it = spares.begin(); it != spares.end();) {
            if (XkbKeycodeToKeysym(d, static_cast<KeyCode>(it->first), 0, 0) != it->second.keysym)
                it = spares.erase(it);
            else
                ++it;
        }
    }

    // Maps each keycode to its keysym on both levels of an alphabetic key type, so that
    // neither Shift nor Caps Lock changes it (Lock is consumed, so clients do not turn it
    // into a capital either); NoSymbol empties the key again. One change of the keyboard
    // mapping for all of them: every change makes each client (the window manager too)
    // read the keymap again.
    void SetMappings(Display *d, const std::vector<std::pair<int, KeySym>> &keys)
    {
        if (keys.empty())
            return;
        XkbDescPtr xkb = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        if (!xkb)
            return;
        XkbMapChangesRec changes{};
        int first = 255, last = 0;
        for (const auto &[keycode, ks] : keys) {
            int types[XkbNumKbdGroups] = {ks == NoSymbol ? XkbOneLevelIndex : XkbAlphabeticIndex};
            const auto kc = static_cast<KeyCode>(keycode);
            if (XkbChangeTypesOfKey(xkb, kc, ks == NoSymbol ? 0 : 1, XkbGroup1Mask, types, &changes)
                != Success)
                continue;
            if (ks != NoSymbol) {
                if (KeySym *syms = XkbResizeKeySyms(xkb, kc, 2)) {
                    syms[0] = ks;
                    syms[1] = ks;
                }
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
            XkbChangeMap(d, xkb, &changes);
        }
        XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
    }

    // Gives back the spares not used for kSpareHoldMs (all with `all`).
    void RestoreStale(bool all)
    {
        Display *d = SharedDisplay();
        if (!d || spares.empty())
            return;
        const qint64 now = clock.elapsed();
        bool changed = false;
        qint64 nextDue = -1;
        std::vector<std::pair<int, KeySym>> emptied;
        for (auto it = spares.begin(); it != spares.end();) {
            if (all || now - it->second.lastUse >= kSpareHoldMs) {
                emptied.emplace_back(it->first, NoSymbol);
                it = spares.erase(it);
                changed = true;
            } else {
                const qint64 due = it->second.lastUse + kSpareHoldMs - now;
                nextDue = nextDue < 0 ? due : std::min(nextDue, due);
                ++it;
            }
        }
        if (changed) {
            SetMappings(d, emptied);
            XSync(d, False);
            detail::DrainSharedEvents();
            detail::TakeMappingChanged();
            layout.Load(d);
        }
        if (nextDue >= 0 && restoreTimer)
            restoreTimer->start(static_cast<int>(nextDue) + 10);
    }

    // Keycodes with no keysym and no modifier, highest first, not lent out now.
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
        for (int kc = maxKc; kc >= minKc; --kc) {
            if (spares.count(kc) || modifierKeys.count(kc))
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

} // namespace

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

    auto modifierKeycode = [&](int code) -> int {
        if (code == kVkAltGr)
            return layout.Level3Keycode();
        return XKeysymToKeycode(d, KeysymForVirtualKey(code));
    };
    auto typeCharacter = [&](char32_t cp) {
        KeyPlace place;
        const bool scriptHolds = !heldModifiers.empty();
        if (!scriptHolds && cp <= 0xFFFF && layout.Place(cp, place) && place.keycode <= 255) {
            bool shift = place.mods & ShiftMask;
            if (layout.IsCapsLockOn() && layout.CapsLockChangesCase(static_cast<char16_t>(cp)))
                shift = !shift;
            const bool level3 = place.mods & layout.Level3Mask();
            if (!layout.Types(place.keycode, (place.mods & ~ShiftMask) | (shift ? ShiftMask : 0), cp)) {
                steps.push_back({0, true, CharacterKeysym(cp)});  // Caps Lock changes it: a spare key
                return;
            }
            const int shiftKc = XKeysymToKeycode(d, XK_Shift_L);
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
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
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
            if (kc >= 8) {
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

    // Lend spare keycodes to the characters the layout lacks, as few mapping changes as can be.
    const qint64 now = inj.clock.elapsed();
    std::map<KeySym, int> lent;
    for (auto &[kc, spare] : inj.spares)
        lent[spare.keysym] = kc;
    std::vector<int> freeKeycodes;
    bool haveFree = false;
    // A keycode to lend: a free one, else a spare no step of this chunk uses.
    auto takeKeycode = [&](const std::set<int> &usedInChunk) -> int {
        if (!haveFree) {
            freeKeycodes = inj.FreeKeycodes(d);
            haveFree = true;
        }
        if (!freeKeycodes.empty()) {
            const int kc = freeKeycodes.back();
            freeKeycodes.pop_back();
            return kc;
        }
        for (auto it = inj.spares.begin(); it != inj.spares.end(); ++it)
            if (!usedInChunk.count(it->first)) {
                const int kc = it->first;
                lent.erase(it->second.keysym);
                inj.spares.erase(it);
                return kc;
            }
        return 0;
    };
    size_t from = 0;
    while (from < steps.size()) {
        // One chunk: as far as the spare keycodes go.
        std::set<int> usedInChunk;
        std::vector<std::pair<int, KeySym>> mappings;
        size_t to = from;
        for (; to < steps.size(); ++to) {
            const Step &s = steps[to];
            if (!s.lend)
                continue;
            auto it = lent.find(s.lend);
            if (it == lent.end()) {
                const int kc = takeKeycode(usedInChunk);
                if (!kc)
                    break;
                mappings.emplace_back(kc, s.lend);
                inj.spares[kc] = SpareKey{s.lend, now};
                it = lent.emplace(s.lend, kc).first;
            }
            usedInChunk.insert(it->second);
            inj.spares[it->second].lastUse = now;
        }
        if (to == from) {
            if (error)
                *error = QStringLiteral("There is no spare key to type a character with.");
            return false;
        }
        inj.SetMappings(d, mappings);
        for (size_t k = from; k < to; ++k) {
            const Step &s = steps[k];
            if (s.lend) {
                const auto kc = static_cast<unsigned>(lent[s.lend]);
                if (s.tap || s.press)
                    XTestFakeKeyEvent(d, kc, True, CurrentTime);
                if (s.tap || !s.press)
                    XTestFakeKeyEvent(d, kc, False, CurrentTime);
            } else {
                XTestFakeKeyEvent(d, static_cast<unsigned>(s.keycode), s.press ? True : False,
                                  CurrentTime);
            }
        }
        from = to;
        if (from < steps.size()) {
            // More characters than spare keycodes: the target must read this chunk and its
            // mapping before spares are mapped anew.
            XSync(d, False);
            QThread::msleep(150);
        }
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
        QThread::msleep(10);
    }
}

} // namespace korval::x11
