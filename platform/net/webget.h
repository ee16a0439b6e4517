// One HTTP GET, sent exactly once, on libcurl.
//
// The transports of the program and of the library send requests that the service does not
// expect twice (an account creation is one), so every request gets a fresh connection that is
// closed after it, and nothing is ever sent again: a connection that closes or resets before
// the whole announced answer has arrived is a failure, never a short body.
//
// The transfer runs in the calling thread's Qt event loop (socket notifiers and a timer), so
// the caller's windows stay alive while it waits and abort() ends the transfer at once.
//
// Bounds: the answer's head (MaximumHeadBytes, proxy answers included) and its body (the
// bound given to start) are checked as the bytes arrive; two different Content-Length values
// are refused. Redirects are followed (at most MaximumRedirects, each on a new connection,
// http and https only, never from https to http). Certificates and host names are verified
// against the system's store, or against the file SSL_CERT_FILE names when that is set. A
// named HTTP proxy gets an http request as an absolute address and tunnels an https one.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace korval::net {

// The named HTTP proxy a setting holds: a host name or IPv4 address, or an IPv6 address in
// brackets, optionally ":" and a port (80 when none is given), the whole optionally written as
// an address with the scheme http://; blanks around it do not count. No proxy for an empty
// value; nothing (std::nullopt) for a value that cannot be read that way.
std::optional<QNetworkProxy> ProxyFromSetting(const QString &value);
// What the error log says of a proxy value ProxyFromSetting cannot read (the value follows).
inline const QString ProxySettingRefusedText =
    QStringLiteral("Proxy setting refused: not a host:port, [IPv6]:port or http:// address");

class HttpGet : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Complete, Failed };

    explicit HttpGet(QObject *parent = nullptr);
    ~HttpGet() override;

    // Starts the GET of `url` (http or https only: another address fails, reported by the
    // finished signal from the event loop). `proxy`: a QNetworkProxy::HttpProxy for a named
    // proxy; anything else connects directly (proxy variables of the environment are not
    // used). A body over `maximumBodyBytes` is a failure.
    void start(const QUrl &url, const QNetworkProxy &proxy = QNetworkProxy(QNetworkProxy::NoProxy),
               qint64 maximumBodyBytes = 32 * 1024 * 1024);
    // Abandons the request at once: the state becomes Failed, finished is not emitted.
    void abort();

    State state() const { return state_; }
    // The status of the answer (0 before the head of the final answer has arrived).
    int status() const { return status_; }
    // A header of the final answer (name compared without case; "" when missing).
    QByteArray header(const QByteArray &name) const;
    // The body received so far and not taken; the whole body once Complete when nothing was
    // taken.
    const QByteArray &body() const { return body_; }
    // Hands over the body received so far (for a download written out as it arrives).
    QByteArray takeBody();
    // The bytes of the body received so far, taken or not.
    qint64 received() const { return received_; }
    // The announced body length, -1 when none was announced.
    qint64 contentLength() const { return contentLength_; }
    // The address the final answer came from (after redirects).
    QUrl url() const { return url_; }
    QString errorText() const { return error_; }

    static constexpr int MaximumRedirects = 5;
    static constexpr qint64 MaximumHeadBytes = 64 * 1024;

signals:
    // The head of the final answer has arrived (after redirects).
    void headReceived();
    // More of the body has arrived.
    void bodyReceived(qint64 received);
    // Complete or Failed.
    void finished();

    // The engine's own side (libcurl and its callbacks) lives in the source file.
public:
    struct Engine;

private:
    friend struct Engine;
    void begin(const QUrl &url);
    void onTimer();
    void onSocket(qintptr socket, int what);
    void afterAction();
    void complete();
    void fail(const QString &why);
    void release();

    std::unique_ptr<Engine> engine_;
    QUrl url_;
    QNetworkProxy proxy_;
    qint64 maximum_ = 0;
    State state_ = State::Idle;
    int redirects_ = 0;
    quint64 generation_ = 0;  // raised by every start, hop, abort and end

    // The answer being read; filled by the engine's callbacks.
    int status_ = 0;
    QList<QPair<QByteArray, QByteArray>> headers_;
    qint64 contentLength_ = -1;
    QByteArray body_;
    qint64 received_ = 0;
    QString error_;
};

} // namespace korval::net
