// The conversation layer that stands in for DDE, on real stream sockets: a server on the
// test's event loop, a client on a thread of its own (it waits synchronously).
#include "ipc_fixture.h"
#include "platform/ipc/conversation.h"
#include "platform/ipc/socketdir.h"
#include "tests/support/require_root.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <vector>
#include <functional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace korval::ipc;

namespace {

const QString kService = QStringLiteral("TestSvc");
const QString kTopic = QStringLiteral("Orders");

// Runs the client part on its own thread while the server's event loop turns here.
void WithClient(const std::function<void()> &client)
{
    std::atomic<bool> done = false;
    std::thread thread([&] {
        client();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    thread.join();
}

class ConversationTest : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        handlers_.execute = [this](const QString &command) {
            log_ << QStringLiteral("E:") + command;
            return true;
        };
        handlers_.request = [this](const QString &item, QString &answer) {
            log_ << QStringLiteral("R:") + item;
            answer = QStringLiteral("answer to ") + item;
            return item != QStringLiteral("refused");
        };
        handlers_.poke = [this](const QString &item, const QString &value) {
            log_ << QStringLiteral("P:") + item + u'=' + value;
            return true;
        };
    }

    ConversationServer::Handlers handlers_;
    QStringList log_;
};

} // namespace

TEST_F(ConversationTest, MainWindowNamesMapIntoThePrivateFolder)
{
    EXPECT_EQ(ConversationSocketPath(MainWindowService, MainWindowTopic),
              SocketFolder() + QStringLiteral("/dde.tavolylookup.lookup"));
    EXPECT_EQ(ConversationSocketPath(QStringLiteral("Goldmine"), QStringLiteral("Data")),
              ConversationSocketPath(QStringLiteral("GOLDMINE"), QStringLiteral("data")));
    for (const auto &[service, topic] : {std::pair{"", "Data"}, {"Goldmine", ""}, {"Gold.mine", "Data"},
                                         {"../x", "Data"}, {"Goldmine", "Da/ta"}})
        EXPECT_EQ(ConversationSocketPath(QString::fromLatin1(service), QString::fromLatin1(topic)), QString());
}

TEST_F(ConversationTest, ExecuteRequestAndPokeArriveInOrderWithTheirTexts)
{
    ConversationServer server;
    ASSERT_TRUE(server.Listen(kService, kTopic, handlers_)) << server.ErrorText().toStdString();
    const QString command = QStringLiteral("/play:T|ZZ99|Orders £€|-1|,,ZZ98 7XY");
    bool executed = false;
    bool requested = false;
    bool refused = true;
    bool poked = false;
    QString answer;
    QString refusal;
    WithClient([&] {
        ConversationClient client;
        if (!client.Connect(kService, kTopic))
            return;
        executed = client.Execute(command);
        requested = client.Request(QStringLiteral("Name"), answer);
        QString ignored;
        refused = client.Request(QStringLiteral("refused"), ignored);
        refusal = client.ErrorText();
        poked = client.Poke(QStringLiteral("Address"), QStringLiteral("1 Mill Lane"));
    });
    EXPECT_TRUE(executed);
    EXPECT_TRUE(requested);
    EXPECT_EQ(answer, QStringLiteral("answer to Name"));
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_TRUE(poked) << "a refused transfer leaves the conversation open";
    EXPECT_EQ(log_, (QStringList{QStringLiteral("E:") + command, QStringLiteral("R:Name"),
                                 QStringLiteral("R:refused"), QStringLiteral("P:Address=1 Mill Lane")}));
}

TEST_F(ConversationTest, NoServerRefusedOpenAndMissingHandlersFail)
{
    bool connected = true;
    QString error;
    WithClient([&] {
        ConversationClient client;
        connected = client.Connect(kService, kTopic);
        error = client.ErrorText();
        connected = connected || client.Execute(QStringLiteral("x"));
    });
    EXPECT_FALSE(connected);
    EXPECT_FALSE(error.isEmpty());

    ConversationServer server;
    ConversationServer::Handlers refusing;
    int opens = 0;
    refusing.open = [&] {
        ++opens;
        return false;
    };
    ASSERT_TRUE(server.Listen(kService, kTopic, refusing));
    WithClient([&] {
        ConversationClient client;
        connected = client.Connect(kService, kTopic);
    });
    EXPECT_FALSE(connected);
    EXPECT_EQ(opens, 1);

    // A server with no handlers takes the conversation and refuses every transfer.
    ASSERT_TRUE(server.Listen(kService, kTopic, {}));
    bool executed = true;
    WithClient([&] {
        ConversationClient client;
        connected = client.Connect(kService, kTopic);
        executed = client.Execute(QStringLiteral("x"));
    });
    EXPECT_TRUE(connected);
    EXPECT_FALSE(executed);
}

