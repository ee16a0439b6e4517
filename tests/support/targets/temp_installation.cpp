#include "tests/support/targets/temp_installation.h"

#include "common/bespoke.h"
#include "platform/x11/windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>

namespace korval::testing {

void PointStoresAt(const QString &folder)
{
    const QDir dir(folder);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
    qputenv("KORVAL_MACHINE_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("machine"))));
    qputenv("KORVAL_USER_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("user"))));
}

TempInstallation::TempInstallation()
{
    for (const char *name : {"home", "config", "state", "machine", "user", "runtime"})
        QDir(dir_.path()).mkpath(QString::fromLatin1(name));
    QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(dir_.filePath(QStringLiteral("home"))));
    PointStoresAt(dir_.path());
}

QString EndProgram(QProcess &program, int timeoutMs)
{
    if (program.state() == QProcess::NotRunning)
        return QString();
    program.terminate();
    if (!program.waitForFinished(timeoutMs)) {
        program.kill();
        program.waitForFinished(5000);
        return QStringLiteral("the program did not end within %1 ms of SIGTERM and was killed").arg(timeoutMs);
    }
    if (program.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the program ended by a signal after SIGTERM");
    if (program.exitCode() != 0)
        return QStringLiteral("the program ended with status %1 after SIGTERM").arg(program.exitCode());
    return QString();
}

TempInstallation::~TempInstallation()
{
    if (const QString why = StopProgram(); !why.isEmpty())
        std::fprintf(stderr, "TempInstallation: %s\n", qPrintable(why));
}

bool TempInstallation::Lay(QString *error)
{
    QProcess lay;
    lay.start(QStringLiteral(KORVAL_SOURCE_DIR "/tools/clientinstall/lay-installation.sh"),
              {QStringLiteral(KORVAL_BUILD_DIR), InstallFolder()});
    if (!lay.waitForFinished(60000)) {
        if (error)
            *error = QStringLiteral("lay-installation.sh did not finish");
        return false;
    }
    if (lay.exitCode() != 0 && error)
        *error = QString::fromLocal8Bit(lay.readAllStandardError());
    return lay.exitCode() == 0;
}

bool TempInstallation::StartProgram(bool forwardOutput, QString *error)
{
    if (forwardOutput)
        program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(QDir(InstallFolder()).filePath(QStringLiteral("KORVAL_V020702")), {QStringLiteral("NOSPLASH")});
    if (!program_.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("the main program did not start");
        return false;
    }
    // Ready once it has published its command slot.
    const bool ready = WaitFor([] { return !PublishedCommandMailslot().isEmpty(); }, 30000);
    if (!ready && error) {
        // What held the start up: a program that ended, or a window (a box) in front.
        *error = QStringLiteral("the main program did not finish its start (")
                 + (program_.state() == QProcess::NotRunning
                        ? QStringLiteral("it ended with %1").arg(program_.exitCode())
                        : QStringLiteral("still running; in front: '%1'")
                              .arg(korval::x11::WindowTitle(korval::x11::ActiveWindow())))
                 + u')';
    }
    return ready;
}

} // namespace korval::testing
