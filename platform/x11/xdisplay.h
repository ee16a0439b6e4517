// Include Qt headers before this one: Xlib defines macros (Bool, Status, None) that Qt
// headers do not survive.
// Internal to platform/x11: the one Xlib connection of the key, mouse and window layer, and
// a trap for the errors of a request. Only files of platform/x11 include this header.
#pragma once

#include <X11/Xlib.h>

namespace korval::x11::detail {

// The connection, opened on first use from $DISPLAY; nullptr when there is none. The first
// connection also installs an error handler that records errors instead of ending the program
// (Xlib's default handler exits on any error, such as a window that vanished).
Display *SharedDisplay();
void InstallErrorHandler();

// Counts the errors of the requests made on `display` while it lives.
class ErrorTrap {
public:
    explicit ErrorTrap(Display *display);
    // Waits for the replies of the requests so far; the first error code since the trap was
    // set, 0 when none.
    int Sync();

private:
    Display *display_;
    unsigned long serial_;
};

// Called with every XKB or core mapping change read from the shared connection.
void DrainSharedEvents();
bool TakeMappingChanged();

// Atoms of the shared connection.
Atom AtomOf(Display *display, const char *name);

// The process a window belongs to, as its client names it (_NET_WM_PID); 0 when it names none
// or the window has gone.
long WindowPid(Display *display, Window window);

} // namespace korval::x11::detail
