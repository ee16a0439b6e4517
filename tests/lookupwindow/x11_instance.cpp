// The one-instance lock and the end of the real main program in the test desktop, on an
// installation laid down as the run script lays it: two programs started at the same moment
// leave exactly one running; a program asked to end by SIGTERM or SIGINT ends in order (status
// 0, hot keys, lock and sockets let go, settings whole) and the next start runs; what another
// user leaves in the shared temporary folder cannot stop a start, also without a runtime folder.
#include "common/bespoke.h"
#include "common/system.h"
#include "lookupwindow/startup.h"
#include "platform/ipc/conversation.h"
#include "platform/ipc/socketdir.h"
#include "platform/x11/hotkeys.h"
#include "tests/support/require_root.h"
#include "tests/support/targets/laid_installation.h"
#include "tests/support/targets/orderly_end.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace korval::testing;

namespace {

class InstanceTest : public LaidInstallationTest {
protected:
    QString Program() const { return QDir(install).filePath(QStringLiteral("KORVAL_V020702")); }
    // The command slot a running program publishes once its start is done; removed before a
    // start so that only that start can publish it again.
    QString PublishedSlotFile() const
    {
        return installation.FilePath(QStringLiteral("config/TavolyLookup/Installed/Mail"));
    }
    static void Stop(QProcess &program) { ExpectOrderlyEnd(program); }
};

TEST_F(InstanceTest, TwoProgramsStartedAtTheSameMomentLeaveExactlyOne)
{
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(PublishedSlotFile());
        QProcess first, second;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(Program(), {QStringLiteral("NOSPLASH")});
        second.start(Program(), {QStringLiteral("NOSPLASH")});
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(second.waitForStarted(10000));
        // One finishes its start and publishes its slot; the other ends by itself, silently.
        const bool settled = WaitFor(
            [&] {
                return !korval::PublishedCommandMailslot().isEmpty()
                       && (first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning);
            },
            30000);
        EXPECT_TRUE(settled);
        QProcess &ended = first.state() == QProcess::NotRunning ? first : second;
        QProcess &stayed = &ended == &first ? second : first;
        EXPECT_EQ(ended.state(), QProcess::NotRunning);
        EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended.exitCode(), 0);
        EXPECT_EQ(stayed.state(), QProcess::Running);
        Stop(first);
        Stop(second);
        if (HasFailure())
            return;
    }
}

TEST_F(InstanceTest, SigtermAndSigintEndTheProgramInOrder)
{
    const korval::x11::HotKeyCombination windowsS{'S', false, false, false, true};
    const QString lock = korval::ipc::SocketFolder() + u'/' + korval::lookupwindow::InstanceLockName;
    const QString conversation =
        korval::ipc::ConversationSocketPath(korval::ipc::MainWindowService, korval::ipc::MainWindowTopic);
    const QString settings = installation.FilePath(QStringLiteral("config/TavolyLookup/Installed"));
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGINT");
        QFile::remove(PublishedSlotFile());
        QString error;
        ASSERT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
        const QString slot = korval::PublishedCommandMailslot();
        const QString slotSocket = korval::ipc::MailslotSocketPath(slot);
        for (const QString &file : {lock, slotSocket, conversation})
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        {
            const korval::ipc::FolderLockFile probe(korval::lookupwindow::InstanceLockName);
            EXPECT_TRUE(probe.HeldByAnother()) << probe.Why().toStdString();
        }
        // The program holds its hot key: nobody else can take it.
        korval::x11::GlobalHotKeys keys;
        ASSERT_TRUE(keys.IsAvailable());
        EXPECT_FALSE(keys.SetHotKey(1, windowsS));

        QProcess &program = installation.Program();
        ASSERT_EQ(::kill(pid_t(program.processId()), signalNumber), 0);
        // The end takes its time in a sanitizer build, which looks for leaks then.
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        for (const QString &file : {lock, slotSocket, conversation})
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        QString why;
        EXPECT_TRUE(keys.SetHotKey(1, windowsS, &why)) << why.toStdString();
        keys.RemoveHotKey(1);
        // What the program stored in its run is there, whole, with no save left half done.
        EXPECT_EQ(korval::GetSetting(korval::SettingsApplication, QStringLiteral("Installed"), QStringLiteral("PATH")),
                  install);
        EXPECT_EQ(korval::PublishedCommandMailslot(), slot);
        EXPECT_EQ(QDir(settings).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("Mail"), QStringLiteral("PATH")}));
    }
}

TEST_F(InstanceTest, AnotherUsersFilesInTheSharedTemporaryFolderCannotStopAStart)
{
    KORVAL_REQUIRE_ROOT_OR_SKIP("needs root to make files of another user");
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A shared temporary folder of this test's own, as /tmp is: open to all, sticky. Another
    // user has made there the names a program of this user would take without a runtime
    // folder: the runtime folder of this user's name and a lock file at its top.
    const QString shared = installation.FilePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const passwd *me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const QString theirRuntime = QDir(shared).filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(me->pw_name));
    ASSERT_TRUE(QDir().mkpath(theirRuntime));
    for (const QString &name : {korval::lookupwindow::InstanceLockName, QStringLiteral("korval.lock")}) {
        for (const QString &folder : {shared, theirRuntime}) {
            QFile lock(QDir(folder).filePath(name));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write("1\nkorval\nhost\n");
            lock.close();
            ASSERT_EQ(::chown(QFile::encodeName(lock.fileName()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(lock.fileName()).constData(), 0600), 0);
        }
    }
    ASSERT_EQ(::chown(QFile::encodeName(theirRuntime).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(theirRuntime).constData(), 0700), 0);

    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(shared));
    // No runtime folder, then one given as a relative path, which counts as none: nothing is
    // made below the folder the program runs in (a source tree, when started from one).
    const QString workingFolder = installation.FilePath(QStringLiteral("cwd"));
    ASSERT_TRUE(QDir().mkpath(workingFolder));
    installation.Program().setWorkingDirectory(workingFolder);
    for (const char *runtime : {static_cast<const char *>(nullptr), "runtime"}) {
        SCOPED_TRACE(runtime ? runtime : "unset");
        if (runtime)
            qputenv("XDG_RUNTIME_DIR", runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        QFile::remove(PublishedSlotFile());
        QString error;
        EXPECT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
        // The lock is in the user's own state folder, held by the program.
        EXPECT_TRUE(QFile::exists(installation.FilePath(QStringLiteral("state/korval/run/") + korval::lookupwindow::InstanceLockName)));
        const korval::ipc::FolderLockFile probe(korval::lookupwindow::InstanceLockName);
        EXPECT_TRUE(probe.HeldByAnother()) << probe.Why().toStdString();
        Stop(installation.Program());
        EXPECT_EQ(QDir(workingFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    qputenv("TMPDIR", savedTmp);
    if (savedTmp.isEmpty())
        qunsetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace
