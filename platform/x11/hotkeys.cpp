#include "platform/x11/hotkeys.h"

#include "platform/x11/injector.h"

#include <QHash>
#include <QSocketNotifier>

#include "platform/x11/xdisplay.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace korval::x11 {

QString HotKeyText(const HotKeyCombination &key)
{
    QStringList parts;
    if (key.ctrl)
        parts << QStringLiteral("Ctrl");
    if (key.alt)
        parts << QStringLiteral("Alt");
    if (key.shift)
        parts << QStringLiteral("Shift");
    if (key.win)
        parts << QStringLiteral("Windows");
    const int vk = key.virtualKey;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || (vk >= ':' && vk <= '@'))
        parts << QString(QChar(vk));
    else if (vk == 32)
        parts << QStringLiteral("Space");
    else if (vk >= 112 && vk <= 135)
        parts << QStringLiteral("F%1").arg(vk - 111);
    else if (vk >= 96 && vk <= 105)
        parts << QStringLiteral("NumKey%1").arg(vk - 96);
    else
        parts << QStringLiteral("key %1").arg(vk);
    return parts.join(QStringLiteral(" + "));
}

struct GlobalHotKeys::Impl {
    Display *display = nullptr;
    QSocketNotifier *notifier = nullptr;
    struct Grab {
        HotKeyCombination key;
        int keycode = 0;
        unsigned mods = 0;
        bool pressed = false;  // its key is down; the signal comes on release
    };
    QHash<int, Grab> grabs;
    unsigned superMask = Mod4Mask;
    unsigned altMask = Mod1Mask;
    unsigned numLockMask = Mod2Mask;

    // The modifier bits of Super, Alt and Num Lock in the keyboard's modifier map.
    void ReadModifierMap()
    {
        XModifierKeymap *modmap = XGetModifierMapping(display);
        if (!modmap)
            return;
        auto maskOf = [&](KeySym ks, unsigned fallback) {
            const KeyCode kc = XKeysymToKeycode(display, ks);
            for (int m = 3; m < 8 && kc; ++m)
                for (int k = 0; k < modmap->max_keypermod; ++k)
                    if (modmap->modifiermap[m * modmap->max_keypermod + k] == kc)
                        return 1u << m;
            return fallback;
        };
        superMask = maskOf(XK_Super_L, Mod4Mask);
        altMask = maskOf(XK_Alt_L, Mod1Mask);
        numLockMask = maskOf(XK_Num_Lock, Mod2Mask);
        XFreeModifiermap(modmap);
    }

    unsigned Variants(int i) const
    {
        const unsigned v[4] = {0, LockMask, numLockMask, LockMask | numLockMask};
        return v[i];
    }

    void Ungrab(const Grab &g)
    {
        for (int i = 0; i < 4; ++i)
            XUngrabKey(display, g.keycode, g.mods | Variants(i), DefaultRootWindow(display));
        XSync(display, False);  // released before any other client asks for it
    }
};

GlobalHotKeys::GlobalHotKeys(QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    detail::InstallErrorHandler();
    d->display = XOpenDisplay(nullptr);
    if (!d->display)
        return;
    Bool supported = False;
    // Holding a key down repeats presses only, so one release ends one press.
    XkbSetDetectableAutoRepeat(d->display, True, &supported);
    d->ReadModifierMap();
    d->notifier = new QSocketNotifier(ConnectionNumber(d->display), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] { ReadEvents(); });
}

GlobalHotKeys::~GlobalHotKeys()
{
    if (!d->display)
        return;
    for (const auto &g : std::as_const(d->grabs))
        d->Ungrab(g);
    delete d->notifier;
    XCloseDisplay(d->display);
}

bool GlobalHotKeys::IsAvailable() const
{
    return d->display != nullptr;
}

