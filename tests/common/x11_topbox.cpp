// The top-most boxes and the key state on a real X server with a window manager (the test
// desktop): a box comes up above a full-screen application that has the focus, and takes it.
#include "common/system.h"
#include "common/topbox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace korval;

namespace {

// Only a failing test waits this long.
constexpr int PatienceMs = 20000;

class X11TopBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test desktop (tests/support/test-desktop.sh)";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
        SetTopBoxHandler({});
    }
    void TearDown() override
    {
        if (xterm.state() != QProcess::NotRunning) {
            xterm.kill();
            xterm.waitForFinished(5000);
        }
        if (display) {
            ReleaseAllKeys();
            XCloseDisplay(display);
        }
    }

    Atom AtomOf(const char *name) { return XInternAtom(display, name, False); }

    std::vector<Window> WindowList(Window window, const char *property)
    {
        std::vector<Window> windows;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, AtomOf(property), 0, 4096, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success && data) {
            if (format == 32) {
                const auto *ids = reinterpret_cast<const unsigned long *>(data);
                windows.assign(ids, ids + count);
            }
            XFree(data);
        }
        return windows;
    }
    Window ActiveWindow()
    {
        const std::vector<Window> active = WindowList(root, "_NET_ACTIVE_WINDOW");
        return active.empty() ? None : active.front();
    }
    // Bottom to top, as the window manager stacks its clients.
    std::vector<Window> Stacking() { return WindowList(root, "_NET_CLIENT_LIST_STACKING"); }
    bool HasState(Window window, const char *state)
    {
        const std::vector<Window> states = WindowList(window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), AtomOf(state)) != states.end();
    }
    QString TitleOf(Window window)
    {
        XTextProperty text {};
        QString title;
        if (XGetWMName(display, window, &text) && text.value) {
            title = QString::fromLocal8Bit(reinterpret_cast<const char *>(text.value));
            XFree(text.value);
        }
        return title;
    }
    Window ClientTitled(const QString &title)
    {
        for (const Window window : WindowList(root, "_NET_CLIENT_LIST"))
            if (TitleOf(window) == title)
                return window;
        return None;
    }
    // Lets events run until the condition holds; false when it never does.
    static bool WaitFor(const std::function<bool()> &condition)
    {
        QDeadlineTimer deadline(PatienceMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        return true;
    }
    void Key(KeySym symbol, bool down)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False, 0);
        XSync(display, False);
    }
    void Tap(KeySym symbol)
    {
        Key(symbol, true);
        Key(symbol, false);
    }
    void ReleaseAllKeys()
    {
        for (const KeySym symbol : {XK_Control_L, XK_Shift_R, XK_a})
            Key(symbol, false);
    }
    // Starts a full-screen xterm and waits until the window manager shows it with the focus.
    Window StartFullScreenXterm()
    {
        const QString title = QStringLiteral("korval full-screen target %1").arg(QCoreApplication::applicationPid());
        xterm.start("xterm", {"-fullscreen", "-title", title, "-e", "sleep", "600"});
        if (!xterm.waitForStarted(10000))
            return None;
        Window window = None;
        const bool shown = WaitFor([&] {
            window = ClientTitled(title);
            return window != None && ActiveWindow() == window
                   && HasState(window, "_NET_WM_STATE_FULLSCREEN");
        });
        return shown ? window : None;
    }
    // True when the window manager and Qt both have the dialog as the active window, so that
    // keys typed now reach its focused control.
    bool HasFocus(QWidget *dialog)
    {
        return ActiveWindow() == static_cast<Window>(dialog->winId()) && dialog->isActiveWindow()
               && QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget());
    }
    // The dialog a box shows, once it is on the screen.
    template <typename Dialog>
    static Dialog *ShownDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    Display *display = nullptr;
    Window root = None;
    QProcess xterm;
};

