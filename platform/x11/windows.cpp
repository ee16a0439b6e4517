// The window in front, the application titles and the mouse come from the window manager
// (EWMH) and XTest; the controls inside the window in front from AT-SPI 2.
#include <atspi/atspi.h>  // before Qt: glib names clash with Qt's keywords

#include "platform/x11/windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <dirent.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "platform/x11/outline.h"
#include "platform/x11/xdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>


namespace korval::x11 {

using detail::AtomOf;
using detail::SharedDisplay;
using detail::WindowPid;

namespace {

QSet<WindowId> &OwnWindows()
{
    static QSet<WindowId> windows;
    return windows;
}

// A property of 32-bit items (windows, atoms, cardinals).
std::vector<unsigned long> LongProperty(Display *d, Window w, const char *name, Atom type)
{
    std::vector<unsigned long> out;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    detail::ErrorTrap trap(d);
    if (XGetWindowProperty(d, w, AtomOf(d, name), 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success
        && data && format == 32) {
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        out.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return out;
}

QString TextProperty(Display *d, Window w)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString title;
    if (XGetWindowProperty(d, w, AtomOf(d, "_NET_WM_NAME"), 0, 4096, False,
                           AtomOf(d, "UTF8_STRING"), &actualType, &format, &count, &after, &data)
            == Success
        && data && format == 8 && count > 0) {
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(count));
    }
    if (data)
        XFree(data);
    if (!title.isEmpty())
        return title;
    XTextProperty prop{};
    if (XGetWMName(d, w, &prop) && prop.value) {
        char **list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(d, &prop, &list, &n) >= Success && list && n > 0)
            title = QString::fromUtf8(list[0]);
        if (list)
            XFreeStringList(list);
        XFree(prop.value);
    }
    return title;
}

bool HasAtom(const std::vector<unsigned long> &atoms, Atom atom)
{
    for (unsigned long a : atoms)
        if (a == atom)
            return true;
    return false;
}

// An application window in the sense of the titles list: not ours, not a tool window, dock,
// menu or the like, not transient for (owned by) another window, shown in the task bar.
bool IsApplicationWindow(Display *d, Window w)
{
    if (IsOwnWindow(w))
        return false;
    static const char *const toolTypes[] = {
        "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR",
        "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
        "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND"};
    const auto types = LongProperty(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    for (const char *t : toolTypes)
        if (HasAtom(types, AtomOf(d, t)))
            return false;
    const auto state = LongProperty(d, w, "_NET_WM_STATE", XA_ATOM);
    if (HasAtom(state, AtomOf(d, "_NET_WM_STATE_SKIP_TASKBAR")))
        return false;
    Window owner = None;
    if (XGetTransientForHint(d, w, &owner) && owner != None)
        return false;
    return true;
}

QString WithoutControlChars(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 32)
            out += c;
    return out;
}

// ---- AT-SPI ----

// "Bordered" controls: Windows draws a border round edit fields, list and tree views and
// the like, and the outline uses the first such control as the child window. Here it is
// decided by the accessible role alone, from this fixed table:
//   text, entry, password text, spin button, combo box, list, list box, table, tree,
//   tree table, terminal, document text, scroll pane, internal frame.
// Every other role (labels, buttons, panels, fillers, frames, menus, ...) is borderless.
bool IsBorderedRole(AtspiRole role)
{
    switch (role) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_INTERNAL_FRAME:
        return true;
    default:
        return false;
    }
}

bool IsTextFieldRole(AtspiRole role)
{
    return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_SPIN_BUTTON
           || role == ATSPI_ROLE_DOCUMENT_TEXT || role == ATSPI_ROLE_PARAGRAPH
           || role == ATSPI_ROLE_TERMINAL;
}

constexpr int kMaxText = 1024;

bool AtspiReady(int callTimeoutMs)
{
    static const bool ready = [] {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
            && qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
            return false;
        const int rc = atspi_init();
        return rc == 0 || rc == 1;
    }();
    if (ready)
        atspi_set_timeout(callTimeoutMs, callTimeoutMs);
    return ready;
}

template <typename T> struct GObjectRef {
    T *p = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T *ptr) : p(ptr) {}
    GObjectRef(const GObjectRef &) = delete;
    GObjectRef &operator=(const GObjectRef &) = delete;
    ~GObjectRef()
    {
        if (p)
            g_object_unref(p);
    }
    explicit operator bool() const { return p != nullptr; }
};

