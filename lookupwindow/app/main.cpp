// The main program: a resident program without a visible window until it is called up.
#include "common/files.h"
#include "common/topbox.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/startup.h"
#include "platform/ipc/socketdir.h"
#include "platform/process/endsignals.h"
#include "platform/x11/injector.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {

// One line on standard error, in the program's own words, before the exit.
int EndWithoutDisplay(const char *argv0, const QByteArray &why)
{
    std::fprintf(stderr, "%s: %s; the address lookup types into other applications through X11 and needs "
                         "a desktop session on X11 (or XWayland).\n",
                 qPrintable(QFileInfo(QString::fromLocal8Bit(argv0)).fileName()), why.constData());
    return 1;
}

// The session asked the program to end (logout, a service manager, Ctrl+C in its terminal): it
// ends as its Close menu item ends it, through the end of the event loop, with status 0. Nobody
// is there to answer a box any more, so every box from now on takes its safe answer unseen.
void EndOnRequest()
{
    korval::SetTopBoxHandler([](const korval::TopBoxRequest &request) { return korval::SafeAnswer(request); });
    if (korval::lookupwindow::MainWindow)
        korval::lookupwindow::MainWindow->EndProgram();
    else
        QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    korval::ipc::DropRelativeRuntimeFolder();
    // The program types into other applications and reads their windows through X11: without
    // an X display that takes a connection it cannot work at all. (Qt's own platforms for
    // tests, such as offscreen, are taken as they are asked for.)
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform.startsWith("xcb")) {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty())
            return EndWithoutDisplay(argv[0], "DISPLAY is not set");
        if (!korval::x11::HaveDisplay())
            return EndWithoutDisplay(argv[0], "no X server answers on DISPLAY \"" + display + "\"");
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    korval::process::EndRequests endRequests;
    if (!endRequests.IsWatching())
        korval::LogError(QStringLiteral("The program cannot end in order at logout"), endRequests.ErrorText());
    QObject::connect(&endRequests, &korval::process::EndRequests::Received, &app, [] { EndOnRequest(); });
    // The command line as one text, as the start procedure reads it.
    const QString commandLine = app.arguments().mid(1).join(QLatin1Char(' '));
    if (!korval::lookupwindow::Main(commandLine)) {
        korval::lookupwindow::ReleaseProgramObjects(false);
        return korval::lookupwindow::StartEndStatus();
    }
    int code = 0;
    // A request that came while the start ran ends the program before its event loop.
    if (endRequests.Requested())
        EndOnRequest();
    else
        code = app.exec();
    korval::lookupwindow::ReleaseProgramObjects(true);
    return code;
}
