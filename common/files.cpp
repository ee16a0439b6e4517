#include "common/files.h"

#include "common/filenames.h"
#include "common/system.h"
#include "common/text.h"
#include "korval_version.h"
#include "platform/store/storefile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>

#include <atomic>
#include <functional>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace korval {

namespace {

FileFlavour g_flavour;
ProcessTexts g_texts;
thread_local ProcessTexts t_texts;
thread_local ErrorState t_error;
std::atomic<qint64> g_stopwatchStartMs{0};
std::atomic<quint64> g_tempFileNumber{0};

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// The pause between two attempts of a file routine: a few milliseconds, no events processed.
void PauseBetweenAttempts()
{
    const int ms = g_flavour.pauseMs > 0 ? g_flavour.pauseMs : 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Failures that another attempt a few milliseconds later cannot mend.
bool IsFinal(int error)
{
    return error == ENOENT || error == ENOTDIR || error == EISDIR || error == EACCES
        || error == EPERM || error == ELOOP || error == ENAMETOOLONG || error == EROFS;
}

using store::detail::WriteAll;

// Appends one line to a log file (created 0600; a link in its place is refused).
bool AppendLine(const QString &path, const QString &line)
{
    const int fd = ::open(Native(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, (line + QStringLiteral("\r\n")).toUtf8());
    ::close(fd);
    return ok;
}

// Runs an append with the flavour's attempts.
void AppendWithAttempts(const QString &path, const QString &line, const std::function<void()> &before)
{
    for (int attempt = 1; attempt <= g_flavour.attempts; ++attempt) {
        if (before)
            before();
        if (AppendLine(path, line))
            return;
        if (IsFinal(errno))
            return;
        PauseBetweenAttempts();
    }
}

QString ValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return OneLine(value.toString());
    }
}

QString JoinFields(const QStringList &fields)
{
    return fields.join(u'\t');
}

void AddValues(QStringList &fields, const QVariantList &values, int count)
{
    for (int i = 0; i < count; ++i)
        fields << (i < values.size() ? ValueText(values.at(i)) : QString());
}

QString LogTitleColumn()
{
    return PadRight(ProgramTitle(), 20, QStringLiteral(" "));
}

} // namespace

ProcessTexts &Texts()
{
    return g_flavour.perThreadTexts ? t_texts : g_texts;
}
QString &ProgramFolder() { return Texts().ProgramFolder; }
QString &ProgramTitle() { return Texts().ProgramTitle; }
QString &TraceStep() { return Texts().TraceStep; }

void SetFileFlavour(const FileFlavour &flavour)
{
    g_flavour = flavour;
    if (g_flavour.attempts < 1)
        g_flavour.attempts = 1;
}

const FileFlavour &CurrentFileFlavour()
{
    return g_flavour;
}

ErrorState &CurrentError()
{
    return t_error;
}

void SetCurrentError(int number, const QString &description)
{
    t_error.number = number;
    t_error.description = description;
}

