// What the X tests of the real main program share: the xdotool probe and the
// state of the lookup window as the desktop sees it.
#pragma once

#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QProcess>
#include <QStringList>

namespace korval::testing {

inline bool Xdotool(const QStringList &args)
{
    return RunTool(QStringLiteral("xdotool"), args);
}

inline bool LookupWindowActive()
{
    return x11::WindowTitle(x11::ActiveWindow()).contains(QStringLiteral("Tavoly"));
}

// Whether the pointer is on the active window (where a call-up's synthetic click puts it).
inline bool PointerOnTheActiveWindow()
{
    const QPoint pointer = PointerPosition();
    return x11::WindowAtPoint(pointer.x(), pointer.y()) == x11::ActiveWindow();
}

// The call-up has ended once its synthetic click has put the pointer on the lookup window.
inline bool CallUpEnded()
{
    return LookupWindowActive() && PointerOnTheActiveWindow();
}

// The process that owns the active window (its _NET_WM_PID), 0 when none is known.
inline qint64 ActiveWindowProcess()
{
    QProcess probe;
    probe.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")});
    if (!probe.waitForFinished(5000))
        return 0;
    return probe.readAllStandardOutput().trimmed().toLongLong();
}

// The outline of the window in front as the capture reads it (upper case).
inline QString FrontOutline()
{
    return x11::CaptureWindowInfo().WindowTreeText;
}

} // namespace korval::testing
