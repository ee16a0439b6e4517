// The size bound of a mailslot message holds to the byte, also for a datagram of a program
// that does not keep it.
#include "ipc_fixture.h"
#include "platform/ipc/slotsocket.h"
#include "platform/ipc/socketdir.h"

#include <unistd.h>

using namespace korval::ipc;

namespace {

using SlotBoundTest = RuntimeFolderTest;

TEST_F(SlotBoundTest, ADatagramOneByteOverTheBoundIsDropped)
{
    const QString slot = QStringLiteral("\\\\.\\mailslot\\wxlookup\\slot9");
    int server = OpenSlot(slot, true);
    ASSERT_GT(server, 0);
    const sockaddr_un address = Address(MailslotSocketPath(slot));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    for (const QByteArray &bytes : {QByteArray(MaxSlotMessageBytes + 1, 'x'),
                                    QByteArray(MaxSlotMessageBytes, 'y')})
        ASSERT_EQ(::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                           reinterpret_cast<const sockaddr *>(&address), sizeof address),
                  bytes.size());
    ::close(fd);

    qint32 next = 0;
    qint32 count = 0;
    ASSERT_TRUE(SlotCounts(server, next, count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(next, MaxSlotMessageBytes);
    QByteArray message;
    ASSERT_TRUE(TakeSlotMessage(server, message));
    EXPECT_EQ(message, QByteArray(MaxSlotMessageBytes, 'y'));
    CloseSlot(server);
}

} // namespace
