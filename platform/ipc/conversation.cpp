#include "platform/ipc/conversation.h"
#include "platform/ipc/socketdir.h"
#include "platform/ipc/socketutil.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace korval::ipc {
namespace {

// Conversations one server takes at a time, and the reply bytes it keeps for a slow reader.
constexpr size_t kMaxConversations = 16;
constexpr int kMaxPendingReplyBytes = 4 * MaxConversationFrameBytes;

using Clock = std::chrono::steady_clock;

void PutU32(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

quint32 GetU32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

// A whole frame with its length, or an empty array when it would be too long.
QByteArray EncodeFrame(char kind, const QString &item, const QString &value)
{
    const QByteArray itemBytes = item.toUtf8();
    const QByteArray valueBytes = value.toUtf8();
    const qint64 length = 5 + qint64(itemBytes.size()) + valueBytes.size();
    if (length > MaxConversationFrameBytes)
        return {};
    QByteArray frame;
    frame.reserve(int(length) + 4);
    PutU32(frame, quint32(length));
    frame.append(kind);
    PutU32(frame, quint32(itemBytes.size()));
    frame.append(itemBytes).append(valueBytes);
    return frame;
}

bool DecodeFrame(const QByteArray &payload, char &kind, QString &item, QString &value)
{
    if (payload.size() < 5)
        return false;
    const quint32 itemLength = GetU32(payload.constData() + 1);
    if (itemLength > quint32(payload.size() - 5))
        return false;
    kind = payload.at(0);
    item = QString::fromUtf8(payload.constData() + 5, int(itemLength));
    value = QString::fromUtf8(payload.constData() + 5 + itemLength, payload.size() - 5 - int(itemLength));
    return true;
}

// Takes one whole frame's payload off the front of the buffer. -1: the buffer holds a frame
// that is too long; 0: not yet complete; 1: taken.
int TakeFrame(QByteArray &buffer, QByteArray &payload)
{
    if (buffer.size() < 4)
        return 0;
    const quint32 length = GetU32(buffer.constData());
    if (length > quint32(MaxConversationFrameBytes))
        return -1;
    if (quint32(buffer.size() - 4) < length)
        return 0;
    payload = buffer.mid(4, int(length));
    buffer.remove(0, int(length) + 4);
    return 1;
}

bool PeerIsSelf(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == ::getuid();
}

} // namespace

// ---- server ----------------------------------------------------------------------------------

namespace {

struct Connection {
    int fd = -1;
    QByteArray in;
    QByteArray out;
    QSocketNotifier *reader = nullptr;
    QSocketNotifier *writer = nullptr;
    bool dead = false;
    bool framed = false;     // has sent one whole frame
    bool inHandler = false;  // a handler runs for it
    QElapsedTimer quiet;     // since it connected or last sent a byte
};

} // namespace

struct ConversationServer::Private {
    ConversationServer *q = nullptr;
    int listenFd = -1;
    QByteArray path;
    QSocketNotifier *acceptor = nullptr;
    Handlers handlers;
    QString error;
    std::vector<std::shared_ptr<Connection>> connections;
    int stallLimitMs = DefaultStallLimitMs;
    QTimer *watch = nullptr;

    void Accept();
    bool MakeRoom();
    void DropStalled();
    void Readable(const std::shared_ptr<Connection> &c);
    void Writable(const std::shared_ptr<Connection> &c);
    void Handle(const std::shared_ptr<Connection> &c, const QByteArray &payload);
    void Send(const std::shared_ptr<Connection> &c, const QByteArray &frame);
    void Drop(const std::shared_ptr<Connection> &c);
};

void ConversationServer::Private::Accept()
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!PeerIsSelf(fd) || (connections.size() >= kMaxConversations && !MakeRoom())) {
            detail::CloseDescriptor(fd);
            continue;
        }
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        c->quiet.start();
        connections.push_back(c);
        if (!watch->isActive())
            watch->start();
        const bool taken = !handlers.open || handlers.open();
        if (c->dead)
            continue;
        if (!taken) {
            const QByteArray refusal = EncodeFrame('N', {}, QStringLiteral("conversation refused"));
            ::send(fd, refusal.constData(), size_t(refusal.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            Drop(c);
            continue;
        }
        std::weak_ptr<Connection> weak = c;
        c->reader = new QSocketNotifier(fd, QSocketNotifier::Read, q);
        QObject::connect(c->reader, &QSocketNotifier::activated, q, [this, weak] {
            if (auto live = weak.lock())
                Readable(live);
        });
        c->writer = new QSocketNotifier(fd, QSocketNotifier::Write, q);
        c->writer->setEnabled(false);
        QObject::connect(c->writer, &QSocketNotifier::activated, q, [this, weak] {
            if (auto live = weak.lock())
                Writable(live);
        });
        Send(c, EncodeFrame('A', {}, {}));
    }
}

// A new caller takes the place of the conversation that has been quiet longest, unless every
// conversation is inside a handler.
bool ConversationServer::Private::MakeRoom()
{
    std::shared_ptr<Connection> quietest;
    for (const auto &c : connections)
        if (!c->inHandler && (!quietest || c->quiet.elapsed() > quietest->quiet.elapsed()))
            quietest = c;
    if (!quietest)
        return false;
    Drop(quietest);
    return true;
}

