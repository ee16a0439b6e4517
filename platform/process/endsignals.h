// The requests to end that a program gets from outside: SIGTERM (the session at logout, a
// service manager, kill) and SIGINT (Ctrl+C in the terminal it was started from), handed to the
// event loop as a Qt signal, so that the program ends the way its own Close ends it.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace korval::process {

class EndRequests : public QObject {
    Q_OBJECT
public:
    // Catches SIGTERM and SIGINT from now on (one object per process). A request that comes
    // before the event loop runs is kept: Requested() tells, and Received comes once the loop
    // runs. After the first request of a kind that signal has its default action again, so
    // a second one ends the program at once should the orderly end hang.
    explicit EndRequests(QObject *parent = nullptr);
    // Gives both signals back their actions from before.
    ~EndRequests() override;
    EndRequests(const EndRequests &) = delete;
    EndRequests &operator=(const EndRequests &) = delete;

    // False when the signals could not be caught (ErrorText says why).
    bool IsWatching() const;
    QString ErrorText() const;
    // True once a request has come, also before Received has been delivered.
    bool Requested() const;

signals:
    // A request to end came: the signal's number (SIGTERM, SIGINT).
    void Received(int signalNumber);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    void ReadRequests();
};

} // namespace korval::process
