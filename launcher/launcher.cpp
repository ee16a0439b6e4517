#include "launcher/launcher.h"

#include "common/bespoke.h"
#include "common/files.h"
#include "common/mailslot.h"
#include "common/system.h"
#include "common/topbox.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace korval::launcher {
namespace {

const QString AdrelloKey = QStringLiteral("SOFTWARE\\Adrello");
const QString InstallerRunKey = QStringLiteral("Software\\Adrello");
const QString InstallerRunValue = QStringLiteral("i");
// The waits of 0.2 seconds for the running program to read a command: 5 seconds in all.
constexpr int MaxCountWaits = 24;

void Trace(int step, const QString &command)
{
    TraceStep() = QStringLiteral("Called by bespoke : ") + QString::number(step) + u' ' + command;
}

// Logs a failure in the "Error:" form with the step in progress and goes on.
void LogFailure(const QString &description)
{
    SetCurrentError(1, description);
    LogError(QString());
    ClearCurrentError();
}

void InstallOnce(const QString &installPath)
{
    TopMsgBox(QStringLiteral("New features have been added to Tavoly Postcode Lookup which must be installed.")
                  + QStringLiteral("\r\n\r\nThese will now be installed.  ")
                  + QStringLiteral("\r\n\r\nIf this fails then you will not be able to use the sofware.  Please install with administrator rights."),
              vbInformation, QStringLiteral("Tavoly Postcode Lookup"));
    const QString installer = JoinPath(installPath, ClientInstaller);
    if (!FileExists(installer)) {
        TopMsgBox(QStringLiteral("Cannot find 'ClientInstall.EXE', which is in the directory you install Tavoly Postcode Lookup, please run manually"),
                  vbOKOnly, ProgramTitle());
        return;
    }
    QString done = QStringLiteral("Y");
    if (!SetKeyValue(HKEY_LOCAL_MACHINE, InstallerRunKey, InstallerRunValue, done, false))
        LogFailure(QStringLiteral("could not store that the client installer was started"));
    if (!StartProgram(installer, {}, installPath))
        LogFailure(QStringLiteral("could not start the client installer"));
}

// The launcher the user can run: the installation's own, else this one.
QString LauncherPath(const QString &installPath, const QString &launcherFolder)
{
    const QString installed = JoinPath(installPath, LauncherFileName);
    return FileExists(installed) ? installed : JoinPath(launcherFolder, LauncherFileName);
}

void AskToStart(const QString &installPath, const QString &launcherFolder)
{
    const int answer = TopMsgBox(ProgramTitle() + QStringLiteral(" is not active, please start by running ")
                                     + LauncherPath(installPath, launcherFolder)
                                     + QStringLiteral("\r\n\r\nStart ") + ProgramTitle() + u'?',
                                 vbCritical + vbYesNo, ProgramTitle());
    if (answer != vbYes)
        return;
    if (!RunMainProgram(installPath, QStringLiteral("NOSPLASH")))
        return;
    TopMsgBox(QStringLiteral("Please try activating ") + ProgramTitle() + QStringLiteral(" again!"),
              vbInformation, ProgramTitle());
}

// A running main program's slot that did not take the command: told, never passed over.
void TellUndelivered(const QString &reason)
{
    LogFailure(reason);
    TopMsgBox(QStringLiteral("The command could not be handed to ") + ProgramTitle() + QStringLiteral(": ")
                  + reason,
              vbCritical, ProgramTitle());
}

enum class Forwarded { Delivered, NoSlotPublished, NotActive, Undelivered };

// Hands the command to the running main program.
Forwarded Forward(const QString &command)
{
    Trace(1, command);
    const QString slotName = PublishedCommandMailslot();
    Trace(2, command);
    if (slotName.isEmpty())
        return Forwarded::NoSlotPublished;  // no main program has ever published its slot for this user
    // The stored name is checked before it becomes a socket path.
    int handle = IsCommandSlotName(slotName) ? OpenMailslot(slotName, false) : 0;
    Trace(3, command);
    if (handle == 0) {
        Trace(4, command);
        if (!IsCommandSlotName(slotName))
            LogFailure(QStringLiteral("the stored command slot name is not of the slot form"));
        return Forwarded::NotActive;
    }
    if (WriteMailslot(handle, command) == 0) {
        const QString reason = MailslotErrorText();
        CloseMailslot(handle);
        TellUndelivered(reason);
        return Forwarded::Undelivered;
    }
    Trace(5, command);
    // The running program takes the message off its slot when it reads it; one that is still
    // unread after the waits reached no program that works.
    int waits = 0;
    bool unread = MailslotHoldsUnread(handle);
    while (unread && waits <= MaxCountWaits) {
        Wait(0.2);
        ++waits;
        Trace(6, command);
        unread = MailslotHoldsUnread(handle);
    }
    Trace(7, command);
    if (waits > MaxCountWaits && unread) {
        TraceStep() = QStringLiteral("Called by bespoke : Mail box timed out ") + command;
        CloseMailslot(handle);
        return Forwarded::NotActive;
    }
    Trace(8, command);
    CloseMailslot(handle);
    return Forwarded::Delivered;
}

} // namespace