QString TakeGString(gchar *s)
{
    QString out = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return out;
}

// Reads the controls of a window into a tree for the outline, within the limits: a control
// met once the budget is spent is left out with everything after it.
struct Walk {
    const CaptureLimits &limits;
    QElapsedTimer clock;
    int visited = 0;
    // The control that has the focus (the first met): whether there is one, whether it has
    // the role "terminal", and whether it is a field the user edits text in.
    bool sawFocus = false;
    bool focusOnTerminal = false;
    bool focusOnField = false;
    bool focusInPage = false;  // and it lies within a web document

    bool OverBudget() const
    {
        return clock.elapsed() > limits.budgetMs || visited >= limits.maxControls;
    }

    static bool Corner(AtspiAccessible *node, int &left, int &top)
    {
        GObjectRef<AtspiComponent> comp(atspi_accessible_get_component_iface(node));
        if (!comp)
            return false;
        GError *err = nullptr;
        AtspiRect *rect = atspi_component_get_extents(comp.p, ATSPI_COORD_TYPE_SCREEN, &err);
        g_clear_error(&err);
        if (!rect)
            return false;
        left = rect->x;
        top = rect->y;
        g_free(rect);
        return true;
    }

    // A field whose contents are its text (a password field is none).
    static bool IsField(AtspiRole role, AtspiStateSet *states)
    {
        return role != ATSPI_ROLE_PASSWORD_TEXT
               && (IsTextFieldRole(role)
                   || (states && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE)));
    }

    // A one-line entry field (editable, not a multi-line text area, never a password field).
    static bool IsEntryLine(AtspiRole role, AtspiStateSet *states)
    {
        return (role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT) && states
               && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE)
               && !atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE);
    }

    // A multi-line editable text: a text area, an editor's page, a web page's editable body.
    static bool IsTextArea(AtspiRole role, AtspiStateSet *states)
    {
        return role != ATSPI_ROLE_PASSWORD_TEXT && states
               && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE)
               && atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE);
    }

    // The text of a control: a field's contents, a web document's text, else its name. Never
    // anything of a password field: neither its contents nor its name.
    static QString ControlText(AtspiAccessible *node, AtspiRole role, AtspiStateSet *states)
    {
        if (role == ATSPI_ROLE_PASSWORD_TEXT)
            return {};
        GError *err = nullptr;
        if (IsField(role, states)) {
            GObjectRef<AtspiText> text(atspi_accessible_get_text_iface(node));
            if (text) {
                const int count = atspi_text_get_character_count(text.p, &err);
                g_clear_error(&err);
                if (count <= 0)
                    return {};
                QString s = TakeGString(atspi_text_get_text(text.p, 0, qMin(count, kMaxText), &err));
                g_clear_error(&err);
                return s.left(kMaxText);
            }
        }
        QString name = TakeGString(atspi_accessible_get_name(node, &err));
        g_clear_error(&err);
        if (role == ATSPI_ROLE_DOCUMENT_WEB)
            return WebDocumentText + name.left(kMaxText - WebDocumentText.size());
        return name.left(kMaxText);
    }

    // A control counts when it is showing: visible, and on the screen (inside nothing hidden,
    // not on a page of a stack or notebook that is not shown). The items of lists, tables
    // and trees count always: the list they are in is showing, and scrolled out of view
    // (which toolkits report as not visible) they are still its lines.
    static bool IsShown(AtspiRole role, AtspiStateSet *states)
    {
        switch (role) {
        case ATSPI_ROLE_LIST_ITEM:
        case ATSPI_ROLE_TABLE_CELL:
        case ATSPI_ROLE_TABLE_ROW:
        case ATSPI_ROLE_TREE_ITEM:
            return true;
        default:
            return states && atspi_state_set_contains(states, ATSPI_STATE_VISIBLE)
                   && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        }
    }

    // The control (the window itself at level 0) and the controls inside it. False when
    // the control is not showing (hidden, or inside something hidden): it is left out with
    // everything inside it.
    bool Read(AtspiAccessible *node, int level, detail::OutlineControl &control, bool inPage = false)
    {
        ++visited;
        GError *err = nullptr;
        if (level >= 1) {
            const AtspiRole role = atspi_accessible_get_role(node, &err);
            g_clear_error(&err);
            inPage = inPage || role == ATSPI_ROLE_DOCUMENT_WEB;
            GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(node));
            if (!IsShown(role, states.p))
                return false;
            const bool focused = states && atspi_state_set_contains(states.p, ATSPI_STATE_FOCUSED);
            if (focused && !sawFocus) {
                sawFocus = true;
                focusOnTerminal = role == ATSPI_ROLE_TERMINAL;
                focusOnField = !focusOnTerminal && IsField(role, states.p);
                focusInPage = inPage;
            }
            control.text = ControlText(node, role, states.p);
            control.bordered = IsBorderedRole(role);
            // Only a field that has the focus stands in for the marked one, never a button
            // or a panel, and never a password field.
            control.focusedField = focused && IsField(role, states.p);
            control.entryLine = IsEntryLine(role, states.p);
            control.textArea = IsTextArea(role, states.p);
            if (control.focusedField || control.text.toUpper().contains(QLatin1String("ZXZ")))
                control.hasCorner = Corner(node, control.left, control.top);
        }
        if (level >= limits.maxDepth)
            return true;
        const int count = atspi_accessible_get_child_count(node, &err);
        g_clear_error(&err);
        std::vector<AtspiAccessible *> children;
        for (int i = 0; i < count && !OverBudget(); ++i) {
            AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, &err);
            g_clear_error(&err);
            if (child)
                children.push_back(child);
        }
        for (AtspiAccessible *child : children) {
            if (!OverBudget()) {
                control.children.emplace_back();
                if (!Read(child, level + 1, control.children.back(), inPage))
                    control.children.pop_back();
            }
            g_object_unref(child);
        }
        return true;
    }
};

