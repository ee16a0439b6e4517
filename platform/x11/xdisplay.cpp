#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <cstdlib>

#include "platform/x11/xdisplay.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>


namespace korval::x11::detail {

namespace {

struct RecordedError {
    Display *display;
    unsigned long serial;
    int code;
};

QMutex errorMutex;
RecordedError lastErrors[16];
int errorCount = 0;

int RecordError(Display *display, XErrorEvent *event)
{
    QMutexLocker lock(&errorMutex);
    lastErrors[errorCount % 16] = {display, event->serial, event->error_code};
    ++errorCount;
    return 0;
}

bool mappingChanged = false;
int xkbEventBase = -1;

} // namespace

void InstallErrorHandler()
{
    static const bool installed = [] {
        XSetErrorHandler(RecordError);
        return true;
    }();
    (void)installed;
}

Display *SharedDisplay()
{
    static Display *display = [] () -> Display * {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return nullptr;
        InstallErrorHandler();
        int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0, opcode = 0, error = 0;
        Display *d = XkbOpenDisplay(nullptr, &xkbEventBase, &error, &major, &minor, &reason);
        if (!d)
            return nullptr;
        XkbSelectEvents(d, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        (void)opcode;
        return d;
    }();
    return display;
}

ErrorTrap::ErrorTrap(Display *display) : display_(display), serial_(NextRequest(display))
{
    // Errors recorded before belong to earlier requests, or to a closed connection whose
    // address this one reuses.
    QMutexLocker lock(&errorMutex);
    for (RecordedError &e : lastErrors)
        if (e.display == display)
            e.display = nullptr;
}

int ErrorTrap::Sync()
{
    XSync(display_, False);
    QMutexLocker lock(&errorMutex);
    const int n = errorCount < 16 ? errorCount : 16;
    for (int i = 0; i < n; ++i) {
        const RecordedError &e = lastErrors[(errorCount - 1 - i) % 16];
        if (e.display == display_ && e.serial >= serial_)
            return e.code;
    }
    return 0;
}

void DrainSharedEvents()
{
    Display *d = SharedDisplay();
    if (!d)
        return;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            mappingChanged = true;
        } else if (xkbEventBase >= 0 && event.type == xkbEventBase) {
            mappingChanged = true;
        }
    }
}

bool TakeMappingChanged()
{
    const bool changed = mappingChanged;
    mappingChanged = false;
    return changed;
}

Atom AtomOf(Display *display, const char *name)
{
    static QHash<QByteArray, Atom> atoms;
    const QByteArray key(name);
    auto it = atoms.constFind(key);
    if (it != atoms.constEnd())
        return *it;
    const Atom atom = XInternAtom(display, name, False);
    atoms.insert(key, atom);
    return atom;
}

long WindowPid(Display *display, Window window)
{
    ErrorTrap trap(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, AtomOf(display, "_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success
        && data && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<const unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

} // namespace korval::x11::detail
