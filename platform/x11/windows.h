// The windows of the desktop through EWMH and the controls inside them through AT-SPI 2: the
// window in front, the application titles in Z order, the outline of the controls of the
// window in front, and the mouse. No X or AT-SPI header is needed to use it.
#pragma once

#include <QString>
#include <QList>
#include <QStringList>
#include <cstdint>

namespace korval::x11 {

// An X window id; 0 for none.
using WindowId = std::uint64_t;

// What one capture of the application in front reads (all texts upper case).
struct CapturedWindowInfo {
    QString ApplicationWhichHasFocus;  // title of the window in front, at most 1024 characters
    int ForegroundLeft = 0;            // screen corner of its frame
    int ForegroundTop = 0;
    QString AllApplicationsRunning;    // ":App 1:title:App 2:title:App 3:title"
    QString WindowTreeText;            // outline of the controls with text
    QString ChildWindowName;           // text of the first bordered control
    QString FirstWindowText;           // tagged texts of the borderless controls within it
    int FocusFieldLeft = 0;            // screen corner of the marked (or focused) field
    int FocusFieldTop = 0;
    WindowId Window = 0;               // the window in front, for activating it again
    // The window in front is a terminal: its window class is one of a terminal program, or
    // its focused control has the accessible role "terminal", or its process (of this
    // machine, by _NET_WM_PID) holds a pseudo-terminal master and the focus is not in a text
    // field of another kind. Never from its title.
    bool IsTerminal = false;
    // What has the focus in it: a one-line entry field (the outline then shows the
    // entry-field line), or a multi-line text (a text area, an editable document body).
    bool FocusOnEntryLine = false;
    bool FocusOnTextArea = false;
    // Accessibility told where the focus is (a control of the window has it), and whether it
    // is in a field of a web document (a box of a form, a mail's body), not in the browser's
    // own bars.
    bool FocusKnown = false;
    bool FocusInPageField = false;
};

// Texts the outline gives to show what a window holds: a line with the entry-field text where
// the focus is in a one-line entry field (a line of its own, never a control's text, so it
// makes no control the child window), and (in front of its name) a web document, the contents
// of a browser's page. Window conditions test for them (upper-cased) to recognise forms and
// web pages whatever the window's title. Only controls that are showing are read.
inline const QString EntryFieldText = QStringLiteral("Entry field");
inline const QString WebDocumentText = QStringLiteral("Web document: ");

// Budgets of the accessibility walk: each AT-SPI call and the whole outline.
struct CaptureLimits {
    int callTimeoutMs = 150;
    int budgetMs = 400;
    int maxControls = 3000;
    int maxDepth = 40;
};

// Windows that never count as an application: those of this process (by _NET_WM_PID) and
// any registered here.
void AddOwnWindow(WindowId window);
void RemoveOwnWindow(WindowId window);
bool IsOwnWindow(WindowId window);

// The capture in the order the call-up needs: FocusField cleared, the application titles, the
// window in front and its corner, then the outline; every text upper-cased and the two child
// texts trimmed of blanks.
CapturedWindowInfo CaptureWindowInfo(const CaptureLimits &limits = {});

// The single steps (texts not upper-cased).
// Title of the window in front (at most 1024 characters); Left and Top := its frame corner.
QString GetForegroundWindowInfo(int &left, int &top);
// ":App 1:..." of up to three application windows in Z order from the top; the program's
// own windows, tool windows, docks and transient (owned) windows never count.
QString GetTopApplicationTitles();
// The outline of the controls of the window in front that are showing. Fills childWindowName
// and firstWindowText (appended to) and focusLeft/focusTop (the field whose text holds "ZXZ",
// or when none holds it the focused field; 0, 0 when neither). Password fields are never read.
QString GetForegroundWindowTree(QString &childWindowName, QString &firstWindowText,
                                int &focusLeft, int &focusTop, const CaptureLimits &limits = {});

// True when a part of a window class (WM_CLASS), compared without case, is that of a
// terminal program (xterm, lxterminal, gnome-terminal, konsole, ...).
bool IsTerminalClass(const QString &windowClassPart);
// The two parts of a window's class (WM_CLASS): instance name and class; none when unset.
QStringList WindowClass(WindowId window);

// The window in front (_NET_ACTIVE_WINDOW); 0 when none or no display.
WindowId ActiveWindow();
// The title of a window (_NET_WM_NAME, else WM_NAME); "" when it has none.
QString WindowTitle(WindowId window);
// Asks the window manager to activate the window (_NET_ACTIVE_WINDOW client message) and
// waits, at most timeoutMs, until it is the active window. True when it is.
bool ActivateWindow(WindowId window, int timeoutMs = 1000);
// The top-level application window (a client of the window manager) under a screen point.
WindowId WindowAtPoint(int x, int y);

// Watches the desktop from outside the program that owns a window, on a connection of its
// own, through the root window's property changes: how long, from the moment a key event it
// sends itself through XTest, the window manager takes to make a window whose title contains
// `titlePart` the active window holding the keyboard focus. For measurements of other
// programs (the benchmarks).
class ActivationWatcher {
public:
    ActivationWatcher();
    ~ActivationWatcher();
    ActivationWatcher(const ActivationWatcher &) = delete;
    ActivationWatcher &operator=(const ActivationWatcher &) = delete;
    bool IsAvailable() const { return display_ != nullptr; }
    // Sends the press or release of the key (an X keysym name such as "Super_L" or "s").
    bool SendKey(const char *keysymName, bool press);
    // Milliseconds from the last SendKey until such a window is active with the focus; -1
    // when none was within timeoutMs.
    double WaitForActive(const QString &titlePart, int timeoutMs);

private:
    bool ActiveWithFocus(const QString &titlePart);
    void *display_ = nullptr;
    qint64 sentNs_ = 0;
};

// The mouse, as XTest events in root-window pixels.
// Moves the pointer to the point, then lets pending events of this program run once.
void MoveMouseTo(int x, int y);
// Moves the pointer to the point and, with click, presses and releases the left button there.
void MouseMoveAndClick(int x, int y, bool click);

} // namespace korval::x11