// A conversation that has sent nothing since it connected, or stopped halfway through a frame,
// is closed once it has been quiet for the stall limit. One between whole frames stays open.
void ConversationServer::Private::DropStalled()
{
    const auto current = connections;
    for (const auto &c : current)
        if (!c->inHandler && (!c->framed || !c->in.isEmpty()) && c->quiet.elapsed() >= stallLimitMs)
            Drop(c);
    if (connections.empty())
        watch->stop();
}

void ConversationServer::Private::Readable(const std::shared_ptr<Connection> &c)
{
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            c->in.append(buffer, int(n));
            c->quiet.restart();
            if (c->in.size() > MaxConversationFrameBytes + 4)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            Drop(c);
            return;
        }
        break;
    }
    QByteArray payload;
    for (;;) {
        const int taken = TakeFrame(c->in, payload);
        if (taken < 0) {
            Drop(c);
            return;
        }
        if (taken == 0)
            return;
        Handle(c, payload);
        if (c->dead)
            return;
    }
}

void ConversationServer::Private::Handle(const std::shared_ptr<Connection> &c, const QByteArray &payload)
{
    char kind = 0;
    QString item;
    QString value;
    if (!DecodeFrame(payload, kind, item, value)) {
        Drop(c);
        return;
    }
    // A handler may run a nested event loop: this conversation waits until it returns.
    c->framed = true;
    c->inHandler = true;
    c->reader->setEnabled(false);
    bool accepted = false;
    QString answer;
    switch (kind) {
    case 'E':
        accepted = handlers.execute && handlers.execute(item);
        break;
    case 'R':
        accepted = handlers.request && handlers.request(item, answer);
        break;
    case 'P':
        accepted = handlers.poke && handlers.poke(item, value);
        break;
    default:
        break;
    }
    c->inHandler = false;
    if (c->dead)
        return;
    c->quiet.restart();
    c->reader->setEnabled(true);
    QByteArray reply = accepted ? EncodeFrame('A', {}, answer) : QByteArray();
    if (reply.isEmpty())
        reply = EncodeFrame('N', {}, accepted ? QStringLiteral("answer too long")
                                              : QStringLiteral("transfer refused"));
    Send(c, reply);
}

void ConversationServer::Private::Send(const std::shared_ptr<Connection> &c, const QByteArray &frame)
{
    c->out.append(frame);
    Writable(c);
}

void ConversationServer::Private::Writable(const std::shared_ptr<Connection> &c)
{
    while (!c->out.isEmpty()) {
        const ssize_t n = ::send(c->fd, c->out.constData(), size_t(c->out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c->out.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        Drop(c);
        return;
    }
    if (c->out.size() > kMaxPendingReplyBytes) {
        Drop(c);
        return;
    }
    c->writer->setEnabled(!c->out.isEmpty());
}

void ConversationServer::Private::Drop(const std::shared_ptr<Connection> &c)
{
    if (c->dead)
        return;
    c->dead = true;
    for (QSocketNotifier *notifier : {c->reader, c->writer})
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    c->reader = c->writer = nullptr;
    detail::CloseDescriptor(c->fd);
    c->fd = -1;
    std::erase(connections, c);
}

ConversationServer::ConversationServer(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->watch = new QTimer(this);
    d->watch->setInterval(std::max(50, d->stallLimitMs / 4));
    connect(d->watch, &QTimer::timeout, this, [this] { d->DropStalled(); });
}

void ConversationServer::SetStallLimit(int milliseconds)
{
    d->stallLimitMs = milliseconds > 0 ? milliseconds : DefaultStallLimitMs;
    d->watch->setInterval(std::max(50, d->stallLimitMs / 4));
}

ConversationServer::~ConversationServer()
{
    Close();
}

bool ConversationServer::Listen(const QString &service, const QString &topic, Handlers handlers)
{
    Close();
    const QString path = ConversationSocketPath(service, topic);
    if (path.isEmpty()) {
        d->error = QStringLiteral("service or topic name not usable, or no private socket folder");
        return false;
    }
    const int fd = detail::BindServerSocket(path, SOCK_STREAM, d->error);
    if (fd < 0)
        return false;
    d->listenFd = fd;
    d->path = path.toUtf8();
    d->handlers = std::move(handlers);
    d->acceptor = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(d->acceptor, &QSocketNotifier::activated, this, [this] { d->Accept(); });
    d->error.clear();
    return true;
}

void ConversationServer::Close()
{
    while (!d->connections.empty())
        d->Drop(d->connections.back());
    if (d->acceptor) {
        d->acceptor->setEnabled(false);
        d->acceptor->deleteLater();
        d->acceptor = nullptr;
    }
    if (d->listenFd >= 0) {
        detail::CloseDescriptor(d->listenFd);
        ::unlink(d->path.constData());
        d->listenFd = -1;
    }
}

bool ConversationServer::IsListening() const
{
    return d->listenFd >= 0;
}

QString ConversationServer::ErrorText() const
{
    return d->error;
}

// ---- client ----------------------------------------------------------------------------------

namespace {

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// Waits until the descriptor is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p {fd, events, 0};
        const int rc = ::poll(&p, 1, RemainingMs(deadline));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

bool WriteAll(int fd, const QByteArray &data, Clock::time_point deadline, QString &error)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline)) {
                error = QStringLiteral("transfer timed out");
                return false;
            }
            continue;
        }
        error = QStringLiteral("conversation lost: ") + detail::ErrnoText(errno);
        return false;
    }
    return true;
}