QString CommandText(int argc, char **argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    return words.join(u' ');
}

QList<MainProgramFile> FindMainPrograms(const QString &folder)
{
    static const QRegularExpression pattern(QStringLiteral("^KORVAL_V([0-9]{6})(\\.exe)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<MainProgramFile> found;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            found.append({name, match.captured(1).toInt()});
    }
    std::stable_sort(found.begin(), found.end(), [](const MainProgramFile &x, const MainProgramFile &y) {
        return x.version < y.version;
    });
    return found;
}

bool RunMainProgram(const QString &installPath, const QString &parameters)
{
    const QList<MainProgramFile> programs = FindMainPrograms(installPath);
    if (programs.isEmpty()) {
        TopMsgBox(QStringLiteral("Cannot find the program 'KORVAL_V', which is in the directory ")
                      + installPath + QStringLiteral(", please install Tavoly Postcode Lookup again"),
                  vbCritical, ProgramTitle());
        return false;
    }
    const MainProgramFile &newest = programs.last();
    const QString path = JoinPath(installPath, newest.fileName);
    const QStringList arguments = parameters.isEmpty() ? QStringList() : QStringList{parameters};
    qint64 pid = 0;
    if (!StartProgram(path, arguments, installPath, &pid)) {
        TopMsgBox(QStringLiteral("Cannot start '") + path + u'\'', vbCritical, ProgramTitle());
        return false;
    }
    // A program that cannot run (no display, a file missing) ends at once, having said why;
    // one that runs is left to run after a short watch. Ending at once with 0 is a second
    // start of a program that already runs.
    int exitCode = 0;
    if (EndedWithin(pid, MainProgramWatchMs, &exitCode) && exitCode != 0) {
        TopMsgBox(QStringLiteral("'") + path + QStringLiteral("' ended at once (exit status ") +
                      QString::number(exitCode) + QStringLiteral("): the program did not start"),
                  vbCritical, ProgramTitle());
        return false;
    }
    for (auto it = programs.rbegin(); it != programs.rend(); ++it)
        if (it->version < newest.version) {
            QFile::remove(JoinPath(installPath, it->fileName));
            break;
        }
    return true;
}

ExitCode Main(const QString &command, const QString &launcherFolder)
{
    ProgramTitle() = LauncherTitle;
    // Both values are compared as stored: the registry keeps a text written empty as " ".
    const QString installPath = GetKeyValue(HKEY_LOCAL_MACHINE, AdrelloKey, QStringLiteral("PATH"), launcherFolder);
    ProgramFolder() = installPath;
    if (installPath.isEmpty()) {
        TopMsgBox(QStringLiteral("Lookup program has never been installed on this machine!"), vbCritical, ProgramTitle());
        return NotDelivered;
    }
    if (GetKeyValue(HKEY_LOCAL_MACHINE, InstallerRunKey, InstallerRunValue).isEmpty()) {
        InstallOnce(installPath);
        return NotDelivered;
    }
    if (command.isEmpty() || command.left(5) == QStringLiteral("/ZZZZ") || command == QStringLiteral("/STARTUP"))
        return RunMainProgram(installPath, command) ? Delivered : NotDelivered;
    switch (Forward(command)) {
    case Forwarded::Delivered:
        return Delivered;
    case Forwarded::NoSlotPublished:
        // No box: no main program has ever run for this user. Scripts learn it from the exit
        // code, a user who runs it by hand from this line.
        std::fprintf(stderr, "%s: no address lookup program has run for this user yet; the command was not sent.\n",
                     qPrintable(ProgramTitle()));
        return NotDelivered;
    case Forwarded::NotActive:
        AskToStart(installPath, launcherFolder);
        return NotDelivered;
    case Forwarded::Undelivered:
        return NotDelivered;
    }
    return NotDelivered;
}

} // namespace korval::launcher
