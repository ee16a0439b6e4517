#include "tests/support/targets/target_program.h"

#include "platform/x11/injector.h"
#include "platform/x11/windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korval::testing {

namespace {

void Breathe()
{
    QCoreApplication::processEvents();
    QThread::msleep(10);
}

// The window with exactly this title (xdotool as the probe); 0 when there is none.
x11::WindowId FindWindow(const QString &title)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                        QStringLiteral("^%1$").arg(QRegularExpression::escape(title))});
    if (!p.waitForFinished(5000))
        return 0;
    for (const QString &line : QString::fromLatin1(p.readAllStandardOutput()).split(u'\n'))
        if (const x11::WindowId w = line.trimmed().toULongLong(); w && x11::WindowTitle(w) == title)
            return w;
    return 0;
}

} // namespace

bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

TargetProgram::~TargetProgram()
{
    if (fifoFd_ >= 0)
        close(fifoFd_);
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

std::unique_ptr<TargetProgram> TargetProgram::StartFixtureForm(const QString &title, int fields,
                                                               bool password, bool exposedPassword)
{
    QStringList args{QStringLiteral("--title"), title, QStringLiteral("--fields"), QString::number(fields)};
    if (password)
        args << QStringLiteral("--password");
    if (exposedPassword)
        args << QStringLiteral("--exposed-password");
    return StartQtTarget(QStringLiteral(KORVAL_FIXTURE_FORM_PATH), title, args, QStringLiteral("fields.txt"));
}

std::unique_ptr<TargetProgram> TargetProgram::StartNotesWindow(const QString &title, const QString &notes,
                                                               const QString &search, const QString &searchText,
                                                               bool terminalRole, bool terminalPane)
{
    QStringList args{QStringLiteral("--title"), title, QStringLiteral("--text"), notes, QStringLiteral("--search"),
                     search};
    if (!searchText.isEmpty())
        args << QStringLiteral("--search-text") << searchText;
    if (terminalRole)
        args << QStringLiteral("--terminal");
    if (terminalPane)
        args << QStringLiteral("--terminal-pane");
    return StartQtTarget(QStringLiteral(KORVAL_NOTES_WINDOW_PATH), title, args, QStringLiteral("notes.txt"));
}

std::unique_ptr<TargetProgram> TargetProgram::StartKeymapTarget(const QString &title, int keymapDelayMs,
                                                                int eventDelayMs)
{
    return StartQtTarget(QStringLiteral(KORVAL_KEYMAP_TARGET_PATH), title,
                         {QStringLiteral("--title"), title, QStringLiteral("--keymap-delay"),
                          QString::number(keymapDelayMs), QStringLiteral("--event-delay"),
                          QString::number(eventDelayMs)},
                         QStringLiteral("typed.txt"));
}

std::unique_ptr<TargetProgram> TargetProgram::StartGtkTextView(const QString &title, const QString &text)
{
    // The system python, whose GTK bindings the Debian packages give.
    return StartQtTarget(QStringLiteral("/usr/bin/python3"), title,
                         {QStringLiteral(KORVAL_SOURCE_DIR "/tests/support/targets/gtk_textview.py"),
                          QStringLiteral("--title"), title, QStringLiteral("--text"), text,
                          QStringLiteral("--keys"), QStringLiteral("@KEYS@")},
                         QStringLiteral("text.txt"));
}

QStringList TargetProgram::KeyLog() const
{
    QFile file(QFileInfo(outFile_).dir().filePath(QStringLiteral("keys.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

std::unique_ptr<TargetProgram> TargetProgram::StartQtTarget(const QString &program, const QString &title,
                                                            QStringList args, const QString &outName)
{
    std::unique_ptr<TargetProgram> t(new TargetProgram);
    t->title_ = title;
    t->outFile_ = t->dir_.filePath(outName);
    args << QStringLiteral("--out") << t->outFile_;
    args.replaceInStrings(QStringLiteral("@KEYS@"), t->dir_.filePath(QStringLiteral("keys.txt")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    t->process_.setProcessEnvironment(env);
    t->process_.setProcessChannelMode(QProcess::SeparateChannels);
    t->process_.start(program, args);
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 15000) {
        t->process_.waitForReadyRead(50);
        out += t->process_.readAllStandardOutput();
        const auto m = QRegularExpression(QStringLiteral("READY (\\d+)")).match(QString::fromLatin1(out));
        if (m.hasMatch()) {
            t->window_ = m.captured(1).toULongLong();
            break;
        }
        if (t->process_.state() == QProcess::NotRunning)
            return nullptr;
    }
    if (!t->window_)
        return nullptr;
    // The window manager need not give a new window the focus: ask for it.
    if (!x11::ActivateWindow(t->window_, 5000))
        return nullptr;
    return t;
}

std::unique_ptr<TargetProgram> TargetProgram::StartRecorder(const QString &title, bool fifo)
{
    std::unique_ptr<TargetProgram> t(new TargetProgram);
    t->title_ = title;
    t->outFile_ = t->dir_.filePath(QStringLiteral("typed.bin"));
    if (fifo && mkfifo(QFile::encodeName(t->outFile_).constData(), 0600) != 0)
        return nullptr;
    t->process_.start(QStringLiteral("xterm"),
                      {QStringLiteral("-u8"), QStringLiteral("-T"), title, QStringLiteral("-geometry"),
                       QStringLiteral("80x10+40+40"), QStringLiteral("-e"),
                       QStringLiteral(KORVAL_KEY_RECORDER_PATH), t->outFile_});
    if (fifo) {
        // Opening for reading without blocking; the recorder's open completes the pipe.
        t->fifoFd_ = open(QFile::encodeName(t->outFile_).constData(), O_RDONLY | O_NONBLOCK);
        if (t->fifoFd_ < 0)
            return nullptr;
    }
    // The recorder makes its ready mark once the terminal is in raw mode.
    const QString readyMark = t->outFile_ + QStringLiteral(".ready");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        const x11::WindowId w = FindWindow(title);
        if (w && QFile::exists(readyMark)) {
            t->window_ = w;
            break;
        }
        if (t->process_.state() == QProcess::NotRunning)
            return nullptr;
        Breathe();
    }
    if (!t->window_ || !x11::ActivateWindow(t->window_, 5000))
        return nullptr;
    return t;
}

QByteArray TargetProgram::Contents() const
{
    QFile file(outFile_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray TargetProgram::WaitForContents(const QByteArray &expected, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    QByteArray now = Contents();
    while (now != expected && timer.elapsed() < timeoutMs) {
        Breathe();
        now = Contents();
    }
    return now;
}

QStringList TargetProgram::Fields() const
{
    QStringList lines = QString::fromUtf8(Contents()).split(u'\n');
    while (!lines.isEmpty() && (lines.last().isEmpty() || lines.last().startsWith(QLatin1String("ENTER "))))
        lines.removeLast();
    return lines;
}

QByteArray TargetProgram::ReadBytes(int n, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    char buffer[4096];
    while (got.size() < n && timer.elapsed() < timeoutMs) {
        pollfd p{fifoFd_, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0)
            continue;
        const ssize_t r = read(fifoFd_, buffer, qMin<qsizetype>(sizeof buffer, n - got.size()));
        if (r > 0)
            got.append(buffer, static_cast<int>(r));
        else if (r == 0)
            QThread::usleep(200);  // no writer yet
    }
    return got;
}

bool RunTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QPoint PointerPosition()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    p.waitForFinished(5000);
    QPoint pos;
    for (const QString &line : QString::fromLatin1(p.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String("X=")))
            pos.setX(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("Y=")))
            pos.setY(line.mid(2).toInt());
    }
    return pos;
}

ScopedLayout::ScopedLayout(const QString &layout, const QString &variant)
{
    QProcess query;
    query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
    query.waitForFinished(10000);
    for (const QString &line : QString::fromUtf8(query.readAllStandardOutput()).split(u'\n')) {
        const QString value = line.section(u':', 1).trimmed();
        if (line.startsWith(QLatin1String("layout:")))
            oldLayout_ = value;
        else if (line.startsWith(QLatin1String("variant:")))
            oldVariant_ = value;
        else if (line.startsWith(QLatin1String("options:")))
            oldOptions_ = value;
    }
    QStringList args{QStringLiteral("-layout"), layout, QStringLiteral("-variant"), variant};
    // setxkbmap has ended once the server holds the new keymap. A client is told of it by an
    // event that comes before every key event sent after it, and the injector reads the keymap
    // from the server at each batch, so nothing needs to wait here.
    ok_ = RunTool(QStringLiteral("setxkbmap"), args);
}

ScopedLayout::~ScopedLayout()
{
    QStringList args{QStringLiteral("-layout"), oldLayout_.isEmpty() ? QStringLiteral("us") : oldLayout_,
                     QStringLiteral("-variant"), oldVariant_};
    if (!oldOptions_.isEmpty())
        args << QStringLiteral("-option") << QString() << QStringLiteral("-option") << oldOptions_;
    RunTool(QStringLiteral("setxkbmap"), args);
}

bool SetCapsLock(bool on)
{
    if (x11::CurrentLayout().IsCapsLockOn() == on)
        return true;
    if (!RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Caps_Lock")}))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (x11::CurrentLayout().IsCapsLockOn() != on && timer.elapsed() < 3000)
        Breathe();
    return x11::CurrentLayout().IsCapsLockOn() == on;
}

} // namespace korval::testing
