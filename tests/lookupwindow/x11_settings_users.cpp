// The settings passwords across the users of one machine, through the real main program on an
// installation laid down as the run script lays it. The administrator (root) lays the
// passwords in clear, open to all, and starts the program once; an ordinary user's program then
// opens Options > Access settings with the administrator's password and never with the shipped
// one, and a password file that cannot be read or is damaged opens nothing.
#include "common/files.h"
#include "platform/x11/windows.h"
#include "tests/lookupwindow/program_fixture.h"
#include "tests/support/require_root.h"
#include "tests/support/targets/temp_installation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korval::testing;

namespace {

constexpr uid_t NobodyId = 65534;
const QString BoxTitle = QStringLiteral("Desktop Tavoly Postcode Lookup");
const QString PromptTitle = QStringLiteral("Enter Pasword");

void Lay(const QString &path, const QByteArray &bytes, unsigned mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void GiveToNobody(const QString &top)
{
    ASSERT_EQ(::chown(QFile::encodeName(top).constData(), NobodyId, NobodyId), 0) << top.toStdString();
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), NobodyId, NobodyId), 0);
}

class SettingsAcrossUsers : public ::testing::Test {
protected:
    TempInstallation installation;
    QString install = installation.InstallFolder();
    QString secrets = installation.FilePath(QStringLiteral("machine/software/adrello"));
    QString master = secrets + QStringLiteral("/@settingsmasterpassword");
    QString local = secrets + QStringLiteral("/@localmodepassword");
    QString userHome = installation.FilePath(QStringLiteral("nobody"));
    QProcess program;  // the ordinary user's

    void SetUp() override
    {
        KORVAL_REQUIRE_ROOT_OR_SKIP("needs root to start the program as root and as another user");
        ASSERT_TRUE(installation.IsValid());
        QString error;
        ASSERT_TRUE(installation.Lay(&error)) << error.toStdString();
    }
    void TearDown() override
    {
        Stop(program);
        // What a sanitizer build's program of the user reported (the run's own report folder
        // is closed to that user).
        const QDir reports(QDir(userHome).filePath(QStringLiteral("sanitizer")));
        for (const QString &name : reports.entryList(QDir::Files))
            ADD_FAILURE() << "the user's program reported (" << name.toStdString() << "):\n"
                          << korval::ReadTextFile(reports.filePath(name)).left(64 * 1024).toStdString();
    }

    static void Stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    // The administrator lays both passwords in clear, open to all (the master password
    // "adminpass", the local-mode password "clerkpass"), and starts the program once.
    void LayClearPasswordsAndStartAsRoot()
    {
        ASSERT_TRUE(QDir().mkpath(secrets));
        Lay(master, "REG_SZ\tSettingsMasterPassword\nadminpass", 0644);
        Lay(local, "REG_SZ\tLocalModePassword\nclerkpass", 0644);
        QString error;
        ASSERT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
        Stop(installation.Program());
    }

    // The ordinary user's program: folders of its own, the machine store and the installation
    // shared with root's.
    void StartAsOrdinaryUser()
    {
        Stop(program);
        for (const char *sub : {"home", "config", "state", "runtime", "user", "sanitizer"})
            ASSERT_TRUE(QDir().mkpath(QDir(userHome).filePath(QString::fromLatin1(sub))));
        ::chmod(QFile::encodeName(QDir(userHome).filePath(QStringLiteral("runtime"))).constData(), 0700);
        GiveToNobody(userHome);
        GiveToNobody(install);  // the program writes its logs and definitions there
        // The machine store and the installation lie in the test's temporary folder.
        ASSERT_EQ(::chmod(QFile::encodeName(installation.FilePath(QString())).constData(), 0755), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QDir home(userHome);
        environment.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("KORVAL_USER_REGISTRY"), home.filePath(QStringLiteral("user")));
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            const QString variable = QString::fromLatin1(name);
            if (!environment.contains(variable))
                continue;
            QStringList options = environment.value(variable).split(u':', Qt::SkipEmptyParts);
            options.removeIf([](const QString &o) { return o.startsWith(QStringLiteral("log_path=")); });
            options << QStringLiteral("log_path=") + home.filePath(QStringLiteral("sanitizer/report"));
            environment.insert(variable, options.join(u':'));
        }
        // Root's session bus takes no other user.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home.filePath(QStringLiteral("home")));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0)
                ::_exit(120);
        });
        const QString published = home.filePath(QStringLiteral("config/TavolyLookup/Installed/Mail"));
        QFile::remove(published);
        program.start(QDir(install).filePath(QStringLiteral("KORVAL_V020702")), {QStringLiteral("NOSPLASH")});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(published) || program.state() == QProcess::NotRunning; }, 30000));
        ASSERT_EQ(program.state(), QProcess::Running) << "the user's program ended with " << program.exitCode();
    }

    bool Ours() const { return ActiveWindowProcess() == program.processId(); }
    QString Front() const { return korval::x11::WindowTitle(korval::x11::ActiveWindow()); }
    // A window of the user's program that is neither a box nor the password prompt.
    bool OursAndNoDialog() const
    {
        const QString title = Front();
        return Ours() && title != BoxTitle && title != PromptTitle;
    }

    // Options > Access settings of the user's program with `password` typed, and the box that
    // follows answered with Return (the tip before the editor, or the refusal, after which the
    // lookup window comes back). True when the definitions editor opened (it stays open).
    bool SettingsOpenWith(const QString &password)
    {
        EXPECT_TRUE(Xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}));
        EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("super+s")}));
        EXPECT_TRUE(WaitFor([&] { return OursAndNoDialog() && PointerOnTheActiveWindow(); }, 15000)) << Front().toStdString();
        const quint64 lookupWindow = korval::x11::ActiveWindow();
        EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("alt+o")}));
        EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("a")}));
        EXPECT_TRUE(WaitFor([&] { return Ours() && Front() == PromptTitle; }, 15000)) << Front().toStdString();
        EXPECT_TRUE(Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), password}));
        EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        EXPECT_TRUE(WaitFor([&] { return Ours() && Front() == BoxTitle; }, 15000)) << Front().toStdString();
        EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        bool opened = false;
        EXPECT_TRUE(WaitFor(
            [&] {
                if (!OursAndNoDialog())
                    return false;
                opened = korval::x11::ActiveWindow() != lookupWindow;
                return true;
            },
            15000))
            << Front().toStdString();
        return opened;
    }
    int CannotReadLines() const
    {
        return korval::ReadTextFile(QDir(install).filePath(QStringLiteral("Error1.log")))
            .count(QStringLiteral("The settings password cannot be read"));
    }
};

