#include "platform/ipc/socketdir.h"
#include "platform/ipc/socketutil.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace korval::ipc {
namespace {

bool IsSafeFolder(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
}

bool IsNamePart(const QString &part)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(part).hasMatch();
}

// The socket file of a name inside the folder, or "" when it would not fit a socket address.
QString SocketFile(const QString &fileName)
{
    const QString folder = SocketFolder();
    if (folder.isEmpty())
        return {};
    const QString path = folder + u'/' + fileName;
    if (path.toUtf8().size() >= int(sizeof(sockaddr_un::sun_path)))
        return {};
    return path;
}

// The user's state folder: $XDG_STATE_HOME when it is absolute, else the home folder +
// "/.local/state"; "" when there is no home folder.
QByteArray StateFolder()
{
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    if (state.startsWith('/'))
        return state;
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        passwd entry {};
        passwd *found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
            return {};
        home = found->pw_dir;
    }
    return home + "/.local/state";
}

// Makes the folder and its missing parents, each new one 0700.
bool MakeFolders(const QByteArray &folder)
{
    const qsizetype slash = folder.lastIndexOf('/');
    struct stat st {};
    if (slash > 0 && ::stat(folder.left(slash).constData(), &st) != 0 && !MakeFolders(folder.left(slash)))
        return false;
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

QString SocketFolder()
{
    // Without a runtime folder the sockets live under the user's own state folder, where no other
    // user can make the folder first (a fixed name in /tmp could be taken by anyone).
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray folder;
    if (!runtime.isEmpty() && runtime.startsWith('/')) {
        folder = runtime + "/korval";
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return {};
    } else {
        const QByteArray state = StateFolder();
        if (state.isEmpty())
            return {};
        folder = state + "/korval/run";
        if (!MakeFolders(folder))
            return {};
    }
    if (!IsSafeFolder(folder))
        return {};
    return QString::fromUtf8(folder);
}

void DropRelativeRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && !runtime.startsWith('/'))
        qunsetenv("XDG_RUNTIME_DIR");
}

QString MailslotSocketPath(const QString &slotName)
{
    static const QString prefix = QStringLiteral("\\\\.\\mailslot\\");
    if (!slotName.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    const QStringList parts = slotName.mid(prefix.size()).split(u'\\');
    for (const QString &part : parts)
        if (!IsNamePart(part))
            return {};
    return SocketFile(QStringLiteral("mailslot.") + parts.join(u'.').toLower());
}

QString ConversationSocketPath(const QString &service, const QString &topic)
{
    if (!IsNamePart(service) || !IsNamePart(topic))
        return {};
    return SocketFile(QStringLiteral("dde.") + service.toLower() + u'.' + topic.toLower());
}

FolderLockFile::FolderLockFile(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    if (!pattern.match(name).hasMatch()) {
        why_ = QStringLiteral("invalid lock name");
        return;
    }
    const QString folder = SocketFolder();
    if (folder.isEmpty()) {
        why_ = QStringLiteral("no private runtime folder can be used");
        return;
    }
    const QByteArray path = (folder + u'/' + name).toUtf8();
    // A holder removes the file as it lets go: a lock taken on a file that has just gone from
    // the folder (opened before its holder removed it) is no lock, so open the name again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            why_ = QString::fromUtf8(path) + QStringLiteral(": ") + detail::ErrnoText(errno);
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            why_ = QString::fromUtf8(path) + QStringLiteral(": not a file of this user");
            ::close(fd);
            return;
        }
        int rc;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            const int error = errno;
            heldByAnother_ = error == EWOULDBLOCK;
            why_ = heldByAnother_ ? QStringLiteral("held by another process") : detail::ErrnoText(error);
            ::close(fd);
            return;
        }
        struct stat named {};
        if (::lstat(path.constData(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
            fd_ = fd;
            path_ = path;
            return;
        }
        ::close(fd);
    }
    why_ = QString::fromUtf8(path) + QStringLiteral(": removed and made again while it was taken");
}

FolderLockFile::~FolderLockFile()
{
    if (fd_ < 0)
        return;
    // Removed while still held, so that nobody takes the file that is going.
    ::unlink(path_.constData());
    ::close(fd_);
}

namespace detail {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void CloseDescriptor(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

namespace {

// Holds an exclusive lock of the socket folder while a name is checked and bound, so that two
// servers that both find a stale socket cannot remove each other's fresh one.
class FolderLock {
public:
    explicit FolderLock(const QByteArray &folder)
        : fd_(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() { CloseDescriptor(fd_); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_;
};

sockaddr_un AddressOf(const QByteArray &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

// True when the socket file is left over: nobody accepts on it.
bool IsStaleSocket(const sockaddr_un &address, int type)
{
    const int probe = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    const int rc = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = errno;
    CloseDescriptor(probe);
    return rc != 0 && error == ECONNREFUSED;
}

} // namespace

int BindServerSocket(const QString &path, int type, QString &error)
{
    const QByteArray file = path.toUtf8();
    if (path.isEmpty() || file.size() >= int(sizeof(sockaddr_un::sun_path))) {
        error = QStringLiteral("invalid socket name");
        return -1;
    }
    const sockaddr_un address = AddressOf(file);
    const FolderLock lock(file.left(file.lastIndexOf('/')));

    struct stat st {};
    if (::lstat(file.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = QStringLiteral("a file that is not a socket holds the name");
            return -1;
        }
        if (!IsStaleSocket(address, type)) {
            error = QStringLiteral("the name is in use");
            return -1;
        }
        ::unlink(file.constData());
    }

    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = ErrnoText(errno);
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(file.constData(), 0600) != 0
        || (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
        error = ErrnoText(errno);
        CloseDescriptor(fd);
        return -1;
    }
    return fd;
}

} // namespace detail
} // namespace korval::ipc
