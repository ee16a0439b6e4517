// The start procedure of the main program and the small start-up operations other parts call:
// the directory-rights test, the cannot-reach-server question and the please-wait strip.
#pragma once

#include <QString>

namespace korval::lookupwindow {

// The local data manager program, installed beside the main program.
inline const QString ManagerProgramName = QStringLiteral("Manager.exe");
// The instance lock of the user's main program, in the private socket folder.
inline const QString InstanceLockName = QStringLiteral("korval-main.lock");

// The start: creates the program-wide objects, reads the install folder and the switch files,
// chooses the mode, checks the installation, loads the wording and shows the start-up
// notices. False: the program must end now (an orderly stop after the message of the step).
bool Main(const QString &commandLine);
// The exit status of a start that Main ended early: 0 when another main program of this user
// already runs (nothing failed: the program is there), 1 for every other end (a missing file,
// no library, no account, rights the folder lacks), whose reason the start has told.
int StartEndStatus();

// Ends the run in order: with `terminate` the window's Form_Terminate (after the message loop
// ended), else only the command mailslot is closed (an "End" of the start); then every object
// Main created is released.
void ReleaseProgramObjects(bool terminate);

// True when the install folder may be written. Proves the right without changing any file the
// folder holds; on failure tells the user (and opens the "dirRights" page).
bool CheckDirectoryRights();

// The question after a request that got no reply (nothing when STOP was pressed).
void ShowCannotReachServer();

// False (after telling the user) when the file is missing: the program must end.
bool CheckFileExistsOrEnd(const QString &path);

// The please-wait strip with the text, shown without waiting.
void ShowSplashFirstMessage(const QString &text);
// The strip with a caption and a text; with `selfClosing` it closes itself after 5 seconds.
void ShowSplashFirst(const QString &caption, const QString &text, bool selfClosing);
// Closes the strip (harmless when it is not shown).
void CloseSplashFirst();
// True while the strip is shown.
bool SplashFirstShown();

void SaveInstalledPath(const QString &folder);
void KillMobilityCentre();

// The running version as the settings value "Installed"/"Ver" holds it: 2.7.2.
QString RunningVersion();

} // namespace korval::lookupwindow