TEST_F(SettingsAcrossUsers, AfterARootStartTheAdministratorsPasswordOpensAndTheShippedOneNever)
{
    ASSERT_NO_FATAL_FAILURE(LayClearPasswordsAndStartAsRoot());
    // The first start replaced them by their hashes, the files as they were laid.
    for (const QString &file : {master, local}) {
        SCOPED_TRACE(file.toStdString());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.contains("\n$pbkdf2-sha256$600000$")) << bytes.constData();
        EXPECT_FALSE(bytes.contains("\nadminpass") || bytes.contains("\nclerkpass"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
    }

    // An ordinary user's program: a wrong password and the shipped one are refused, the
    // administrator's is taken.
    ASSERT_NO_FATAL_FAILURE(StartAsOrdinaryUser());
    EXPECT_FALSE(SettingsOpenWith(QStringLiteral("wrong")));
    EXPECT_FALSE(SettingsOpenWith(QStringLiteral("LOCALDATA")));
    EXPECT_EQ(CannotReadLines(), 0);
    EXPECT_TRUE(SettingsOpenWith(QStringLiteral("clerkpass")));

    // The master password opens them too (in a new run: the settings stay open for a run).
    ASSERT_NO_FATAL_FAILURE(StartAsOrdinaryUser());
    EXPECT_TRUE(SettingsOpenWith(QStringLiteral("ADMINPASS")));
}

TEST_F(SettingsAcrossUsers, APasswordFileTheUserCannotReadOrThatIsDamagedOpensNothing)
{
    ASSERT_NO_FATAL_FAILURE(LayClearPasswordsAndStartAsRoot());

    // The local-mode password closed to the users: no password opens the settings, each try
    // is told and logged.
    ASSERT_EQ(::chmod(QFile::encodeName(local).constData(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(StartAsOrdinaryUser());
    for (const char *typed : {"clerkpass", "adminpass", "LOCALDATA"}) {
        SCOPED_TRACE(typed);
        const int before = CannotReadLines();
        EXPECT_FALSE(SettingsOpenWith(QString::fromLatin1(typed)));
        EXPECT_EQ(CannotReadLines(), before + 1);
    }
    // A damaged master password, the other readable again: the same.
    ASSERT_EQ(::chmod(QFile::encodeName(local).constData(), 0644), 0);
    Lay(master, "REG_SZ\tSettingsMasterPassword\n$pbkdf2-sha256$600000$cut", 0644);
    for (const char *typed : {"clerkpass", "adminpass"}) {
        SCOPED_TRACE(typed);
        const int before = CannotReadLines();
        EXPECT_FALSE(SettingsOpenWith(QString::fromLatin1(typed)));
        EXPECT_EQ(CannotReadLines(), before + 1);
    }
    EXPECT_TRUE(korval::ReadTextFile(QDir(install).filePath(QStringLiteral("Error1.log"))).contains(QStringLiteral("damaged")));
}

} // namespace
