#include "common/system.h"

#include "common/files.h"
#include "common/topbox.h"
#include "platform/store/registry.h"
#include "platform/store/settings.h"
#include "platform/store/storefile.h"
#include "platform/x11/keystate.h"

#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <functional>
#include <csignal>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace korval {

bool IsVista = false;

namespace {

// The value buffer of a registry read: a text that does not fit with its terminating zero
// byte counts as unreadable.
constexpr qsizetype KeyValueBufferBytes = 4096;

// How long ShellOpen waits to learn whether xdg-open failed. One still running then is taken
// as a success (it hands the document to a program that may run for hours).
constexpr std::chrono::milliseconds OpenerVerdictWait{2000};
constexpr std::chrono::milliseconds OpenerPoll{10};

// What the stores pass over (a value that is not a regular file) goes to the error log.
void LogStoreNotices()
{
    static std::once_flag once;
    std::call_once(once, [] { store::detail::SetNoticeHandler([](const QString &text) { LogError(text); }); });
}

std::optional<store::Root> RootOf(unsigned root)
{
    LogStoreNotices();
    if (root == HKEY_CURRENT_USER)
        return store::Root::CurrentUser;
    if (root == HKEY_LOCAL_MACHINE)
        return store::Root::LocalMachine;
    return std::nullopt;
}

// Starts a program with an argument vector: a name without "/" is looked up on PATH. The child
// starts with every signal at its default and none blocked. -1 when it could not be started
// (missing program, no right to run it, a working folder that cannot be entered).
pid_t Spawn(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    std::vector<QByteArray> texts;
    texts.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        texts.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!workingFolder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = program.contains(QLatin1Char('/'))
                       ? posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                       : posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// A child nobody waits for is collected when it ends, so it does not linger as a zombie.
void ReapInBackground(pid_t pid)
{
    std::thread([pid] { WaitForExit(pid); }).detach();
}

// "http://...", "mailto:...": a scheme of two or more characters and a colon.
bool IsWebAddress(const QString &path)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(path).hasMatch();
}

// The verdict of an xdg-open that has not ended at once. On the thread of the application's
// event loop nothing waits there: a thread of its own collects the opener, and a failure within
// the verdict wait is told afterwards through `onFailure`, queued to the event loop, so the
// window goes on working meanwhile. Elsewhere the calling thread waits for the verdict. One
// still running after the verdict wait counts as a success (it hands the document to a program
// that may run for hours). False when the opener failed within the wait of a calling thread
// that waited (then `onFailure` is not called).
bool AwaitOpener(pid_t pid, const std::function<void()> &onFailure)
{
    const auto failed = [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; };
    const auto deadline = std::chrono::steady_clock::now() + OpenerVerdictWait;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QPointer<QCoreApplication> loop(app);
        std::thread([pid, deadline, onFailure, failed, loop] {
            int status = 0;
            pid_t done = -1;
            while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
            if (done == pid && failed(status) && std::chrono::steady_clock::now() < deadline && onFailure && loop)
                QMetaObject::invokeMethod(loop.data(), onFailure, Qt::QueuedConnection);
        }).detach();
        return true;
    }
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return !failed(status);
        if (done < 0 && errno != EINTR)
            return false;
        std::this_thread::sleep_for(OpenerPoll);
    }
    ReapInBackground(pid);
    return true;
}

// Runs xdg-open on one argument. False when it cannot be started or fails within the verdict
// wait of a thread without the event loop; a later failure goes to `onFailure`.
bool RunOpener(const QString &argument, const QString &workingFolder,
               const std::function<void()> &onFailure = {})
{
    const pid_t pid = Spawn(QStringLiteral("xdg-open"), {argument}, workingFolder);
    return pid >= 0 && AwaitOpener(pid, onFailure);
}

// The shell's "open": a web address goes to xdg-open whole. A file is opened in its own
// folder: a program file is started there with the parameters as its arguments, any other file
// goes to xdg-open by its name.
bool OpenWithShell(const QString &path, const QString &parameters, const std::function<void()> &onFailure)
{
    if (IsWebAddress(path))
        return RunOpener(path, QString(), onFailure);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder =
        slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    QString file = path.mid(slash + 1);
    if (file.isEmpty())  // a folder given with its trailing "/"
        return RunOpener(path, QString(), onFailure);
    if (info.isFile() && info.isExecutable())
        return StartProgram(info.absoluteFilePath(), QProcess::splitCommand(parameters), folder);
    if (file.startsWith(QLatin1Char('-')))  // never taken for an option of xdg-open
        file.prepend(QStringLiteral("./"));
    return RunOpener(file, folder, onFailure);
}

void ReportOpenFailure(const QString &path)
{
    int buttons = vbOKOnly;
    QString title = ProgramTitle();
    TopMsgBox(QStringLiteral("Unable to open file '") + path + QStringLiteral("'"), buttons, title);
    if (path.endsWith(QLatin1String(".log"), Qt::CaseInsensitive)) {
        int information = vbInformation;
        QString infoTitle = ProgramTitle();
        TopMsgBox(QStringLiteral("Please find '") + path
                      + QStringLiteral("' using windows explorer, then right click and select "
                                       "'Open with'\r\n\r\nThen select Notepad from the list of "
                                       "applications.   Once this has been done this function "
                                       "will work."),
                  information, infoTitle);
    }
}

} // namespace