bool ReadFrame(int fd, QByteArray &payload, Clock::time_point deadline, QString &error)
{
    QByteArray buffer;
    char chunk[8192];
    for (;;) {
        const int taken = TakeFrame(buffer, payload);
        if (taken > 0)
            return true;
        if (taken < 0) {
            error = QStringLiteral("answer too long");
            return false;
        }
        // Read no further than the end of this frame.
        qsizetype want = 4 - buffer.size();
        if (want <= 0)
            want = qsizetype(GetU32(buffer.constData())) + 4 - buffer.size();
        const ssize_t n = ::recv(fd, chunk, size_t(std::min<qsizetype>(want, sizeof chunk)), MSG_DONTWAIT);
        if (n > 0) {
            buffer.append(chunk, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLIN, deadline)) {
                error = QStringLiteral("transfer timed out");
                return false;
            }
            continue;
        }
        error = n == 0 ? QStringLiteral("the conversation was ended by the server")
                       : QStringLiteral("conversation lost: ") + detail::ErrnoText(errno);
        return false;
    }
}

} // namespace

ConversationClient::ConversationClient() = default;

ConversationClient::~ConversationClient()
{
    Disconnect();
}

bool ConversationClient::Connect(const QString &service, const QString &topic)
{
    Disconnect();
    const QString path = ConversationSocketPath(service, topic);
    if (path.isEmpty()) {
        error_ = QStringLiteral("service or topic name not usable, or no private socket folder");
        return false;
    }
    const QByteArray file = path.toUtf8();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = detail::ErrnoText(errno);
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        // A full backlog: the server is busy; try again until the time-out.
        if (errno == EAGAIN && RemainingMs(deadline) > 0) {
            ::usleep(10000);
            continue;
        }
        error_ = QStringLiteral("no conversation with %1|%2: %3").arg(service, topic, detail::ErrnoText(errno));
        detail::CloseDescriptor(fd);
        return false;
    }
    QByteArray payload;
    char kind = 0;
    QString item;
    QString value;
    if (!PeerIsSelf(fd)) {
        error_ = QStringLiteral("the server of %1|%2 runs as another user").arg(service, topic);
    } else if (ReadFrame(fd, payload, deadline, error_)) {
        if (!DecodeFrame(payload, kind, item, value)) {
            error_ = QStringLiteral("malformed answer");
        } else if (kind == 'A') {
            fd_ = fd;
            error_.clear();
            return true;
        } else {
            error_ = QStringLiteral("conversation refused by %1|%2").arg(service, topic);
        }
    }
    detail::CloseDescriptor(fd);
    return false;
}

void ConversationClient::Disconnect()
{
    detail::CloseDescriptor(fd_);
    fd_ = -1;
}

bool ConversationClient::IsConnected() const
{
    return fd_ >= 0;
}

bool ConversationClient::Execute(const QString &command)
{
    return Transfer('E', command, {}, nullptr);
}

bool ConversationClient::Request(const QString &item, QString &answer)
{
    return Transfer('R', item, {}, &answer);
}

bool ConversationClient::Poke(const QString &item, const QString &value)
{
    return Transfer('P', item, value, nullptr);
}

void ConversationClient::SetTimeout(int milliseconds)
{
    timeoutMs_ = milliseconds > 0 ? milliseconds : DefaultTransferTimeoutMs;
}

QString ConversationClient::ErrorText() const
{
    return error_;
}

bool ConversationClient::Transfer(char kind, const QString &item, const QString &value, QString *answer)
{
    if (fd_ < 0) {
        error_ = QStringLiteral("no conversation");
        return false;
    }
    const QByteArray frame = EncodeFrame(kind, item, value);
    if (frame.isEmpty()) {
        error_ = QStringLiteral("transfer longer than %1 bytes").arg(MaxConversationFrameBytes);
        return false;
    }
    error_.clear();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    QByteArray payload;
    char replyKind = 0;
    QString replyItem;
    QString replyValue;
    if (!WriteAll(fd_, frame, deadline, error_) || !ReadFrame(fd_, payload, deadline, error_)
        || !DecodeFrame(payload, replyKind, replyItem, replyValue)) {
        if (error_.isEmpty())
            error_ = QStringLiteral("malformed answer");
        Disconnect();
        return false;
    }
    if (replyKind != 'A') {
        error_ = replyValue.isEmpty() ? QStringLiteral("transfer refused") : replyValue;
        return false;
    }
    if (answer)
        *answer = replyValue;
    error_.clear();
    return true;
}

} // namespace korval::ipc