TEST_F(ConversationTest, StaleSocketIsReusedAndCloseRemovesTheSocket)
{
    const QString path = ConversationSocketPath(kService, kTopic);
    {
        const sockaddr_un address = Address(path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    ConversationServer server;
    ASSERT_TRUE(server.Listen(kService, kTopic, handlers_)) << server.ErrorText().toStdString();
    ConversationServer second;
    EXPECT_FALSE(second.Listen(kService, kTopic, handlers_)) << "a served name is not taken over";
    server.Close();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ConversationTest, TransferTimesOutWhileTheServerIsBusy)
{
    ConversationServer server;
    std::atomic<bool> clientGaveUp = false;
    ConversationServer::Handlers slow;
    slow.execute = [&](const QString &) {
        // A handler that runs its own event loop (a message box, say) until the client has
        // given up waiting.
        while (!clientGaveUp)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return true;
    };
    ASSERT_TRUE(server.Listen(kService, kTopic, slow));
    bool executed = true;
    bool stillConnected = true;
    QString error;
    WithClient([&] {
        ConversationClient client;
        client.SetTimeout(300);
        if (!client.Connect(kService, kTopic))
            return;
        executed = client.Execute(QStringLiteral("call up"));
        error = client.ErrorText();
        stillConnected = client.IsConnected();
        clientGaveUp = true;
    });
    EXPECT_FALSE(executed);
    EXPECT_EQ(error, QStringLiteral("transfer timed out"));
    EXPECT_FALSE(stillConnected);
}

TEST_F(ConversationTest, OversizedFrameEndsTheConversation)
{
    ConversationServer server;
    ASSERT_TRUE(server.Listen(kService, kTopic, handlers_));
    const QByteArray path = ConversationSocketPath(kService, kTopic).toUtf8();
    ssize_t endOfStream = -1;
    bool tooLong = true;
    WithClient([&] {
        ConversationClient client;
        tooLong = client.Execute(QString(MaxConversationFrameBytes, u'x'));
        const sockaddr_un address = Address(QString::fromUtf8(path));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return;
        char buffer[64];
        ::recv(fd, buffer, sizeof buffer, 0);  // the opening frame
        const unsigned char header[4] = {0x7f, 0xff, 0xff, 0xff};
        ::send(fd, header, sizeof header, MSG_NOSIGNAL);
        endOfStream = ::recv(fd, buffer, sizeof buffer, 0);
        ::close(fd);
    });
    EXPECT_FALSE(tooLong);
    EXPECT_EQ(endOfStream, 0) << "the server hangs up on a frame above the bound";
    EXPECT_TRUE(log_.isEmpty());
}

TEST_F(ConversationTest, ClientOfAnotherUserIsHungUpOn)
{
    KORVAL_REQUIRE_ROOT_OR_SKIP("needs root to connect as another user");
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ConversationServer server;
    ASSERT_TRUE(server.Listen(kService, kTopic, handlers_));
    // Let the other user reach the socket, so that only the peer check stands in the way.
    const QString path = ConversationSocketPath(kService, kTopic);
    const QByteArray folder = SocketFolder().toUtf8();
    ::chmod(runtime_.path().toUtf8().constData(), 0711);
    ::chmod(folder.constData(), 0711);
    ::chmod(path.toUtf8().constData(), 0666);
    const sockaddr_un address = Address(path);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        const unsigned char frame[] = {0, 0, 0, 6, 'E', 0, 0, 0, 1, 'x'};
        ::send(fd, frame, sizeof frame, MSG_NOSIGNAL);
        char buffer[64];
        // Hung up on (end of stream, or a reset as the frame was never read), nothing sent.
        ::_exit(::recv(fd, buffer, sizeof buffer, 0) <= 0 ? 0 : 4);
    }
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ::chmod(folder.constData(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(log_.isEmpty());
}

namespace {

// A caller that connects, reads the opening frame and then sends only `bytes` (nothing, or half
// a frame). -1 when it could not connect.
int QuietCaller(const QString &socketPath, const QByteArray &bytes)
{
    const sockaddr_un address = Address(socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return -1;
    char opening[16];
    if (::recv(fd, opening, sizeof opening, 0) <= 0 ||
        (!bytes.isEmpty() && ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Half of an Execute frame: the length says 6 bytes follow, 2 do.
const QByteArray kHalfFrame("\x00\x00\x00\x06" "E\x00", 6);

} // namespace

TEST_F(ConversationTest, QuietConversationsNeverLockACallerOut)
{
    ConversationServer server;
    ASSERT_TRUE(server.Listen(kService, kTopic, handlers_));
    const QString path = ConversationSocketPath(kService, kTopic);
    std::vector<int> quiet;
    bool executed = false;
    QString error;
    WithClient([&] {
        // Every place taken: twelve callers that send nothing, four that stop halfway.
        for (int i = 0; i < 16; ++i)
            quiet.push_back(QuietCaller(path, i < 12 ? QByteArray() : kHalfFrame));
        ConversationClient client;
        executed = client.Connect(kService, kTopic) && client.Execute(QStringLiteral("call up"));
        error = client.ErrorText();
    });
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), -1), 0);
    EXPECT_TRUE(executed) << error.toStdString();
    EXPECT_EQ(log_, QStringList{QStringLiteral("E:call up")});
    for (const int fd : quiet)
        ::close(fd);
}

TEST_F(ConversationTest, StalledConversationsAreClosedAndWorkingOnesKept)
{
    ConversationServer server;
    server.SetStallLimit(1000);
    ASSERT_TRUE(server.Listen(kService, kTopic, handlers_));
    const QString path = ConversationSocketPath(kService, kTopic);
    ssize_t silentEnd = -1;
    ssize_t halfEnd = -1;
    bool first = false;
    bool second = false;
    WithClient([&] {
        ConversationClient working;
        first = working.Connect(kService, kTopic) && working.Execute(QStringLiteral("one"));
        const int silent = QuietCaller(path, {});
        const int half = QuietCaller(path, kHalfFrame);
        // The server hangs up on both (the receive waits for it, bounded by the test's time-out).
        char buffer[16];
        silentEnd = ::recv(silent, buffer, sizeof buffer, 0);
        halfEnd = ::recv(half, buffer, sizeof buffer, 0);
        ::close(silent);
        ::close(half);
        // Quiet between whole frames for longer than the limit: still open.
        second = working.Execute(QStringLiteral("two"));
    });
    EXPECT_TRUE(first);
    EXPECT_EQ(silentEnd, 0);
    EXPECT_EQ(halfEnd, 0);
    EXPECT_TRUE(second);
    EXPECT_EQ(log_, (QStringList{QStringLiteral("E:one"), QStringLiteral("E:two")}));
}
