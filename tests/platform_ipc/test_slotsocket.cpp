// The byte-level mailslot ends on real datagram sockets: the private folder, the name mapping,
// stale socket files, the size bound and messages from other users.
#include "ipc_fixture.h"
#include "platform/ipc/slotsocket.h"
#include "platform/ipc/socketdir.h"
#include "tests/support/require_root.h"

#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korval::ipc;

namespace {

const QString kSlot = QStringLiteral("\\\\.\\mailslot\\wxlookup\\slot7");

// Sends one raw datagram to a socket file, as any local program could.
bool SendRaw(const QString &path, const QByteArray &bytes)
{
    const sockaddr_un address = Address(path);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    const ssize_t n = ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                               reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::close(fd);
    return n == bytes.size();
}

QList<QByteArray> TakeAll(int server)
{
    QList<QByteArray> messages;
    QByteArray message;
    while (TakeSlotMessage(server, message))
        messages << message;
    return messages;
}

} // namespace

using SlotSocketTest = RuntimeFolderTest;

TEST_F(SlotSocketTest, FolderIsPrivateAndAForeignModeIsRefused)
{
    const QString folder = SocketFolder();
    ASSERT_EQ(folder, runtime_.path() + QStringLiteral("/korval"));
    struct stat st {};
    ASSERT_EQ(::lstat(folder.toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod(folder.toUtf8().constData(), 0755);
    EXPECT_EQ(SocketFolder(), QString());
    EXPECT_EQ(OpenSlot(kSlot, true), 0);
    ::chmod(folder.toUtf8().constData(), 0700);

    // A symbolic link in the folder's place is never followed.
    ::rmdir(folder.toUtf8().constData());
    ASSERT_TRUE(QFile::link(runtime_.path(), folder));
    EXPECT_EQ(SocketFolder(), QString());
    QFile::remove(folder);
}

TEST_F(SlotSocketTest, WithoutARuntimeFolderTheSocketsLiveInTheUsersStateFolder)
{
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    struct Case {
        const char *state;  // XDG_STATE_HOME, nullptr: unset
        QString expected;
    };
    const Case cases[] = {
        {"/state", runtime_.path() + QStringLiteral("/state/korval/run")},
        {nullptr, runtime_.path() + QStringLiteral("/home/.local/state/korval/run")},
    };
    qputenv("HOME", (runtime_.path() + QStringLiteral("/home")).toUtf8());
    for (const Case &c : cases) {
        if (c.state)
            qputenv("XDG_STATE_HOME", runtime_.path().toUtf8() + c.state);
        else
            qunsetenv("XDG_STATE_HOME");
        EXPECT_EQ(SocketFolder(), c.expected);
        struct stat st {};
        ASSERT_EQ(::lstat(c.expected.toUtf8().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        int server = OpenSlot(kSlot, true);
        EXPECT_GT(server, 0);
        EXPECT_TRUE(QFileInfo(c.expected + QStringLiteral("/mailslot.wxlookup.slot7")).exists());
        CloseSlot(server);
    }
    qputenv("XDG_STATE_HOME", savedState);
    qputenv("HOME", savedHome);
    if (savedState.isEmpty())
        qunsetenv("XDG_STATE_HOME");
}

TEST_F(SlotSocketTest, NameMapsToOneSocketFileWithoutCase)
{
    const QString folder = SocketFolder();
    EXPECT_EQ(MailslotSocketPath(kSlot), folder + QStringLiteral("/mailslot.wxlookup.slot7"));
    EXPECT_EQ(MailslotSocketPath(QStringLiteral("\\\\.\\MAILSLOT\\WxLookup\\Slot7")), MailslotSocketPath(kSlot));
    for (const char *bad : {"", "\\\\.\\mailslot\\", "\\\\.\\mailslot\\..\\x", "\\\\.\\mailslot\\a/b",
                            "\\\\.\\mailslot\\a\\\\b", "\\\\.\\mailslot\\a.b", "/tmp/slot1", "slot1",
                            "\\\\server\\mailslot\\a"})
        EXPECT_EQ(MailslotSocketPath(QString::fromLatin1(bad)), QString()) << bad;
    EXPECT_EQ(MailslotSocketPath(QStringLiteral("\\\\.\\mailslot\\") + QString(120, u'a')), QString());
}

TEST_F(SlotSocketTest, StaleSocketIsReusedLiveOneAndOtherFilesAreNot)
{
    const QString path = MailslotSocketPath(kSlot);
    // A socket file left by a program that ended without removing it.
    {
        const sockaddr_un address = Address(path);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(OpenSlot(kSlot, false), 0) << "nobody serves the stale slot";
    int server = OpenSlot(kSlot, true);
    ASSERT_GT(server, 0) << SlotErrorText().toStdString();
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    // A slot somebody serves is not taken over.
    EXPECT_EQ(OpenSlot(kSlot, true), 0);
    int writer = OpenSlot(kSlot, false);
    ASSERT_GT(writer, 0);
    EXPECT_EQ(SendSlotMessage(writer, "still here"), 10);
    EXPECT_EQ(TakeAll(server), QList<QByteArray>{"still here"});

    // Closing the server removes its socket file: the slot no longer exists.
    CloseSlot(server);
    EXPECT_EQ(server, 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    CloseSlot(writer);
    EXPECT_EQ(OpenSlot(kSlot, false), 0);

    // A file that is not a socket keeps its place and its contents.
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("data");
    plain.close();
    EXPECT_EQ(OpenSlot(kSlot, true), 0);
    EXPECT_EQ(QFileInfo(path).size(), 4);
}

TEST_F(SlotSocketTest, MessagesAreBoundedInSize)
{
    int server = OpenSlot(kSlot, true);
    int writer = OpenSlot(kSlot, false);
    ASSERT_GT(server, 0);
    ASSERT_GT(writer, 0);
    const QByteArray largest(MaxSlotMessageBytes, 'x');
    EXPECT_EQ(SendSlotMessage(writer, largest + 'x'), 0);
    EXPECT_FALSE(SlotErrorText().isEmpty());
    EXPECT_EQ(SendSlotMessage(writer, largest), MaxSlotMessageBytes);
    // A longer datagram from a program that does not keep the bound is dropped whole.
    ASSERT_TRUE(SendRaw(MailslotSocketPath(kSlot), largest + "yz"));
    EXPECT_EQ(SendSlotMessage(writer, "after"), 5);

    qint32 next = 0;
    qint32 count = 0;
    ASSERT_TRUE(SlotCounts(server, next, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(next, MaxSlotMessageBytes);
    EXPECT_EQ(TakeAll(server), (QList<QByteArray>{largest, "after"}));
    ASSERT_TRUE(SlotCounts(server, next, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(next, SlotNoMessage);
    CloseSlot(writer);
    CloseSlot(server);
}

TEST_F(SlotSocketTest, AWriterKnowsWhetherItsMessagesWereTaken)
{
    int server = OpenSlot(kSlot, true);
    int writer = OpenSlot(kSlot, false);
    ASSERT_GT(server, 0);
    ASSERT_GT(writer, 0);
    bool unread = true;
    ASSERT_TRUE(SlotHoldsUnread(writer, unread));
    EXPECT_FALSE(unread) << "nothing sent yet";
    ASSERT_EQ(SendSlotMessage(writer, "one"), 3);
    ASSERT_EQ(SendSlotMessage(writer, "two"), 3);
    ASSERT_TRUE(SlotHoldsUnread(writer, unread));
    EXPECT_TRUE(unread);
    // The server end takes what waits in its socket whenever its state is asked.
    qint32 next = 0;
    qint32 count = 0;
    ASSERT_TRUE(SlotCounts(server, next, count));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(SlotHoldsUnread(writer, unread));
    EXPECT_FALSE(unread);
    EXPECT_FALSE(SlotHoldsUnread(server, unread)) << "only a writer asks";
    CloseSlot(writer);
    CloseSlot(server);
}

TEST_F(SlotSocketTest, HandlesAreTableEntriesNotDescriptors)
{
    int server = OpenSlot(kSlot, true);
    int writer = OpenSlot(kSlot, false);
    ASSERT_GT(server, 0);
    ASSERT_GT(writer, 0);
    EXPECT_NE(server, writer);
    qint32 next = 5;
    qint32 count = 6;
    EXPECT_FALSE(SlotCounts(writer, next, count)) << "a writer cannot ask for the counts";
    EXPECT_EQ(next, 5);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(SendSlotMessage(server, "x"), 0) << "the server end does not write";

    const int closed = writer;
    CloseSlot(writer);
    EXPECT_EQ(SendSlotMessage(closed, "x"), 0);
    // A new handle is never one given out before in this run.
    int again = OpenSlot(kSlot, false);
    EXPECT_GT(again, closed);
    // Handle numbers that were never given out do nothing, 0 included.
    QByteArray message;
    EXPECT_FALSE(TakeSlotMessage(0, message));
    EXPECT_FALSE(TakeSlotMessage(again + 1000, message));
    CloseSlot(again);
    CloseSlot(server);
}

TEST_F(SlotSocketTest, MessageOfAnotherUserIsDropped)
{
    KORVAL_REQUIRE_ROOT_OR_SKIP("needs root to send as another user");
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    int server = OpenSlot(kSlot, true);
    ASSERT_GT(server, 0);
    const QByteArray path = MailslotSocketPath(kSlot).toUtf8();
    const sockaddr_un address = Address(QString::fromUtf8(path));
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Connected while still allowed into the folder, then sending as "nobody": the
        // credentials are those of the sender at the time of sending.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        if (::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        ::_exit(::send(fd, "intruder", 8, 0) == 8 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's message was not sent";

    int writer = OpenSlot(kSlot, false);
    ASSERT_EQ(SendSlotMessage(writer, "mine"), 4);
    EXPECT_EQ(TakeAll(server), QList<QByteArray>{"mine"});
    CloseSlot(writer);
    CloseSlot(server);
}
