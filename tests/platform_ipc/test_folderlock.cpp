// The one-instance lock file of the socket folder: taken at once or not at all, released (its
// file removed) when its holder goes, taken over from a holder that ended without letting go,
// never inherited by a program the holder starts, and never taken through a
// link or in a folder that is not private.
#include "common/system.h"
#include "platform/ipc/socketdir.h"

#include "ipc_fixture.h"

#include <QFile>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

using korval::ipc::FolderLockFile;
using korval::ipc::SocketFolder;

using FolderLockTest = RuntimeFolderTest;

TEST_F(FolderLockTest, OneHolderAtATimeAndNotInheritedByStartedPrograms)
{
    auto first = std::make_unique<FolderLockFile>(QStringLiteral("korval-main.lock"));
    ASSERT_TRUE(first->Held()) << first->Why().toStdString();
    const QString file = SocketFolder() + QStringLiteral("/korval-main.lock");
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        const FolderLockFile second(QStringLiteral("korval-main.lock"));
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(second.HeldByAnother());
    }

    // A program started while the lock is held outlives its holder without keeping the lock.
    qint64 pid = 0;
    ASSERT_TRUE(korval::StartProgram(QStringLiteral("sleep"), {QStringLiteral("60")}, QString(), &pid));
    // A holder that lets go in order takes its file away.
    first.reset();
    EXPECT_NE(::lstat(QFile::encodeName(file).constData(), &st), 0);
    {
        const FolderLockFile again(QStringLiteral("korval-main.lock"));
        EXPECT_TRUE(again.Held()) << again.Why().toStdString();
    }
    ::kill(pid_t(pid), SIGKILL);
    ::waitpid(pid_t(pid), nullptr, 0);

    // One that ends without letting go leaves its file, and the next taker takes it over.
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        new FolderLockFile(QStringLiteral("korval-main.lock"));  // never let go
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    const FolderLockFile after(QStringLiteral("korval-main.lock"));
    EXPECT_TRUE(after.Held()) << after.Why().toStdString();
}

TEST_F(FolderLockTest, ALinkOrAFolderOpenToOthersIsNeverUsed)
{
    const QString folder = SocketFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QString target = runtime_.path() + QStringLiteral("/elsewhere");
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/korval-main.lock")));
    {
        const FolderLockFile lock(QStringLiteral("korval-main.lock"));
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(lock.HeldByAnother());
    }
    QFile::remove(folder + QStringLiteral("/korval-main.lock"));

    ::chmod(QFile::encodeName(folder).constData(), 0755);
    {
        const FolderLockFile lock(QStringLiteral("korval-main.lock"));
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(lock.HeldByAnother());
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_FALSE(FolderLockFile(QStringLiteral("../korval-main.lock")).Held());
}
