#include "platform/x11/clipboard_owner.h"

#include "platform/x11/xdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korval::x11 {

struct ClipboardOwner::State {
    // Shared between the caller's thread and the owner's thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    // The text offered, and the same for the STRING form ("?" where Latin-1 has none). It
    // changes only on the owner's thread, together with the ownership and the fetch count,
    // so that a request is always served the value it was counted for.
    QByteArray utf8;
    QByteArray latin1;
    QByteArray wantedUtf8;    // the text Put asked for, offered once the selections are won
    QByteArray wantedLatin1;
    quint64 wanted = 0;       // generation asked for by Put
    quint64 owned = 0;        // generation the selections were won for; 0 when not owned
    quint64 settled = 0;      // last generation the thread has finished with (won or not)
    int fetches = 0;          // data requests served for the generation owned
    bool release = false;
    bool stop = false;
    bool started = false;
    bool failed = false;      // no display

    std::thread thread;
    int wakeRead = -1;
    int wakeWrite = -1;

    // Used by the owner's thread only.
    Display *display = nullptr;
    Window window = 0;
    Time ownedSince = CurrentTime;
    bool waitingForTime = false;
    Atom clipboard = 0, targets = 0, utf8String = 0, text = 0, timestamp = 0, mimeUtf8 = 0,
         mimePlain = 0, timeProperty = 0;

    void Wake()
    {
        if (wakeWrite >= 0) {
            const char c = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &c, 1);
        }
    }

    bool Start();
    void Run();
    quint64 TakeSelections(Time time);
    void GiveUp();
    void Serve(const XSelectionRequestEvent &request);
    bool Answer(const XSelectionRequestEvent &request, Atom property, bool &isData);
};

bool ClipboardOwner::State::Start()
{
    if (started)
        return !failed;
    started = true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        failed = true;
        return false;
    }
    XInitThreads();
    detail::InstallErrorHandler();  // an error of a vanished requestor must not end the program
    display = XOpenDisplay(nullptr);
    int fds[2];
    if (!display || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (display)
            XCloseDisplay(display);
        display = nullptr;
        failed = true;
        return false;
    }
    wakeRead = fds[0];
    wakeWrite = fds[1];
    const Window root = DefaultRootWindow(display);
    window = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    targets = XInternAtom(display, "TARGETS", False);
    utf8String = XInternAtom(display, "UTF8_STRING", False);
    text = XInternAtom(display, "TEXT", False);
    timestamp = XInternAtom(display, "TIMESTAMP", False);
    mimeUtf8 = XInternAtom(display, "text/plain;charset=utf-8", False);
    mimePlain = XInternAtom(display, "text/plain", False);
    timeProperty = XInternAtom(display, "KORVAL_CLIPBOARD_TIME", False);
    XFlush(display);
    thread = std::thread([this] { Run(); });
    return true;
}

quint64 ClipboardOwner::State::TakeSelections(Time time)
{
    quint64 generation;
    QByteArray newUtf8, newLatin1;
    {
        std::lock_guard lock(mutex);
        generation = wanted;
        newUtf8 = wantedUtf8;
        newLatin1 = wantedLatin1;
    }
    // No request is served between here and the swap below: this thread serves them all.
    XSetSelectionOwner(display, clipboard, window, time);
    XSetSelectionOwner(display, XA_PRIMARY, window, time);
    const bool won = XGetSelectionOwner(display, clipboard) == window;
    ownedSince = time;
    std::lock_guard lock(mutex);
    utf8 = std::move(newUtf8);
    latin1 = std::move(newLatin1);
    owned = won ? generation : 0;
    settled = generation;
    fetches = 0;
    changed.notify_all();
    return generation;
}

void ClipboardOwner::State::GiveUp()
{
    if (XGetSelectionOwner(display, clipboard) == window)
        XSetSelectionOwner(display, clipboard, None, CurrentTime);
    if (XGetSelectionOwner(display, XA_PRIMARY) == window)
        XSetSelectionOwner(display, XA_PRIMARY, None, CurrentTime);
    XFlush(display);
    std::lock_guard lock(mutex);
    owned = 0;
    changed.notify_all();
}

bool ClipboardOwner::State::Answer(const XSelectionRequestEvent &request, Atom property,
                                   bool &isData)
{
    isData = false;
    const Atom target = request.target;
    if (target == targets) {
        const Atom list[] = {targets, timestamp, utf8String, mimeUtf8, text, XA_STRING, mimePlain};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(list), int(std::size(list)));
        return true;
    }
    if (target == timestamp) {
        const long time = long(ownedSince);
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&time), 1);
        return true;
    }
    QByteArray data;
    Atom type = 0;
    {
        std::lock_guard lock(mutex);
        if (target == utf8String || target == text) {
            data = utf8;
            type = utf8String;
        } else if (target == mimeUtf8) {
            data = utf8;
            type = mimeUtf8;
        } else if (target == XA_STRING || target == mimePlain) {
            data = latin1;
            type = target;
        } else {
            return false;
        }
    }
    XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    isData = true;
    return true;
}

