// korval_keymap_target: a window that types what it gets into a file, as a program that is
// slow in one of two ways that real programs are, and that answers the EWMH ping strictly in
// order (once it has handled every event that came before the ping):
//   --keymap-delay MS  takes a change of the keyboard mapping MS milliseconds after its notice
//                      (as a program does that asks for the new keymap and handles the answer
//                      when it comes); keys that come meanwhile are read with the keymap it
//                      has, and a ping that comes meanwhile is answered after the change.
//   --event-delay MS   handles every event MS milliseconds after it came, in order, and reads
//                      the keymap the server holds at the first key after a notice of a change
//                      (as Xlib does), not at the notice.
// Usage: korval_keymap_target --title T --out FILE [--keymap-delay MS] [--event-delay MS]
// Prints "READY <window id>" once the window is shown. Characters are written as UTF-8; a key
// that gives no character (other than a modifier) as "[keysym name]".
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Target {
    Display *d = nullptr;
    Window window = None;
    Atom protocols = None, ping = None, deleteWindow = None;
    int xkbEvent = 0;
    XkbDescPtr keymap = nullptr;
    FILE *out = nullptr;
    long long keymapDelay = 0, eventDelay = 0;
    bool stale = false;          // a change was noticed, the keymap not read since
    long long refreshAt = -1;    // when the noticed change is taken (--keymap-delay)
    std::deque<XEvent> deferredPings;
    struct Arrived {
        long long at;
        XEvent event;
    };
    std::deque<Arrived> queue;

    void ReadKeymap()
    {
        if (keymap)
            XkbFreeKeyboard(keymap, XkbAllComponentsMask, True);
        keymap = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
    }

    void Answer(XEvent e)
    {
        const Window root = DefaultRootWindow(d);
        e.xclient.window = root;
        XSendEvent(d, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
        XFlush(d);
    }

    void Notice()
    {
        if (keymapDelay > 0) {
            if (refreshAt < 0)
                refreshAt = NowMs() + keymapDelay;
        } else {
            stale = true;
        }
    }

    void Key(XKeyEvent &k)
    {
        if (stale) {
            ReadKeymap();
            stale = false;
        }
        KeySym ks = NoSymbol;
        unsigned int consumed = 0;
        if (!keymap || !XkbTranslateKeyCode(keymap, static_cast<KeyCode>(k.keycode), k.state, &consumed, &ks)
            || ks == NoSymbol || IsModifierKey(ks))
            return;
        const std::uint32_t cp = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(ks));
        if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) {
            char utf8[8] = {};
            xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(ks), utf8, sizeof utf8);
            std::fputs(utf8, out);
        } else {
            const char *name = XKeysymToString(ks);
            std::fprintf(out, "[%s]", name ? name : "?");
        }
        std::fflush(out);
    }

    // False when the window is closed.
    bool Handle(XEvent &e)
    {
        if (e.type == xkbEvent) {
            const auto *any = reinterpret_cast<XkbAnyEvent *>(&e);
            if (any->xkb_type == XkbMapNotify || any->xkb_type == XkbNewKeyboardNotify)
                Notice();
            return true;
        }
        switch (e.type) {
        case MappingNotify:
            XRefreshKeyboardMapping(&e.xmapping);
            Notice();
            break;
        case KeyPress:
            Key(e.xkey);
            break;
        case ClientMessage:
            if (e.xclient.message_type == protocols && static_cast<Atom>(e.xclient.data.l[0]) == ping) {
                if (refreshAt >= 0)
                    deferredPings.push_back(e);
                else
                    Answer(e);
            } else if (e.xclient.message_type == protocols
                       && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow) {
                return false;
            }
            break;
        default:
            break;
        }
        return true;
    }

    int Run()
    {
        for (;;) {
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                queue.push_back({NowMs(), e});
            }
            const long long now = NowMs();
            while (!queue.empty() && now >= queue.front().at + eventDelay) {
                XEvent e = queue.front().event;
                queue.pop_front();
                if (!Handle(e))
                    return 0;
            }
            if (refreshAt >= 0 && now >= refreshAt) {
                ReadKeymap();
                refreshAt = -1;
                while (!deferredPings.empty()) {
                    Answer(deferredPings.front());
                    deferredPings.pop_front();
                }
            }
            long long wait = -1;
            if (!queue.empty())
                wait = queue.front().at + eventDelay - now;
            if (refreshAt >= 0 && (wait < 0 || refreshAt - now < wait))
                wait = refreshAt - now;
            // Events a reply brought along (the keymap's) wait in Xlib's queue, not on the
            // connection.
            if (XQLength(d) > 0)
                continue;
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, wait < 0 ? -1 : static_cast<int>(wait));
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    const char *title = "Keymap target";
    const char *outPath = nullptr;
    Target t;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--title"))
            title = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out"))
            outPath = argv[i + 1];
        else if (!std::strcmp(argv[i], "--keymap-delay"))
            t.keymapDelay = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--event-delay"))
            t.eventDelay = std::atoll(argv[i + 1]);
    }
    if (!outPath || !(t.out = std::fopen(outPath, "wb"))) {
        std::fprintf(stderr, "keymap_target: --out FILE is needed\n");
        return 2;
    }
    int major = XkbMajorVersion, minor = XkbMinorVersion, error = 0, reason = 0;
    t.d = XkbOpenDisplay(nullptr, &t.xkbEvent, &error, &major, &minor, &reason);
    if (!t.d) {
        std::fprintf(stderr, "keymap_target: no display\n");
        return 2;
    }
    XkbSelectEvents(t.d, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                    XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
    t.ReadKeymap();
    const int screen = DefaultScreen(t.d);
    t.window = XCreateSimpleWindow(t.d, RootWindow(t.d, screen), 60, 60, 360, 120, 1,
                                   BlackPixel(t.d, screen), WhitePixel(t.d, screen));
    XStoreName(t.d, t.window, title);
    XChangeProperty(t.d, t.window, XInternAtom(t.d, "_NET_WM_NAME", False), XInternAtom(t.d, "UTF8_STRING", False),
                    8, PropModeReplace, reinterpret_cast<const unsigned char *>(title),
                    static_cast<int>(std::strlen(title)));
    const long pid = getpid();
    XChangeProperty(t.d, t.window, XInternAtom(t.d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    t.protocols = XInternAtom(t.d, "WM_PROTOCOLS", False);
    t.ping = XInternAtom(t.d, "_NET_WM_PING", False);
    t.deleteWindow = XInternAtom(t.d, "WM_DELETE_WINDOW", False);
    Atom supported[] = {t.deleteWindow, t.ping};
    XSetWMProtocols(t.d, t.window, supported, 2);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(t.d, t.window, &hints);
    XSelectInput(t.d, t.window, KeyPressMask | ExposureMask | StructureNotifyMask);
    XMapWindow(t.d, t.window);
    for (;;) {
        XEvent e;
        XNextEvent(t.d, &e);
        if (e.type == Expose)
            break;
    }
    std::printf("READY %lu\n", static_cast<unsigned long>(t.window));
    std::fflush(stdout);
    return t.Run();
}