// The accessible of a top-level window: the application with the window's process id, and
// within it the window with the title (or the active one).
AtspiAccessible *FindAccessibleWindow(qint64 pid, const QString &title, const QElapsedTimer &clock,
                                      int budgetMs)
{
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    GError *err = nullptr;
    AtspiAccessible *found = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &err);
    g_clear_error(&err);
    for (int a = 0; a < apps && !found && clock.elapsed() <= budgetMs; ++a) {
        GObjectRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop, a, &err));
        g_clear_error(&err);
        if (!app)
            continue;
        const guint appPid = atspi_accessible_get_process_id(app.p, &err);
        g_clear_error(&err);
        if (static_cast<qint64>(appPid) != pid)
            continue;
        const int windows = atspi_accessible_get_child_count(app.p, &err);
        g_clear_error(&err);
        AtspiAccessible *active = nullptr, *first = nullptr;
        for (int w = 0; w < windows && !found; ++w) {
            AtspiAccessible *win = atspi_accessible_get_child_at_index(app.p, w, &err);
            g_clear_error(&err);
            if (!win)
                continue;
            const QString name = TakeGString(atspi_accessible_get_name(win, &err)).trimmed();
            g_clear_error(&err);
            GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(win));
            if (!title.isEmpty() && name == title.trimmed()) {
                found = win;
                continue;
            }
            if (!active && states && atspi_state_set_contains(states.p, ATSPI_STATE_ACTIVE))
                active = static_cast<AtspiAccessible *>(g_object_ref(win));
            if (!first)
                first = static_cast<AtspiAccessible *>(g_object_ref(win));
            g_object_unref(win);
        }
        if (!found)
            found = active ? static_cast<AtspiAccessible *>(g_object_ref(active)) : windows == 1 && first
                                 ? static_cast<AtspiAccessible *>(g_object_ref(first))
                                 : nullptr;
        if (active)
            g_object_unref(active);
        if (first)
            g_object_unref(first);
    }
    g_object_unref(desktop);
    return found;
}

Window ClientWindowOf(Display *d, Window w, int depth = 0)
{
    Atom wmState = AtomOf(d, "WM_STATE");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(d, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    if (data)
        XFree(data);
    if (type != None)
        return w;
    if (depth > 4)
        return None;
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    Window found = None;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = n; i-- > 0 && found == None;)
            found = ClientWindowOf(d, children[i], depth + 1);
        if (children)
            XFree(children);
    }
    return found;
}

} // namespace

void AddOwnWindow(WindowId window)
{
    OwnWindows().insert(window);
}

void RemoveOwnWindow(WindowId window)
{
    OwnWindows().remove(window);
}

bool IsOwnWindow(WindowId window)
{
    if (window == 0)
        return false;
    if (OwnWindows().contains(window))
        return true;
    Display *d = SharedDisplay();
    return d && WindowPid(d, static_cast<Window>(window)) == static_cast<qint64>(getpid());
}