QString GetKeyValue(unsigned root, const QString &keyPath, const QString &name,
                    const QString &defaultValue)
{
    const std::optional<store::Root> storeRoot = RootOf(root);
    if (!storeRoot)
        return defaultValue;
    const std::optional<store::RegistryValue> value = store::ReadValue(*storeRoot, keyPath, name);
    if (!value)
        return defaultValue;
    if (value->type == store::ValueType::Dword)
        return QString::number(value->dword);
    if (value->text.toUtf8().size() + 1 > KeyValueBufferBytes)
        return defaultValue;
    const qsizetype zero = value->text.indexOf(QChar(0));
    return zero < 0 ? value->text : value->text.left(zero);
}

bool SetKeyValue(unsigned root, const QString &keyPath, const QString &name, QString &value,
                 bool asPlainString)
{
    const std::optional<store::Root> storeRoot = RootOf(root);
    if (!storeRoot)
        return false;
    if (value.isEmpty())
        value = QStringLiteral(" ");
    store::RegistryValue stored;
    stored.type = asPlainString ? store::ValueType::String : store::ValueType::ExpandString;
    stored.text = value;
    return store::WriteValue(*storeRoot, keyPath, name, stored);
}

bool SetKeyValueDword(unsigned root, const QString &keyPath, const QString &name, quint32 value)
{
    const std::optional<store::Root> storeRoot = RootOf(root);
    if (!storeRoot)
        return false;
    store::RegistryValue stored;
    stored.type = store::ValueType::Dword;
    stored.dword = value;
    return store::WriteValue(*storeRoot, keyPath, name, stored);
}

QString GetSetting(const QString &application, const QString &section, const QString &name,
                   const QString &defaultValue)
{
    LogStoreNotices();
    return store::GetSetting(application, section, name, defaultValue);
}

bool SaveSetting(const QString &application, const QString &section, const QString &name,
                 const QString &value)
{
    LogStoreNotices();
    return store::SaveSetting(application, section, name, value);
}

void ShellOpen(QWidget *owner, const QString &path, bool useNotepad, QString &parameters)
{
    if (useNotepad) {
        if (FileExists(path))
            RunOpener(QFileInfo(path).absoluteFilePath(), QString());
        return;
    }
    const auto report = [path] { ReportOpenFailure(path); };
    if (!OpenWithShell(path, parameters, report))
        report();
}

bool IsWebPageAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// A file that an opener may run rather than show: a program, a script, a launcher entry, by
// its name or by its content.
bool IsProgramFile(const QString &path)
{
    static const QStringList programs{
        QStringLiteral("application/x-executable"), QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-desktop"), QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"), QStringLiteral("application/vnd.microsoft.portable-executable"),
        QStringLiteral("application/x-java-archive"), QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-msi")};
    const QMimeDatabase db;
    for (const QMimeDatabase::MatchMode mode : {QMimeDatabase::MatchExtension, QMimeDatabase::MatchContent}) {
        const QMimeType type = db.mimeTypeForFile(path, mode);
        for (const QString &program : programs)
            if (type.inherits(program))
                return true;
    }
    return false;
}

bool OpenPageOrDocument(const QString &path, const std::function<void()> &onFailure)
{
    if (path.isEmpty())
        return false;
    if (IsWebAddress(path))
        return IsWebPageAddress(path) && RunOpener(path, QString(), onFailure);
    // The file itself, links followed: a program or script (any execute bit, or one known as
    // such by its name or content) is never handed on, since an opener may run what it is given.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)
        || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || IsProgramFile(path))
        return false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    QString file = path.mid(slash + 1);
    if (file.startsWith(QLatin1Char('-')))  // never taken for an option of xdg-open
        file.prepend(QStringLiteral("./"));
    return RunOpener(file, folder, onFailure);
}

bool OpenWithDesktop(const QString &path, const QString &parameters, const std::function<void()> &onFailure)
{
    return OpenWithShell(path, parameters, onFailure);
}

void ShellOpen(QWidget *owner, const QString &path, bool useNotepad)
{
    QString parameters;
    ShellOpen(owner, path, useNotepad, parameters);
}

bool StartProgram(const QString &program, const QStringList &arguments,
                  const QString &workingFolder, qint64 *pid)
{
    const pid_t child = Spawn(program, arguments, workingFolder);
    if (child < 0)
        return false;
    if (pid)
        *pid = child;
    else
        ReapInBackground(child);
    return true;
}

bool EndedWithin(qint64 pid, int timeoutMs, int *exitCode)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto child = static_cast<pid_t>(pid);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
            return true;
        }
        if (done < 0 && errno != EINTR)
            return false;  // not a child of this process: nothing to watch
        if (std::chrono::steady_clock::now() >= deadline) {
            ReapInBackground(child);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int ShellAndWait(const QString &program, const QStringList &arguments, int windowStyle)
{
    const pid_t child = Spawn(program, arguments, QString());
    return child < 0 ? -1 : WaitForExit(child);
}

QString GetComputerNameString()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString GetUserNameString()
{
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
        && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

bool IsKeyDown(int virtualKey) { return x11::IsVirtualKeyDown(virtualKey); }

int SetWindowTopMost(QWidget *window)
{
    if (!window)
        return 0;
    if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // Changing the flags of a shown window hides it; show it again in its place.
        const bool visible = window->isVisible();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (visible)
            window->show();
    }
    window->raise();
    window->activateWindow();
    return 1;
}

bool IsUnsupportedWindowsVersion(int platformId, int major, int minor, bool &isVista)
{
    isVista = major == 6;
    return platformId == 1;  // Windows 95 (4.0), 98 (4.10) and ME (4.90)
}

bool IsUnsupportedWindows() { return false; }

} // namespace korval