void ClearCurrentError()
{
    t_error = ErrorState{};
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

qint64 GetFileSizeByName(const QString &path)
{
    if (path.isEmpty())
        return -1;
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    qint64 size = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        size = st.st_size;
    ::close(fd);
    return size;
}

bool FileExists(const QString &path)
{
    return GetFileSizeByName(path) > 0;
}

int RemoveStaleTempFiles(const QString &folder)
{
    // "." + the target's name + "." + the writer's process id + "." + a number + ".tmp".
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.([0-9]+)\\.[0-9]+\\.tmp$"));
    return folder.isEmpty() ? 0 : store::detail::RemoveStaleTemporaryFiles(folder, ours, false);
}

bool WriteTextFile(const QString &path, const QString &text, int mode)
{
    if (path.isEmpty())
        return false;
    const QByteArray target = Native(path);
    const QByteArray bytes = text.toUtf8();
    const QFileInfo info(path);
    const QString folder = info.absolutePath();

    for (int attempt = 1; attempt <= g_flavour.attempts; ++attempt) {
        // An explicit mode, or the mode of the file replaced, is set exactly; a new file gets
        // 0644 less the umask.
        int fileMode = mode;
        bool exactMode = mode >= 0;
        struct stat st {};
        if (!exactMode) {
            exactMode = ::stat(target.constData(), &st) == 0;
            fileMode = exactMode ? int(st.st_mode & 07777) : 0644;
        }

        // Every attempt has a temporary name of its own, so writers of one file in one process
        // (the library's calling threads) never take over each other's temporary file.
        const QByteArray temp = Native(JoinPath(folder, QStringLiteral(".%1.%2.%3.tmp")
                                                    .arg(info.fileName())
                                                    .arg(::getpid())
                                                    .arg(++g_tempFileNumber)));
        const int fd = ::open(temp.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
        bool ok = fd >= 0;
        int error = ok ? 0 : errno;
        if (ok) {
            ok = WriteAll(fd, bytes) && (!exactMode || ::fchmod(fd, mode_t(fileMode)) == 0)
                 && ::fsync(fd) == 0;
            if (!ok)
                error = errno;
            ::close(fd);
            if (ok && ::rename(temp.constData(), target.constData()) != 0) {
                ok = false;
                error = errno;
            }
            if (!ok)
                ::unlink(temp.constData());
        }
        if (ok)
            return true;
        if (IsFinal(error))
            return false;
        PauseBetweenAttempts();
    }
    return false;
}

namespace {
// Decodes a file's bytes: UTF-8, or Windows-1252 for a file that is not valid UTF-8.
QString DecodeFileText(const QByteArray &bytes)
{
    return DecodeUtf8OrCp1252(bytes);
}

bool ReadAllBytes(const QString &path, QByteArray &bytes, int &error)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = EISDIR;
        ::close(fd);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return true;
}
} // namespace

bool ReadBoundedTextFile(const QString &path, qint64 maxBytes, QString &text,
                         const QString &separator)
{
    text.clear();
    const qint64 size = GetFileSizeByName(path);
    if (size < 0 || size > maxBytes)
        return false;
    text = ReadTextFile(path, QString(), separator);
    return true;
}

QString ReadProxySetting(const QString &folder)
{
    constexpr qint64 MaxProxyFileBytes = 64 * 1024;  // a line or two
    const QString path = JoinPath(folder, ProxySettingsFileName);
    if (!FileExists(path))
        return QString();
    QString read;
    if (!ReadBoundedTextFile(path, MaxProxyFileBytes, read)) {
        LogError(QStringLiteral("The proxy settings file could not be read: ") + path);
        return QString();
    }
    const QString text = u' ' + read + u' ';
    return GetBetweenTags(QStringLiteral("<Proxy_Port_80>"), text, QStringLiteral("</Proxy_Port_80>"));
}


QString ReadTextFile(const QString &path, const QString &barReplacement, const QString &separator)
{
    QByteArray bytes;
    bool read = false;
    for (int attempt = 1; attempt <= g_flavour.attempts && !read; ++attempt) {
        int error = 0;
        read = ReadAllBytes(path, bytes, error);
        if (!read) {
            if (IsFinal(error))
                return QString();
            PauseBetweenAttempts();
        }
    }
    if (!read)
        return QString();

    // Lines end at CR LF, LF or CR; each is followed by the separator.
    const QString text = DecodeFileText(bytes);
    QString result;
    result.reserve(text.size() + text.size() / 16);
    qsizetype lineStart = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            result += QStringView(text).mid(lineStart, i - lineStart);
            result += separator;
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            lineStart = i + 1;
        }
    }
    if (lineStart < n) {
        result += QStringView(text).mid(lineStart);
        result += separator;
    }
    if (!barReplacement.isEmpty())
        result.replace(u'|', barReplacement);
    return result;
}

QString LogFolder()
{
    const QString folder = ProgramFolder();
    if (!folder.isEmpty())
        return folder;
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString logs = state + QStringLiteral("/korval");
    QDir().mkpath(logs);
    ::chmod(Native(logs).constData(), 0700);
    return logs;
}

QString LogDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    QString text = locale.toString(now.date(), QLocale::ShortFormat) + u' '
                   + now.time().toString(QStringLiteral("HH:mm:ss"));
    if (g_flavour.weekdayInDate)
        text += u' ' + locale.toString(now.date(), QStringLiteral("ddd"));
    return text;
}

