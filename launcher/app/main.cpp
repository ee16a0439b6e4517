// The launcher: hands its command line to the running main program, or starts it.
#include "common/topbox.h"
#include "launcher/launcher.h"

#include <QApplication>
#include <QByteArray>

int main(int argc, char *argv[])
{
    // The command text is taken before Qt sees the arguments: Qt would take its own options
    // (such as "-display") out of them.
    const QString command = korval::launcher::CommandText(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // The launcher's boxes stay above every window but do not take the foreground.
    korval::SetTopBoxForeground(false);
    korval::launcher::Main(command, QCoreApplication::applicationDirPath());
    return 0;
}
