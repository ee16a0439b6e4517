// One HTTP GET, sent exactly once.
//
// The transports of the program and of the library send requests that the service does not
// expect twice (an account creation is one). Qt's network access manager sends a request again
// on its own when a connection closes before the answer begins, so the system speaks
// HTTP/1.1 itself over a Qt socket: one connection per request ("Connection: close"), no
// retries, no compression. A connection that ends before the whole announced body has arrived
// is a failure, never a short body.
//
// Redirects are followed (at most MaximumRedirects, never from https to http). A named HTTP
// proxy gets an http request as an absolute address, and tunnels an https one (CONNECT).
#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <utility>

class QTcpSocket;

namespace korval::net {

// The named HTTP proxy a setting holds: a host, optionally ":" and a port (80 when none is
// given); blanks around it do not count. No proxy for an empty value.
QNetworkProxy ProxyFromSetting(const QString &value);

class HttpGet : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Complete, Failed };

    explicit HttpGet(QObject *parent = nullptr);
    ~HttpGet() override;

    // Starts the GET of `url` (http or https only: another address fails, reported by the
    // finished signal from the event loop). `proxy`: a QNetworkProxy::HttpProxy for a named
    // proxy; anything else connects directly. A body over `maximumBodyBytes` is a failure.
    void start(const QUrl &url, const QNetworkProxy &proxy = QNetworkProxy(QNetworkProxy::NoProxy),
               qint64 maximumBodyBytes = 32 * 1024 * 1024);
    // Abandons the request: the state becomes Failed, finished is not emitted.
    void abort();

    State state() const { return state_; }
    // The status of the answer (0 before the head has arrived).
    int status() const { return status_; }
    // A header of the answer (name compared without case; "" when missing).
    QByteArray header(const QByteArray &name) const;
    // The body received so far and not taken; the whole body once Complete when nothing was
    // taken.
    const QByteArray &body() const { return body_; }
    // Hands over the body received so far (for a download written out as it arrives).
    QByteArray takeBody() { return std::exchange(body_, QByteArray()); }
    // The bytes of the body received so far, taken or not.
    qint64 received() const { return received_; }
    // The announced body length, -1 when none was announced.
    qint64 contentLength() const { return contentLength_; }
    QString errorText() const { return error_; }

    static constexpr int MaximumRedirects = 5;
    static constexpr qsizetype MaximumHeadBytes = 64 * 1024;

signals:
    // The head of the final answer has arrived (after redirects).
    void headReceived();
    // More of the body has arrived.
    void bodyReceived(qint64 received);
    // Complete or Failed.
    void finished();

private:
    void connectTo(const QUrl &url);
    void onConnected();
    void onReadable();
    void onClosed();
    bool parseHead();
    bool parseChunks();
    void complete();
    void fail(const QString &why);
    void dropSocket();

    QPointer<QTcpSocket> socket_;
    QUrl url_;
    QNetworkProxy proxy_;
    qint64 maximum_ = 0;
    State state_ = State::Idle;
    int redirects_ = 0;
    QByteArray buffer_;
    bool headDone_ = false;
    bool chunked_ = false;
    qint64 chunkLeft_ = -1;  // -1: a size line is due; 0: the CR LF after a chunk is due
    int status_ = 0;
    QList<QPair<QByteArray, QByteArray>> headers_;
    qint64 contentLength_ = -1;
    QByteArray body_;
    qint64 received_ = 0;
    QString error_;
};

} // namespace korval::net