WindowId ActiveWindow()
{
    Display *d = SharedDisplay();
    if (!d)
        return 0;
    const auto active = LongProperty(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? 0 : active[0];
}

QString WindowTitle(WindowId window)
{
    Display *d = SharedDisplay();
    if (!d || !window)
        return {};
    detail::ErrorTrap trap(d);
    return TextProperty(d, static_cast<Window>(window));
}

QString GetForegroundWindowInfo(int &left, int &top)
{
    left = 0;
    top = 0;
    Display *d = SharedDisplay();
    const WindowId w = ActiveWindow();
    if (!d || !w)
        return {};
    detail::ErrorTrap trap(d);
    Window child = None;
    int x = 0, y = 0;
    if (XTranslateCoordinates(d, static_cast<Window>(w), DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
        const auto extents = LongProperty(d, static_cast<Window>(w), "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (extents.size() >= 4) {
            x -= static_cast<int>(extents[0]);
            y -= static_cast<int>(extents[2]);
        }
        left = x;
        top = y;
    }
    return TextProperty(d, static_cast<Window>(w)).left(kMaxText);
}

QString GetTopApplicationTitles()
{
    Display *d = SharedDisplay();
    if (!d)
        return {};
    detail::ErrorTrap trap(d);
    const auto stacking = LongProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    QString list;
    int n = 0;
    for (auto it = stacking.rbegin(); it != stacking.rend() && n < 3; ++it) {
        const Window w = static_cast<Window>(*it);
        if (!IsApplicationWindow(d, w))
            continue;
        const QString title = WithoutControlChars(TextProperty(d, w).left(248));
        if (title.isEmpty())
            continue;
        ++n;
        list += QStringLiteral(":App %1:").arg(n) + title;
    }
    return list;
}

namespace {

// Where the focus is in the window in front, as accessibility tells it.
struct FocusSeen {
    bool known = false;     // a control of the window has the focus
    bool terminal = false;  // it has the role "terminal"
    bool field = false;     // it is a field the user edits text in (no terminal)
    bool inPage = false;    // it lies within a web document
};

// The outline of the window in front, and where its focus is. False (nothing read) without a
// display, an accessibility bus or a window of another program.
bool ReadForegroundOutline(const CaptureLimits &limits, detail::Outline &outline, FocusSeen &focus)
{
    focus = {};
    Display *d = SharedDisplay();
    const WindowId w = ActiveWindow();
    if (!d || !w || !AtspiReady(limits.callTimeoutMs))
        return false;
    qint64 pid = 0;
    QString title;
    {
        detail::ErrorTrap trap(d);
        pid = WindowPid(d, static_cast<Window>(w));
        title = TextProperty(d, static_cast<Window>(w));
    }
    // The program's own windows are not read: its accessibility bridge answers on this
    // very thread, which would wait for itself.
    if (pid <= 0 || pid == static_cast<qint64>(getpid()))
        return false;
    Walk walk{limits, {}, 0};
    walk.clock.start();
    AtspiAccessible *top = FindAccessibleWindow(pid, title, walk.clock, limits.budgetMs);
    if (!top)
        return false;
    detail::OutlineControl window;
    walk.Read(top, 0, window);
    g_object_unref(top);
    outline = detail::BuildOutline(window);
    focus = {walk.sawFocus, walk.focusOnTerminal, walk.focusOnField, walk.focusInPage};
    return true;
}

// True when the window was made by a program of this machine: WM_CLIENT_MACHINE names this
// host (a window without it counts as local). The process id of a remote client's window
// belongs to another machine.
bool IsLocalClient(Display *d, Window w)
{
    XTextProperty prop{};
    if (!XGetWMClientMachine(d, w, &prop) || !prop.value)
        return true;
    const QByteArray machine(reinterpret_cast<const char *>(prop.value), static_cast<int>(prop.nitems));
    XFree(prop.value);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return false;
    return machine == QByteArray(host);
}

// True when the process holds a pseudo-terminal master open: it runs a shell or another
// program on a terminal it draws itself, whatever the class its window is given. A process
// of another user, whose open files cannot be read, is none.
bool HoldsPseudoTerminalMaster(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QByteArray dir = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR *fds = opendir(dir.constData());
    if (!fds)
        return false;
    bool found = false;
    char target[64];
    while (!found) {
        const dirent *entry = readdir(fds);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = dir + '/' + entry->d_name;
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArray path(target, static_cast<int>(n));
        found = path == "/dev/ptmx" || path == "/dev/pts/ptmx";
    }
    closedir(fds);
    return found;
}

// The window in front is a terminal by what it is: its local process holds a pseudo-terminal
// master, and the focus is not in a field of another kind (the editor of an IDE beside its
// terminal pane).
bool RunsOnPseudoTerminal(WindowId window, const FocusSeen &focus)
{
    Display *d = SharedDisplay();
    if (!d || !window || focus.field)
        return false;
    qint64 pid = 0;
    bool local = false;
    {
        detail::ErrorTrap trap(d);
        pid = WindowPid(d, static_cast<Window>(window));
        local = IsLocalClient(d, static_cast<Window>(window));
    }
    return local && pid != static_cast<qint64>(getpid()) && HoldsPseudoTerminalMaster(pid);
}

// Window classes (either part of WM_CLASS, compared without case) of terminal programs.
const char *const kTerminalClasses[] = {
    "xterm", "uxterm", "lxterminal", "gnome-terminal", "gnome-terminal-server", "mate-terminal",
    "xfce4-terminal", "konsole", "qterminal", "terminator", "tilix", "com.gexperts.tilix",
    "guake", "tilda", "yakuake", "sakura", "terminology", "kitty", "alacritty", "urxvt",
    "rxvt", "rxvt-unicode", "urxvt-unicode", "st", "st-256color", "eterm", "aterm", "wezterm",
    "org.wezfurlong.wezterm", "foot", "footclient", "cool-retro-term", "deepin-terminal",
    "kgx", "org.gnome.console", "org.gnome.ptyxis", "ptyxis", "io.elementary.terminal",
    "pantheon-terminal", "roxterm", "termite", "terminal", "x-terminal-emulator",
    "com.mitchellh.ghostty", "ghostty", "contour", "tabby", "hyper", "lxqt-terminal",
    "mlterm", "kterm", "9term", "zutty", "blackbox", "com.raggesilver.blackbox",
};

} // namespace

bool IsTerminalClass(const QString &windowClass)
{
    const QString lower = windowClass.toLower();
    for (const char *known : kTerminalClasses)
        if (lower == QLatin1StringView(known))
            return true;
    return false;
}

QStringList WindowClass(WindowId window)
{
    Display *d = SharedDisplay();
    if (!d || !window)
        return {};
    detail::ErrorTrap trap(d);
    XClassHint hint{};
    QStringList out;
    if (XGetClassHint(d, static_cast<Window>(window), &hint)) {
        out << QString::fromLocal8Bit(hint.res_name ? hint.res_name : "")
            << QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    return out;
}

QString GetForegroundWindowTree(QString &childWindowName, QString &firstWindowText,
                                int &focusLeft, int &focusTop, const CaptureLimits &limits)
{
    detail::Outline outline;
    FocusSeen focus;
    if (!ReadForegroundOutline(limits, outline, focus))
        return {};
    childWindowName += outline.childWindowName;
    firstWindowText += outline.firstWindowText;
    if (outline.haveField) {
        focusLeft = outline.fieldLeft;
        focusTop = outline.fieldTop;
    }
    return outline.tree;
}

CapturedWindowInfo CaptureWindowInfo(const CaptureLimits &limits)
{
    CapturedWindowInfo info;
    info.FocusFieldLeft = 0;
    info.FocusFieldTop = 0;
    info.AllApplicationsRunning = GetTopApplicationTitles().toUpper();
    info.ApplicationWhichHasFocus =
        detail::TrimBlanks(GetForegroundWindowInfo(info.ForegroundLeft, info.ForegroundTop)).toUpper();
    info.Window = ActiveWindow();
    detail::Outline outline;
    FocusSeen focus;
    if (ReadForegroundOutline(limits, outline, focus)) {
        info.WindowTreeText = outline.tree.toUpper();
        info.ChildWindowName = detail::TrimBlanks(outline.childWindowName).toUpper();
        info.FirstWindowText = detail::TrimBlanks(outline.firstWindowText).toUpper();
        if (outline.haveField) {
            info.FocusFieldLeft = outline.fieldLeft;
            info.FocusFieldTop = outline.fieldTop;
        }
        info.FocusOnEntryLine = outline.focusOnEntryLine;
        info.FocusOnTextArea = outline.focusOnTextArea;
        info.FocusKnown = focus.known;
        info.FocusInPageField = focus.known && focus.field && focus.inPage;
    }
    const QStringList windowClass = WindowClass(info.Window);
    info.IsTerminal = focus.terminal
                      || std::any_of(windowClass.begin(), windowClass.end(), IsTerminalClass)
                      || RunsOnPseudoTerminal(info.Window, focus);
    return info;
}

bool ActivateWindow(WindowId window, int timeoutMs)
{
    Display *d = SharedDisplay();
    if (!d || !window)
        return false;
    if (ActiveWindow() == window)
        return true;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = AtomOf(d, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the user asked for it
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    {
        detail::ErrorTrap trap(d);
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        if (trap.Sync() != 0)
            return false;
    }
    QElapsedTimer timer;
    timer.start();
    // A property read is cheap; the keys of a delivery wait for this.
    while (timer.elapsed() < timeoutMs) {
        if (ActiveWindow() == window)
            return true;
        QThread::msleep(1);
    }
    return ActiveWindow() == window;
}

WindowId WindowAtPoint(int x, int y)
{
    Display *d = SharedDisplay();
    if (!d)
        return 0;
    detail::ErrorTrap trap(d);
    Window root = DefaultRootWindow(d), rootOut = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    WindowId found = 0;
    if (XQueryTree(d, root, &rootOut, &parent, &children, &n)) {
        for (unsigned int i = n; i-- > 0 && !found;) {  // top of the stack first
            XWindowAttributes attr{};
            if (!XGetWindowAttributes(d, children[i], &attr) || attr.map_state != IsViewable)
                continue;
            if (x < attr.x || y < attr.y || x >= attr.x + attr.width + 2 * attr.border_width
                || y >= attr.y + attr.height + 2 * attr.border_width)
                continue;
            found = ClientWindowOf(d, children[i]);
            if (!found)
                break;  // an override-redirect or frame-less window on top
        }
        if (children)
            XFree(children);
    }
    return found;
}

namespace {

qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

ActivationWatcher::ActivationWatcher()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    detail::InstallErrorHandler();
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return;
    display_ = d;
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    XFlush(d);
}

ActivationWatcher::~ActivationWatcher()
{
    if (display_)
        XCloseDisplay(static_cast<Display *>(display_));
}

bool ActivationWatcher::SendKey(const char *keysymName, bool press)
{
    auto *d = static_cast<Display *>(display_);
    if (!d)
        return false;
    const KeySym ks = XStringToKeysym(keysymName);
    const KeyCode kc = ks != NoSymbol ? XKeysymToKeycode(d, ks) : 0;
    if (!kc)
        return false;
    XTestFakeKeyEvent(d, kc, press ? True : False, CurrentTime);
    XSync(d, False);
    sentNs_ = MonotonicNs();
    return true;
}

bool ActivationWatcher::ActiveWithFocus(const QString &titlePart)
{
    auto *d = static_cast<Display *>(display_);
    const auto active = LongProperty(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || !active[0])
        return false;
    const Window w = static_cast<Window>(active[0]);
    detail::ErrorTrap trap(d);
    if (!TextProperty(d, w).contains(titlePart))
        return false;
    // The keyboard focus is on the window or on a window inside it.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    for (int depth = 0; focus != None && focus != PointerRoot && depth < 8; ++depth) {
        if (focus == w)
            return true;
        Window root = None, parent = None, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, focus, &root, &parent, &children, &n))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

double ActivationWatcher::WaitForActive(const QString &titlePart, int timeoutMs)
{
    auto *d = static_cast<Display *>(display_);
    if (!d)
        return -1;
    const qint64 deadline = MonotonicNs() + qint64(timeoutMs) * 1000000;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
        }
        if (ActiveWithFocus(titlePart))
            return double(MonotonicNs() - sentNs_) / 1e6;
        const qint64 left = deadline - MonotonicNs();
        if (left <= 0)
            return -1;
        // Woken by the next property change of the root window (the window manager sets
        // _NET_ACTIVE_WINDOW when it gives the focus), and at least every millisecond.
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 1);
    }
}

void MoveMouseTo(int x, int y)
{
    Display *d = SharedDisplay();
    if (!d)
        return;
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XFlush(d);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void MouseMoveAndClick(int x, int y, bool click)
{
    Display *d = SharedDisplay();
    if (!d)
        return;
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    if (click) {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XFlush(d);
}

} // namespace korval::x11
