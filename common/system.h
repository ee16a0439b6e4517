// System services: the registry and per-user settings, opening documents and web pages,
// starting programs and waiting for them, the computer and user names, the state of a key,
// top-most windows and the check of the platform version.
#pragma once

#include <QString>
#include <functional>
#include <QStringList>

class QWidget;

namespace korval {

// Registry roots, as their handle values.
constexpr unsigned HKEY_CURRENT_USER = 0x80000001u;
constexpr unsigned HKEY_LOCAL_MACHINE = 0x80000002u;

// The application name of the per-user settings store.
inline const QString SettingsApplication = QStringLiteral("TavolyLookup");

QString GetKeyValue(unsigned root, const QString &keyPath, const QString &name,
                    const QString &defaultValue = QString());
// "" is stored as " " (and the caller's value becomes " ").
bool SetKeyValue(unsigned root, const QString &keyPath, const QString &name, QString &value,
                 bool asPlainString = true);
bool SetKeyValueDword(unsigned root, const QString &keyPath, const QString &name, quint32 value);

QString GetSetting(const QString &application, const QString &section, const QString &name,
                   const QString &defaultValue = QString());
// False when the value could not be stored (callers that do not care may ignore it).
bool SaveSetting(const QString &application, const QString &section, const QString &name,
                 const QString &value);

// Opens a document or web page with the desktop's default program (xdg-open). A web address
// is passed whole; a file is opened by its name with its folder as the working folder, and a
// program file is started there with `parameters` as its arguments (split as a command line,
// no shell). A missing file, a missing xdg-open or one that fails within two seconds is told in
// a top-most box (with the editor advice for ".log" files). On the application's thread the
// call returns at once and xdg-open's failure is told from the event loop when it comes. With
// `useNotepad` a present file is opened in the desktop's text editor and a missing one is
// passed over silently.
void ShellOpen(QWidget *owner, const QString &path, bool useNotepad, QString &parameters);
void ShellOpen(QWidget *owner, const QString &path, bool useNotepad = false);
// The opening of ShellOpen without its boxes: false when the file is missing or the opener
// could not be started or failed at once; the caller tells the user in its own words. On the
// application's thread an opener that fails later calls `onFailure` from the event loop.
bool OpenWithDesktop(const QString &path, const QString &parameters = QString(),
                     const std::function<void()> &onFailure = {});

// True for an absolute http or https address with a host, read strictly (an address that
// needs repair, such as one with a blank in it, is none). Every page address that comes from
// outside is checked with this before it is opened.
bool IsWebPageAddress(const QString &address);

// Opens a web page or a document with the desktop's opener (xdg-open), and never runs
// anything itself: a web address must pass IsWebPageAddress; a local path must name a regular
// file that nobody may execute and that is no program, script or launcher entry by its name or
// content, opened by its name with its folder as the working folder. Any other scheme, a
// folder, a missing file or a program file is refused (false, nothing started).
// On the application's thread an opener that fails later calls `onFailure` from the event loop.
bool OpenPageOrDocument(const QString &path, const std::function<void()> &onFailure = {});

// Starts a program with an argument vector (never a shell string); false when it could not be
// started. `workingFolder` "" keeps the current folder. With `pid` the caller gets the process
// and waits for it; without, the process is collected in the background when it ends.
bool StartProgram(const QString &program, const QStringList &arguments = {},
                  const QString &workingFolder = QString(), qint64 *pid = nullptr);
// Watches a program started with `pid` (StartProgram) for up to `timeoutMs`: true, with its
// exit code (128 + the signal when a signal ended it), when it ended within that time; false
// when it still runs, and it is then collected in the background when it ends.
bool EndedWithin(qint64 pid, int timeoutMs, int *exitCode);
// Starts a program and waits for it to end, processing nothing meanwhile. Returns its exit
// code, or -1 when it could not be started.
int ShellAndWait(const QString &program, const QStringList &arguments = {}, int windowStyle = 1);

QString GetComputerNameString();
QString GetUserNameString();

// Virtual-key codes of the keys the system asks about.
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
// True when the key is held down now (asked of the X server; false without a display).
bool IsKeyDown(int virtualKey);

// Keeps the window above every other window and brings it to the front. Non-zero on success.
int SetWindowTopMost(QWidget *window);

// The version rule of the main program: the Windows 95/98/ME family (platform 1) is refused;
// `isVista` is set for major version 6.
bool IsUnsupportedWindowsVersion(int platformId, int major, int minor, bool &isVista);
// On this system there is no such version to refuse: false, and IsVista stays false.
bool IsUnsupportedWindows();
extern bool IsVista;

} // namespace korval