TEST_F(X11TopBox, MessageBoxComesUpAboveAFullScreenApplicationAndTakesTheFocus)
{
    const Window target = StartFullScreenXterm();
    ASSERT_NE(target, None) << "the full-screen xterm did not come up with the focus";
    // The user works in the xterm.
    XTestFakeMotionEvent(display, -1, 200, 200, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    Tap(XK_space);

    // While the box is open: find its window, wait until the window manager has it above the
    // xterm and active, then press Enter as a user would.
    bool above = false, active = false, topMost = false, targetStillFullScreen = false;
    Window boxWindow = None;
    QTimer::singleShot(0, [&] {
        QMessageBox *box = nullptr;
        WaitFor([&] { return (box = ShownDialog<QMessageBox>()) != nullptr; });
        if (!box)
            return;
        // Should Enter go elsewhere, the box is closed all the same so that the test ends.
        QTimer::singleShot(3 * PatienceMs, box, [box] { box->done(0); });
        boxWindow = static_cast<Window>(box->winId());
        WaitFor([&] {
            const std::vector<Window> stack = Stacking();
            const auto boxAt = std::find(stack.begin(), stack.end(), boxWindow);
            const auto targetAt = std::find(stack.begin(), stack.end(), target);
            above = boxAt != stack.end() && targetAt != stack.end() && boxAt > targetAt;
            active = HasFocus(box);
            topMost = HasState(boxWindow, "_NET_WM_STATE_ABOVE");
            return above && active && topMost;
        });
        targetStillFullScreen = HasState(target, "_NET_WM_STATE_FULLSCREEN");
        Tap(XK_Return);
    });
    int buttons = -99;
    QString title = QStringLiteral("Top-most test");
    const int answer = TopMsgBox(QStringLiteral("<b>shown as it stands</b>"), buttons, title);

    ASSERT_NE(boxWindow, None) << "no box was shown";
    EXPECT_TRUE(above) << "the box is not above the full-screen xterm";
    EXPECT_TRUE(active) << "the box is not the active window";
    EXPECT_TRUE(topMost) << "the window manager does not keep the box above other windows";
    EXPECT_TRUE(targetStillFullScreen);
    EXPECT_EQ(answer, vbOK) << "Enter did not reach the box";
}

TEST_F(X11TopBox, EnterPressesTheDefaultButtonAndTextsArePlain)
{
    int answer = 0;
    Qt::TextFormat format = Qt::RichText;
    QTimer::singleShot(0, [&] {
        QMessageBox *box = nullptr;
        if (!WaitFor([&] { return (box = ShownDialog<QMessageBox>()) != nullptr; }))
            return;
        QTimer::singleShot(3 * PatienceMs, box, [box] { box->done(0); });
        format = box->textFormat();
        if (WaitFor([&] { return HasFocus(box); }))
            Tap(XK_Return);
    });
    answer = TopMsgBox(QStringLiteral("Update now?"), vbYesNo + vbQuestion + vbDefaultButton2,
                       QStringLiteral("Updates"));
    EXPECT_EQ(answer, vbNo);
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(X11TopBox, InputBoxGivesTheTextTypedOrNothingWhenCancelled)
{
    const auto typeInto = [&](const std::vector<KeySym> &keys, Qt::TextFormat *labelFormat) {
        QTimer::singleShot(0, [&, keys, labelFormat] {
            QInputDialog *dialog = nullptr;
            if (!WaitFor([&] { return (dialog = ShownDialog<QInputDialog>()) != nullptr; }))
                return;
            QTimer::singleShot(3 * PatienceMs, dialog, [dialog] { dialog->done(0); });
            if (labelFormat)
                *labelFormat = dialog->findChild<QLabel *>()->textFormat();
            if (WaitFor([&] { return HasFocus(dialog); }))
                for (const KeySym key : keys)
                    Tap(key);
        });
    };
    Qt::TextFormat format = Qt::RichText;
    typeInto({XK_End, XK_x, XK_Return}, &format);
    EXPECT_EQ(TopInputBox(QStringLiteral("<i>Code</i>"), QStringLiteral("Input"), QStringLiteral("ab")), "abx");
    EXPECT_EQ(format, Qt::PlainText);
    typeInto({XK_Escape}, nullptr);
    EXPECT_EQ(TopInputBox(QStringLiteral("Code"), QStringLiteral("Input"), QStringLiteral("ab")), "");
}

TEST_F(X11TopBox, KeyStateFollowsTheKeyboard)
{
    EXPECT_FALSE(IsKeyDown(VK_CONTROL));
    Key(XK_Control_L, true);
    EXPECT_TRUE(IsKeyDown(VK_CONTROL));
    EXPECT_FALSE(IsKeyDown(VK_SHIFT));
    Key(XK_Shift_R, true);
    EXPECT_TRUE(IsKeyDown(VK_SHIFT));
    Key(XK_Control_L, false);
    Key(XK_Shift_R, false);
    EXPECT_FALSE(IsKeyDown(VK_CONTROL));
    EXPECT_FALSE(IsKeyDown(VK_SHIFT));
    EXPECT_FALSE(IsKeyDown('A'));
    Key(XK_a, true);
    EXPECT_TRUE(IsKeyDown('A'));
    EXPECT_FALSE(IsKeyDown('B'));
    Key(XK_a, false);
    EXPECT_FALSE(IsKeyDown('A'));
}

} // namespace