bool GlobalHotKeys::SetHotKey(int id, const HotKeyCombination &key, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!d->display)
        return fail(QStringLiteral("There is no X display: the hot key %1 cannot be set.")
                        .arg(HotKeyText(key)));
    const unsigned long ks = KeysymForVirtualKey(key.virtualKey);
    const int keycode = ks ? XKeysymToKeycode(d->display, ks) : 0;
    if (!keycode)
        return fail(QStringLiteral("The keyboard has no key for the hot key %1.").arg(HotKeyText(key)));
    d->ReadModifierMap();
    Impl::Grab g;
    g.key = key;
    g.keycode = keycode;
    g.mods = (key.shift ? ShiftMask : 0) | (key.ctrl ? ControlMask : 0)
             | (key.alt ? d->altMask : 0) | (key.win ? d->superMask : 0);
    // A punctuation character is the key that types it: on its key's first level as it is,
    // on the second with Shift; a character that needs more is no key of this keyboard.
    if (key.virtualKey >= ':' && key.virtualKey <= '@') {
        const auto kc = static_cast<KeyCode>(keycode);
        if (XkbKeycodeToKeysym(d->display, kc, 0, 1) == ks
            && XkbKeycodeToKeysym(d->display, kc, 0, 0) != ks)
            g.mods |= ShiftMask;
        else if (XkbKeycodeToKeysym(d->display, kc, 0, 0) != ks)
            return fail(QStringLiteral("The keyboard has no key for the hot key %1.").arg(HotKeyText(key)));
    }
    // The same keys as now: the grab stays.
    if (auto own = d->grabs.find(id);
        own != d->grabs.end() && own->keycode == g.keycode && own->mods == g.mods) {
        own->key = key;
        return true;
    }
    // The X server would let this connection grab the same combination twice, and taking
    // one of the two away later would silently end the other.
    for (auto it = d->grabs.cbegin(); it != d->grabs.cend(); ++it)
        if (it.key() != id && it->keycode == g.keycode && it->mods == g.mods)
            return fail(QStringLiteral("The hot key %1 is already one of this program's hot keys.")
                            .arg(HotKeyText(key)));
    detail::ErrorTrap trap(d->display);
    for (int i = 0; i < 4; ++i)
        XGrabKey(d->display, keycode, g.mods | d->Variants(i), DefaultRootWindow(d->display), False,
                 GrabModeAsync, GrabModeAsync);
    const int code = trap.Sync();
    if (code != 0) {
        d->Ungrab(g);
        ReadEvents();
        return fail(code == BadAccess
                        ? QStringLiteral("The hot key %1 is already in use by another program.")
                              .arg(HotKeyText(key))
                        : QStringLiteral("The hot key %1 could not be set (X error %2).")
                              .arg(HotKeyText(key))
                              .arg(code));
    }
    // The new combination is held: only now is the old one let go.
    RemoveHotKey(id);
    d->grabs.insert(id, g);
    ReadEvents();  // the sync may have read events off the connection
    return true;
}

void GlobalHotKeys::RemoveHotKey(int id)
{
    auto it = d->grabs.find(id);
    if (it == d->grabs.end())
        return;
    if (d->display)
        d->Ungrab(*it);
    d->grabs.erase(it);
}

HotKeyCombination GlobalHotKeys::HotKey(int id) const
{
    return d->grabs.value(id).key;
}

void GlobalHotKeys::ReadEvents()
{
    if (!d->display)
        return;
    QList<int> fired;
    while (XPending(d->display) > 0) {
        XEvent event;
        XNextEvent(d->display, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        }
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        const unsigned state = event.xkey.state & ~(LockMask | d->numLockMask);
        for (auto it = d->grabs.begin(); it != d->grabs.end(); ++it) {
            if (static_cast<int>(event.xkey.keycode) != it->keycode)
                continue;
            if (event.type == KeyPress && state == it->mods) {
                it->pressed = true;
            } else if (event.type == KeyRelease && it->pressed) {
                it->pressed = false;
                fired << it.key();
            }
        }
    }
    for (int id : fired)
        emit HotKeyPressed(id);
}

} // namespace korval::x11
