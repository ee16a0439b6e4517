#include "library/application.h"

#include "common/files.h"
#include "platform/x11/injector.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace korval::library {

namespace {

std::mutex g_mutex;
bool g_ownWidgets = false;  // the library made a QApplication of its own

} // namespace

void EnsureApplicationObject()
{
    std::lock_guard lock(g_mutex);
    if (QCoreApplication::instance())
        return;
    // The object is never deleted, so objects of the caller's threads stay valid. On a
    // reachable X display it is a QApplication on the X platform, whatever QT_QPA_PLATFORM
    // says: a caller that shows the library's forms must see them.
    static int argc = 1;
    static char name[] = "TavolyPostCodeLookup";
    static char platformOption[] = "-platform";
    static char platform[] = "xcb";
    static char *argv[] = {name, platformOption, platform, nullptr};
    if (x11::HaveDisplay()) {
        argc = 3;
        new QApplication(argc, argv);
        g_ownWidgets = true;
    } else {
        argc = 1;
        new QCoreApplication(argc, argv);
    }
}

bool EnsureWidgetApplication(const QString &what, QString *why)
{
    EnsureApplicationObject();
    QString reason;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        reason = g_ownWidgets || !x11::HaveDisplay()
                     ? what + QStringLiteral(" cannot be shown: no X display can be reached (DISPLAY is not set or "
                                             "the display refused the connection)")
                     : what + QStringLiteral(" cannot be shown: the calling program's Qt application has no windows");
    } else if (QCoreApplication::instance()->thread() != QThread::currentThread()) {
        reason = what + QStringLiteral(" cannot be shown: it must be called on the thread of the program's Qt "
                                       "application");
    }
    if (reason.isEmpty())
        return true;
    LogError(reason);
    std::fprintf(stderr, "%s\n", reason.toLocal8Bit().constData());
    if (why)
        *why = reason;
    return false;
}

} // namespace korval::library
