#include "platform/store/storefile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QtGlobal>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korval::store::detail {

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// A replacement's temporary file: ".tmp-" + the writer's process id + "-" + six characters
// (files of older versions have no process id).
const QRegularExpression &StoreTemporaryName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.tmp-(?:([0-9]+)-)?[A-Za-z0-9]{6}$"));
    return pattern;
}

constexpr time_t StaleAfterSeconds = 60 * 60;
constexpr time_t WriterGoneAfterSeconds = 10;

QMutex noticeMutex;

NoticeHandler &Handler()
{
    static NoticeHandler handler;
    return handler;
}

} // namespace

void SetNoticeHandler(NoticeHandler handler)
{
    QMutexLocker lock(&noticeMutex);
    Handler() = std::move(handler);
}

void Notice(const QString &text)
{
    NoticeHandler handler;
    {
        QMutexLocker lock(&noticeMutex);
        handler = Handler();
    }
    if (handler)
        handler(text);
    else
        qWarning("%s", qPrintable(text));
}

bool IsStaleTemporaryFile(const QString &path, qint64 writerPid)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return false;
    const time_t age = ::time(nullptr) - st.st_mtime;
    if (age > StaleAfterSeconds)
        return true;
    if (writerPid <= 0 || writerPid == ::getpid() || age < WriterGoneAfterSeconds)
        return false;
    return ::kill(pid_t(writerPid), 0) != 0 && errno == ESRCH;
}

int RemoveStaleTemporaryFiles(const QString &folder, const QRegularExpression &ours, bool subfolders)
{
    int removed = 0;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            if (subfolders)
                removed += RemoveStaleTemporaryFiles(entry.filePath(), ours, true);
            continue;
        }
        const QRegularExpressionMatch match = ours.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        const qint64 writer = match.lastCapturedIndex() >= 1 ? match.captured(1).toLongLong() : 0;
        if (IsStaleTemporaryFile(entry.filePath(), writer) && ::unlink(Native(entry.filePath()).constData()) == 0)
            ++removed;
    }
    return removed;
}

void RemoveStaleTemporaryFilesOnce(const QString &folder)
{
    static QMutex mutex;
    static QSet<QString> done;
    {
        QMutexLocker lock(&mutex);
        if (folder.isEmpty() || done.contains(folder))
            return;
        done.insert(folder);
    }
    RemoveStaleTemporaryFiles(folder, StoreTemporaryName(), true);
}

bool WriteAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

std::optional<QByteArray> ReadWholeFile(const QString &path, qint64 maxBytes, QString *why)
{
    const auto fail = [&](const QString &reason) -> std::optional<QByteArray> {
        if (why)
            *why = path + QStringLiteral(": ") + reason;
        return std::nullopt;
    };
    // Non-blocking, so that a FIFO or device put in the place of a value never holds the open.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return std::nullopt;
        return fail(QString::fromLocal8Bit(::strerror(error)));
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        if (known && !S_ISREG(st.st_mode))
            Notice(QStringLiteral("store: passed over %1: not a regular file").arg(path));
        ::close(fd);
        return fail(!known ? QStringLiteral("cannot be examined")
                           : !S_ISREG(st.st_mode) ? QStringLiteral("not a regular file")
                                                  : QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    QByteArray data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return fail(QString::fromLocal8Bit(::strerror(error)));
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        if (data.size() > maxBytes) {  // grew while being read
            ::close(fd);
            return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
        }
    }
    ::close(fd);
    return data;
}

bool MakeFolders(const QString &folder, unsigned mode)
{
    if (folder.isEmpty())
        return false;
    const QByteArray native = Native(folder);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const int slash = folder.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !MakeFolders(folder.left(slash), mode))
        return false;
    if (::mkdir(native.constData(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return false;
    // mkdir applies the umask; the stores want exactly the mode they ask for.
    ::chmod(native.constData(), static_cast<mode_t>(mode));
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// ReplaceFile with the new file given to `owner` and `group` as well (-1: as created).
bool ReplaceFileOwned(const QString &path, const QByteArray &data, unsigned mode, uid_t owner, gid_t group)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QStringLiteral(".");
    QByteArray pattern = Native(folder + QStringLiteral("/.tmp-%1-XXXXXX").arg(::getpid()));
    std::vector<char> name(pattern.constData(), pattern.constData() + pattern.size() + 1);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool keepOwner = owner != uid_t(-1) || group != gid_t(-1);
    bool ok = (!keepOwner || ::fchown(fd, owner, group) == 0) && ::fchmod(fd, static_cast<mode_t>(mode)) == 0
              && WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(name.data(), Native(path).constData()) == 0;
    if (!ok)
        ::unlink(name.data());
    return ok;
}

} // namespace

bool ReplaceFile(const QString &path, const QByteArray &data, unsigned mode)
{
    return ReplaceFileOwned(path, data, mode, uid_t(-1), gid_t(-1));
}

bool ReplaceFileAsLaid(const QString &path, const QByteArray &data)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ReplaceFileOwned(path, data, st.st_mode & 07777, st.st_uid, st.st_gid);
}

bool RemoveFile(const QString &path)
{
    // A path through something that is not a folder cannot hold the file either.
    return ::unlink(Native(path).constData()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

QString EnvPath(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? QFile::decodeName(value) : QString();
}

QString ConfigHomeDir()
{
    const QString xdg = EnvPath("XDG_CONFIG_HOME");
    if (xdg.startsWith(QLatin1Char('/')))
        return xdg;
    QString home = EnvPath("HOME");
    if (home.isEmpty()) {
        struct passwd pw {};
        struct passwd *found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found
            && found->pw_dir)
            home = QFile::decodeName(found->pw_dir);
    }
    return home + QStringLiteral("/.config");
}

} // namespace korval::store::detail
