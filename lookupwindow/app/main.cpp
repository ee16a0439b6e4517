// The main program: a resident program without a visible window until it is called up.
#include "lookupwindow/startup.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char *argv[])
{
    // The program types into other applications and reads their windows through X11: without
    // an X display it cannot work at all.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("The address lookup needs an X display (X11 or XWayland): DISPLAY is not set.\n"
                   "Start it from a desktop session on X11.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // The command line as one text, as the start procedure reads it.
    const QString commandLine = app.arguments().mid(1).join(QLatin1Char(' '));
    if (!korval::lookupwindow::Main(commandLine)) {
        korval::lookupwindow::ReleaseProgramObjects(false);
        return 0;
    }
    const int code = app.exec();
    korval::lookupwindow::ReleaseProgramObjects(true);
    return code;
}
