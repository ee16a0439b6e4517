#include "platform/ipc/slotsocket.h"
#include "platform/ipc/socketdir.h"
#include "platform/ipc/socketutil.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace korval::ipc {
namespace {

// The messages a server end keeps taken from its socket; the rest wait in the socket, whose
// writers then wait in turn.
constexpr size_t kMaxQueued = 256;
// How long a writer waits for room in a slot whose reader is busy.
constexpr int kSendTimeoutSeconds = 5;

thread_local QString lastError;

struct Slot {
    int fd = -1;
    bool server = false;
    QByteArray path;            // the socket file of a server end
    std::mutex mutex;           // guards queue and the reads of fd
    std::deque<QByteArray> queue;

    ~Slot()
    {
        detail::CloseDescriptor(fd);
        if (server && !path.isEmpty())
            ::unlink(path.constData());
    }
};

std::mutex tableMutex;
std::map<int, std::shared_ptr<Slot>> table;
int nextHandle = 1;

std::shared_ptr<Slot> Find(int handle)
{
    std::lock_guard lock(tableMutex);
    const auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
}

int Register(std::shared_ptr<Slot> slot)
{
    std::lock_guard lock(tableMutex);
    while (nextHandle <= 0 || table.count(nextHandle))
        nextHandle = nextHandle <= 0 ? 1 : nextHandle + 1;
    const int handle = nextHandle++;
    table.emplace(handle, std::move(slot));
    return handle;
}

// Moves the waiting messages of the socket into the queue (slot mutex held).
void Drain(Slot &slot)
{
    static thread_local std::vector<char> buffer(MaxSlotMessageBytes + 1);
    const uid_t self = ::getuid();
    while (slot.queue.size() < kMaxQueued) {
        iovec io {buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(slot.fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bool fromSelf = false;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials {};
                std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                fromSelf = credentials.uid == self;
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // Descriptors are never part of a message: close any that came along.
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    detail::CloseDescriptor(fd);
                }
            }
        }
        // The buffer holds one byte more than a message may: a message of exactly that size
        // is not truncated, but it is too long all the same.
        if (!fromSelf || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || n > MaxSlotMessageBytes)
            continue;
        slot.queue.emplace_back(buffer.data(), int(n));
    }
}

int OpenServer(const QString &path)
{
    QString error;
    const int fd = detail::BindServerSocket(path, SOCK_DGRAM, error);
    if (fd < 0) {
        lastError = error;
        return 0;
    }
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        lastError = detail::ErrnoText(errno);
        detail::CloseDescriptor(fd);
        ::unlink(path.toUtf8().constData());
        return 0;
    }
    auto slot = std::make_shared<Slot>();
    slot->fd = fd;
    slot->server = true;
    slot->path = path.toUtf8();
    return Register(std::move(slot));
}

int OpenWriter(const QString &path)
{
    const QByteArray file = path.toUtf8();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        lastError = detail::ErrnoText(errno);
        return 0;
    }
    const timeval timeout {kSendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        lastError = detail::ErrnoText(errno);
        detail::CloseDescriptor(fd);
        return 0;
    }
    auto slot = std::make_shared<Slot>();
    slot->fd = fd;
    return Register(std::move(slot));
}

} // namespace

int OpenSlot(const QString &slotName, bool asServer)
{
    const QString path = MailslotSocketPath(slotName);
    if (path.isEmpty()) {
        lastError = QStringLiteral("not a mailslot name, or no private socket folder");
        return 0;
    }
    return asServer ? OpenServer(path) : OpenWriter(path);
}

void CloseSlot(int &handle)
{
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(tableMutex);
        const auto it = table.find(handle);
        if (it != table.end()) {
            slot = std::move(it->second);
            table.erase(it);
        }
    }
    handle = 0;
}

bool SlotCounts(int handle, qint32 &nextSize, qint32 &messageCount)
{
    const auto slot = Find(handle);
    if (!slot || !slot->server) {
        lastError = QStringLiteral("not the server end of a mailslot");
        return false;
    }
    std::lock_guard lock(slot->mutex);
    Drain(*slot);
    messageCount = qint32(slot->queue.size());
    nextSize = slot->queue.empty() ? SlotNoMessage : qint32(slot->queue.front().size());
    return true;
}

bool SlotHoldsUnread(int handle, bool &unread)
{
    const auto slot = Find(handle);
    if (!slot || slot->server) {
        lastError = QStringLiteral("not the writer end of a mailslot");
        return false;
    }
    // A datagram is charged to its sender's socket until its receiver takes it.
    int bytes = 0;
    if (::ioctl(slot->fd, SIOCOUTQ, &bytes) != 0) {
        lastError = detail::ErrnoText(errno);
        return false;
    }
    unread = bytes > 0;
    return true;
}

bool TakeSlotMessage(int handle, QByteArray &message)
{
    const auto slot = Find(handle);
    if (!slot || !slot->server) {
        lastError = QStringLiteral("not the server end of a mailslot");
        return false;
    }
    std::lock_guard lock(slot->mutex);
    Drain(*slot);
    if (slot->queue.empty())
        return false;
    message = std::move(slot->queue.front());
    slot->queue.pop_front();
    return true;
}

qint64 SendSlotMessage(int handle, const QByteArray &message)
{
    const auto slot = Find(handle);
    if (!slot || slot->server) {
        lastError = QStringLiteral("not the writer end of a mailslot");
        return 0;
    }
    if (message.size() > MaxSlotMessageBytes) {
        lastError = QStringLiteral("the message is longer than the %1 bytes a slot carries").arg(MaxSlotMessageBytes);
        return 0;
    }
    for (;;) {
        const ssize_t n = ::send(slot->fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            lastError = QStringLiteral("the slot stayed full for %1 seconds: its reader takes no messages")
                            .arg(kSendTimeoutSeconds);
            return 0;
        }
        if (errno != EINTR) {
            lastError = detail::ErrnoText(errno);
            return 0;
        }
    }
}

QString SlotErrorText()
{
    return lastError;
}

} // namespace korval::ipc
