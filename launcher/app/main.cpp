// The launcher: hands its command line to the running main program, or starts it.
//
// Forwarding a command needs no display, so the widget application is made only when a box
// must be shown, and only on an X display that takes a connection. With none (DISPLAY unset or
// naming no reachable server, or Qt's offscreen or minimal platform asked for) a box's text
// goes to the error log and standard error and it takes its safe answer (common/topbox.h).
// Qt's offscreen or minimal platform is never handed on to a program the launcher starts.
#include "common/topbox.h"
#include "launcher/launcher.h"
#include "platform/ipc/socketdir.h"
#include "platform/x11/injector.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

bool IsHeadlessPlatform(const QByteArray &platform)
{
    return platform.startsWith("offscreen") || platform.startsWith("minimal");
}

// The folder of this program's own file.
QString ProgramFileFolder(const char *argv0)
{
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self.isEmpty() ? QFile::decodeName(argv0) : self).absolutePath();
}

} // namespace

int main(int argc, char *argv[])
{
    korval::ipc::DropRelativeRuntimeFolder();
    // The command text is taken before Qt sees the arguments: Qt would take its own options
    // (such as "-display") out of them.
    const QString command = korval::launcher::CommandText(argc, argv);
    const bool headless = IsHeadlessPlatform(qgetenv("QT_QPA_PLATFORM"));
    if (headless)
        qunsetenv("QT_QPA_PLATFORM");

    std::unique_ptr<QApplication> app;
    static int qtArgc = 3;
    static char name[] = "lookup", platformOption[] = "-platform", xcb[] = "xcb";
    static char *qtArgv[] = {name, platformOption, xcb, nullptr};
    korval::SetTopBoxApplicationProvider([&app, headless] {
        if (headless || !korval::x11::HaveDisplay())
            return false;
        app = std::make_unique<QApplication>(qtArgc, qtArgv);
        return true;
    });
    // The launcher's boxes stay above every window but do not take the foreground.
    korval::SetTopBoxForeground(false);
    const int code = korval::launcher::Main(command, ProgramFileFolder(argv[0]));
    korval::SetTopBoxApplicationProvider({});
    return code;
}