void ClipboardOwner::State::Serve(const XSelectionRequestEvent &request)
{
    XSelectionEvent notify{};
    notify.type = SelectionNotify;
    notify.display = display;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.time = request.time;
    notify.property = None;

    bool ours;
    {
        std::lock_guard lock(mutex);
        ours = owned != 0;
    }
    // The request's time stamp is not compared with the time of taking the selection: many
    // clients send the time of their own last event, which may be older.
    const bool known = request.selection == clipboard || request.selection == XA_PRIMARY;
    if (ours && known) {
        // Obsolete requestors name no property: the target's name is used.
        const Atom property = request.property != None ? request.property : request.target;
        bool isData = false;
        if (Answer(request, property, isData)) {
            notify.property = property;
            if (isData) {
                std::lock_guard lock(mutex);
                ++fetches;
                changed.notify_all();
            }
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask,
               reinterpret_cast<XEvent *>(&notify));
    XFlush(display);
}

void ClipboardOwner::State::Run()
{
    quint64 handled = 0;
    for (;;) {
        bool stopNow;
        bool releaseNow;
        quint64 want;
        {
            std::lock_guard lock(mutex);
            stopNow = stop;
            releaseNow = release;
            release = false;
            want = wanted;
        }
        if (stopNow)
            break;
        if (releaseNow)
            GiveUp();
        if (want != handled && !waitingForTime) {
            // A zero-length append to our own window yields a server time stamp for the
            // ownership, as the conventions ask (never CurrentTime).
            handled = want;
            waitingForTime = true;
            XChangeProperty(display, window, timeProperty, XA_STRING, 8, PropModeAppend, nullptr,
                            0);
            XFlush(display);
        }

        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case PropertyNotify:
                if (event.xproperty.window == window && event.xproperty.atom == timeProperty
                    && waitingForTime) {
                    waitingForTime = false;
                    handled = TakeSelections(event.xproperty.time);
                    // A Put that came while waiting gets its own time stamp.
                    std::lock_guard lock(mutex);
                    if (wanted != handled)
                        Wake();
                }
                break;
            case SelectionRequest:
                Serve(event.xselectionrequest);
                break;
            case SelectionClear:
                if (event.xselectionclear.selection == clipboard) {
                    std::lock_guard lock(mutex);
                    owned = 0;
                    changed.notify_all();
                }
                break;
            default:
                break;
            }
        }

        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeRead, POLLIN, 0}};
        ::poll(fds, 2, 1000);
        if (fds[1].revents & POLLIN) {
            char buffer[64];
            while (::read(wakeRead, buffer, sizeof buffer) > 0) {
            }
        }
    }
    GiveUp();
}

ClipboardOwner::ClipboardOwner() : d(std::make_unique<State>()) {}

ClipboardOwner::~ClipboardOwner()
{
    if (d->thread.joinable()) {
        {
            std::lock_guard lock(d->mutex);
            d->stop = true;
        }
        d->Wake();
        d->thread.join();
    }
    if (d->display) {
        XDestroyWindow(d->display, d->window);
        XCloseDisplay(d->display);
    }
    if (d->wakeRead >= 0)
        ::close(d->wakeRead);
    if (d->wakeWrite >= 0)
        ::close(d->wakeWrite);
}

bool ClipboardOwner::Put(const QString &text, int timeoutMs, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The desktop's line ends: a CR would show in the application (^M in a terminal).
    QString offered = text;
    offered.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    offered.replace(u'\r', u'\n');
    const QByteArray utf8 = offered.toUtf8();
    if (utf8.size() > MaxTextBytes)
        return fail(QStringLiteral("The text is too long for the clipboard."));
    if (!d->Start())
        return fail(QStringLiteral("There is no X display for the clipboard."));

    QByteArray latin1;
    latin1.reserve(text.size());
    for (QChar c : text)
        latin1 += c.unicode() < 256 ? char(c.unicode()) : '?';

    // Until the owner's thread has won the selections for the new text, a request (a slow
    // target's late one for the value before) is still served the value before, and counted
    // for it.
    std::unique_lock lock(d->mutex);
    d->wantedUtf8 = utf8;
    d->wantedLatin1 = latin1;
    const quint64 generation = ++d->wanted;
    lock.unlock();
    d->Wake();
    lock.lock();
    const bool settled = d->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                             [&] { return d->settled >= generation; });
    if (!settled)
        return fail(QStringLiteral("The X server did not answer in time."));
    if (d->owned != generation)
        return fail(QStringLiteral("Another program holds the clipboard."));
    if (error)
        error->clear();
    return true;
}

bool ClipboardOwner::WaitFetched(int timeoutMs)
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                               [&] { return d->fetches > 0 || d->owned == 0; })
        && d->fetches > 0;
}

int ClipboardOwner::FetchCount() const
{
    std::lock_guard lock(d->mutex);
    return d->fetches;
}

bool ClipboardOwner::OwnsClipboard() const
{
    std::lock_guard lock(d->mutex);
    return d->owned != 0 && d->owned == d->wanted;
}

void ClipboardOwner::Release()
{
    if (!d->thread.joinable())
        return;
    {
        std::lock_guard lock(d->mutex);
        d->release = true;
    }
    d->Wake();
}

} // namespace korval::x11
