#include "platform/store/storefile.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korval::store::detail {

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

} // namespace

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

std::optional<QByteArray> ReadWholeFile(const QString &path, qint64 maxBytes)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        if (data.size() > maxBytes) {  // grew while being read
            ::close(fd);
            return std::nullopt;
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

bool ReplaceFile(const QString &path, const QByteArray &data, unsigned mode)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QStringLiteral(".");
    QByteArray pattern = Native(folder + QStringLiteral("/.tmp-XXXXXX"));
    std::vector<char> name(pattern.constData(), pattern.constData() + pattern.size() + 1);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, data)
              && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(name.data(), Native(path).constData()) == 0;
    if (!ok)
        ::unlink(name.data());
    return ok;
}

bool RemoveFile(const QString &path)
{
    return ::unlink(Native(path).constData()) == 0 || errno == ENOENT;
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
