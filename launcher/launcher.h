// The launcher `lookup`: what bespoke programs run to reach the main program. It checks that
// the system is installed, runs the client installer once, then either starts the main program
// or hands its command text to the running main program as one message on the command mailslot,
// and ends. It shows message boxes only.
#pragma once

#include <QList>
#include <QString>

namespace korval::launcher {

// The launcher's ProgramTitle.
inline const QString LauncherTitle = QStringLiteral("Adrello program");
// The launcher's own program file, in the install folder.
inline const QString LauncherFileName = QStringLiteral("lookup");
// How long a started main program is watched for an end at once.
inline constexpr int MainProgramWatchMs = 1000;
// The client installer in the install folder, started once per machine.
inline const QString ClientInstaller = QStringLiteral("ClientInstall.EXE");

// The command text: the arguments after the program name joined by single blanks.
QString CommandText(int argc, char **argv);

// What became of a request: the launcher's exit code, which a caller may rely on to know
// whether to send it again.
enum ExitCode : int {
    Delivered = 0,      // the running main program has the command; for a start request (no
                        // text, "/ZZZZ...", "/STARTUP") the main program started
    NotDelivered = 1,   // the command reached no running main program (the reason was told),
                        // also when the not-active question's Yes started the program: the
                        // command is not sent again
};

// One request. `launcherFolder` is the folder of the launcher's own program file: the install
// folder when the machine registry names none.
ExitCode Main(const QString &command, const QString &launcherFolder);

// A main program file in the install folder: "KORVAL_V" + the six-digit version (major, minor,
// revision as two digits each), compared without case, with or without ".exe".
struct MainProgramFile {
    QString fileName;
    int version = 0;
};
// The main program files of a folder, lowest version first.
QList<MainProgramFile> FindMainPrograms(const QString &folder);

// Starts the newest main program in the install folder with `parameters` as its command line
// (one argument, none when empty), in that folder. Only after it has started is the version
// just below it deleted. A missing or unstartable main program, or one that ends at once with
// a failure (watched for MainProgramWatchMs), is told in a top-most box. True when the program
// started (or another of this user's already runs).
bool RunMainProgram(const QString &installPath, const QString &parameters);

} // namespace korval::launcher
