#include "platform/process/endsignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korval::process {

namespace {

// The write end of the pipe the handler writes into and the last signal it took; -1 and 0
// while no object watches.
int writeEnd = -1;
volatile std::sig_atomic_t lastSignal = 0;

constexpr int kSignals[] = {SIGTERM, SIGINT};

// Runs in signal context: only async-signal-safe calls, errno left as it was.
void OnEndSignal(int signalNumber)
{
    const int saved = errno;
    lastSignal = signalNumber;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (writeEnd >= 0)
        [[maybe_unused]] const ssize_t n = ::write(writeEnd, &byte, 1);  // a full pipe has one already
    errno = saved;
}

} // namespace

struct EndRequests::Impl {
    int fds[2] = {-1, -1};
    struct sigaction before[std::size(kSignals)] {};
    bool installed = false;
    QString error;
    std::unique_ptr<QSocketNotifier> notifier;
};

EndRequests::EndRequests(QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    if (writeEnd >= 0) {
        d->error = QStringLiteral("the end signals are already watched in this process");
        return;
    }
    if (::pipe2(d->fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        d->error = QStringLiteral("no pipe for the end signals: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    writeEnd = d->fds[1];
    lastSignal = 0;
    d->notifier = std::make_unique<QSocketNotifier>(d->fds[0], QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &EndRequests::ReadRequests);

    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSignals)
        sigaddset(&action.sa_mask, signalNumber);
    // Interrupted system calls go on; the first request of a kind puts its default back.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (::sigaction(kSignals[i], &action, &d->before[i]) != 0) {
            d->error = QStringLiteral("the end signals cannot be caught: ") +
                       QString::fromLocal8Bit(std::strerror(errno));
            for (std::size_t j = 0; j < i; ++j)
                ::sigaction(kSignals[j], &d->before[j], nullptr);
            return;
        }
    }
    d->installed = true;
}

EndRequests::~EndRequests()
{
    if (d->installed)
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &d->before[i], nullptr);
    d->notifier.reset();
    if (d->fds[1] >= 0 && writeEnd == d->fds[1])
        writeEnd = -1;
    for (const int fd : d->fds)
        if (fd >= 0)
            ::close(fd);
}

bool EndRequests::IsWatching() const
{
    return d->installed;
}

QString EndRequests::ErrorText() const
{
    return d->error;
}

bool EndRequests::Requested() const
{
    return d->installed && lastSignal != 0;
}

void EndRequests::ReadRequests()
{
    unsigned char bytes[16];
    int signalNumber = 0;
    ssize_t n;
    while ((n = ::read(d->fds[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            signalNumber = bytes[n - 1];
    if (signalNumber != 0)
        emit Received(signalNumber);
}

} // namespace korval::process