QString ErrorLogLine(const QString &message, const QVariantList &values)
{
    QStringList fields{LogDateTime(), LogTitleColumn(), OneLine(GetComputerNameString()),
                       OneLine(GetUserNameString()), OneLine(TraceStep())};
    const QString flat = OneLine(message);
    if (!flat.isEmpty()) {
        fields << QStringLiteral("Message:") << flat;
    } else {
        const ErrorState &error = CurrentError();
        fields << QStringLiteral("Error:") << QString::number(error.number)
               << OneLine(error.description) + u'\'';
    }
    AddValues(fields, values, 6);
    return JoinFields(fields);
}

QString LogLine(const QString &message, const QVariantList &values)
{
    QStringList fields{LogDateTime(), LogTitleColumn(), OneLine(GetComputerNameString()),
                       OneLine(GetUserNameString()), OneLine(message)};
    AddValues(fields, values, 10);
    return JoinFields(fields);
}

QString DataLogLine(const QString &text, const QVariantList &values)
{
    QStringList fields{OneLine(text)};
    AddValues(fields, values, 6);
    return JoinFields(fields);
}

void LogError(const QString &message, const QVariant &a, const QVariant &b, const QVariant &c,
              const QVariant &d, const QVariant &e, const QVariant &f)
{
    const ErrorState saved = CurrentError();
    const QString folder = LogFolder();
    const QString line = ErrorLogLine(message, {a, b, c, d, e, f});
    AppendWithAttempts(JoinPath(folder, QStringLiteral("Error1.log")), line,
                       [&] { RotateLogs(folder, QStringLiteral("Error"), 1000000); });
    CurrentError() = saved;
}

void WriteLog(const QString &logName, const QString &message, const QVariantList &values)
{
    const QString folder = LogFolder();
    const QString line = LogLine(message, values);
    AppendWithAttempts(JoinPath(folder, logName + QStringLiteral("1.log")), line,
                       [&] { RotateLogs(folder, logName, 1000000); });
}

void LogActivity(const QString &message, const QVariantList &values)
{
    WriteLog(QStringLiteral("Activity"), message, values);
}

void WriteDataLine(const QString &name, const QString &text, const QVariantList &values)
{
    AppendWithAttempts(JoinPath(LogFolder(), name + QStringLiteral(".log")),
                       DataLogLine(text, values), {});
}

void RotateLogs(const QString &folder, const QString &base, qint64 maximum)
{
    const auto generation = [&](int n) {
        return JoinPath(folder, base + QString::number(n) + QStringLiteral(".log"));
    };
    if (GetFileSizeByName(generation(1)) <= maximum)
        return;

    // Every process that logs into this folder takes the folder's lock before it shifts the
    // generations, and looks at the size again once it has the lock.
    const int dirFd = ::open(Native(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    if (::flock(dirFd, LOCK_EX) != 0) {
        ::close(dirFd);
        return;
    }
    if (GetFileSizeByName(generation(1)) > maximum) {
        ::unlink(Native(generation(5)).constData());
        for (int n = 4; n >= 1; --n) {
            const QByteArray from = Native(generation(n));
            if (::access(from.constData(), F_OK) == 0
                && ::rename(from.constData(), Native(generation(n + 1)).constData()) != 0)
                break;
        }
    }
    ::flock(dirFd, LOCK_UN);
    ::close(dirFd);
}

void StartStopwatch()
{
    g_stopwatchStartMs = QDateTime::currentMSecsSinceEpoch();
}

double StopwatchSeconds()
{
    const qint64 elapsedMs = QDateTime::currentMSecsSinceEpoch() - g_stopwatchStartMs.load();
    // Four decimal places, a half going to the even digit (the default rounding mode).
    return std::nearbyint(double(elapsedMs) / 1000.0 * 10000.0) / 10000.0;
}

void Wait(double seconds)
{
    if (!(seconds > 0))
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::llround(seconds * 1000.0)));
}

QString VersionText(int major, int minor, int revision)
{
    return QStringLiteral("%1.%2%3")
        .arg(major)
        .arg(minor, 2, 10, QChar(u'0'))
        .arg(revision, 2, 10, QChar(u'0'));
}

QString GetVersionText()
{
    return VersionText(KORVAL_VERSION_MAJOR, KORVAL_VERSION_MINOR, KORVAL_VERSION_REVISION);
}

} // namespace korval
