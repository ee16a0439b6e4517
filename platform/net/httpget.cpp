#include "platform/net/httpget.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace korval::net {

namespace {
bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The statuses whose answers never carry a body.
bool HasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}
} // namespace

QNetworkProxy ProxyFromSetting(const QString &value)
{
    QString host = value.trimmed();
    if (host.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    quint16 port = 80;
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon > 0) {
        bool ok = false;
        const uint p = host.mid(colon + 1).toUInt(&ok);
        if (ok && p > 0 && p <= 65535) {
            port = quint16(p);
            host.truncate(colon);
        }
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, port);
}

HttpGet::HttpGet(QObject *parent) : QObject(parent) {}

HttpGet::~HttpGet()
{
    dropSocket();
}

QByteArray HttpGet::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers_)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

void HttpGet::start(const QUrl &url, const QNetworkProxy &proxy, qint64 maximumBodyBytes)
{
    dropSocket();
    proxy_ = proxy;
    maximum_ = maximumBodyBytes;
    redirects_ = 0;
    state_ = State::Running;
    error_.clear();
    connectTo(url);
}

void HttpGet::abort()
{
    dropSocket();
    if (state_ == State::Running) {
        state_ = State::Failed;
        error_ = QStringLiteral("The request was cancelled");
    }
}

void HttpGet::connectTo(const QUrl &url)
{
    url_ = url;
    buffer_.clear();
    headDone_ = false;
    chunked_ = false;
    chunkLeft_ = -1;
    status_ = 0;
    headers_.clear();
    contentLength_ = -1;
    body_.clear();
    received_ = 0;

    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("Only http and https addresses can be requested")); },
                                  Qt::QueuedConnection);
        return;
    }
    const bool secure = scheme == u"https";
    const bool viaProxy = proxy_.type() == QNetworkProxy::HttpProxy && !proxy_.hostName().isEmpty();
    QTcpSocket *socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    socket_ = socket;
    // A plain request goes to the proxy itself, naming the whole address; a secure one is
    // tunnelled through it by the socket.
    socket->setProxy(secure && viaProxy ? proxy_ : QNetworkProxy(QNetworkProxy::NoProxy));
    connect(socket, &QTcpSocket::readyRead, this, &HttpGet::onReadable);
    connect(socket, &QTcpSocket::disconnected, this, &HttpGet::onClosed);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            onClosed();
        else if (socket_)
            fail(socket_->errorString());
    });
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (secure) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        connect(ssl, &QSslSocket::encrypted, this, &HttpGet::onConnected);
        ssl->connectToHostEncrypted(url.host(), port);
    } else {
        connect(socket, &QTcpSocket::connected, this, &HttpGet::onConnected);
        if (viaProxy)
            socket->connectToHost(proxy_.hostName(), proxy_.port());
        else
            socket->connectToHost(url.host(), port);
    }
}

void HttpGet::onConnected()
{
    if (!socket_ || state_ != State::Running)
        return;
    QUrl target = url_.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    const bool plainViaProxy = proxy_.type() == QNetworkProxy::HttpProxy && !proxy_.hostName().isEmpty()
                               && url_.scheme().toLower() == u"http";
    const QByteArray requestTarget = plainViaProxy
                                         ? target.toEncoded()
                                         : target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const QByteArray request = "GET " + requestTarget + " HTTP/1.1\r\nHost: "
                               + target.authority(QUrl::FullyEncoded).toLatin1()
                               + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    socket_->write(request);
}

bool HttpGet::parseHead()
{
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer_.size() > MaximumHeadBytes)
            fail(QStringLiteral("The answer's head is too long"));
        return false;
    }
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    buffer_.remove(0, end + 4);
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        fail(QStringLiteral("Not an HTTP answer"));
        return false;
    }
    status_ = status;
    headers_.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            headers_.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
    }
    if (status_ >= 100 && status_ < 200)  // an interim answer: the real one follows
        return true;
    chunked_ = header("Transfer-Encoding").toLower().contains("chunked");
    contentLength_ = -1;
    const QByteArray length = header("Content-Length");
    if (!chunked_ && !length.isEmpty()) {
        contentLength_ = length.toLongLong(&ok);
        if (!ok || contentLength_ < 0) {
            fail(QStringLiteral("The answer announces no valid length"));
            return false;
        }
        if (contentLength_ > maximum_) {
            fail(QStringLiteral("The answer is too large"));
            return false;
        }
    }
    headDone_ = true;
    return true;
}

bool HttpGet::parseChunks()
{
    for (;;) {
        if (chunkLeft_ < 0) {
            const qsizetype eol = buffer_.indexOf("\r\n");
            if (eol < 0) {
                if (buffer_.size() > 1024)
                    fail(QStringLiteral("A chunk of the answer is malformed"));
                return false;
            }
            QByteArray sizeText = buffer_.left(eol);
            const qsizetype semicolon = sizeText.indexOf(';');
            if (semicolon >= 0)
                sizeText.truncate(semicolon);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(QStringLiteral("A chunk of the answer is malformed"));
                return false;
            }
            buffer_.remove(0, eol + 2);
            if (size == 0)
                return true;  // the last chunk; trailers are not needed
            if (received_ + size > maximum_) {
                fail(QStringLiteral("The answer is too large"));
                return false;
            }
            chunkLeft_ = size;
        }
        if (chunkLeft_ > 0) {
            const qsizetype take = qsizetype(qMin<qint64>(chunkLeft_, buffer_.size()));
            body_ += buffer_.left(take);
            received_ += take;
            buffer_.remove(0, take);
            chunkLeft_ -= take;
            if (chunkLeft_ > 0)
                return false;
        }
        if (buffer_.size() < 2)
            return false;
        if (!buffer_.startsWith("\r\n")) {
            fail(QStringLiteral("A chunk of the answer is malformed"));
            return false;
        }
        buffer_.remove(0, 2);
        chunkLeft_ = -1;
    }
}

void HttpGet::onReadable()
{
    if (!socket_ || state_ != State::Running)
        return;
    buffer_ += socket_->readAll();
    if (!headDone_) {
        while (!headDone_) {
            if (!parseHead() || state_ != State::Running)
                return;
        }
        if (IsRedirect(status_) && !header("Location").isEmpty()) {
            const QUrl next = url_.resolved(QUrl::fromEncoded(header("Location")));
            if (++redirects_ > MaximumRedirects)
                return fail(QStringLiteral("Too many redirects"));
            if (url_.scheme().toLower() == u"https" && next.scheme().toLower() != u"https")
                return fail(QStringLiteral("Redirect from https to a less safe address refused"));
            dropSocket();
            connectTo(next);
            return;
        }
        emit headReceived();
        if (state_ != State::Running)
            return;
    }
    if (HasNoBody(status_))
        return complete();
    const qint64 before = received_;
    if (chunked_) {
        if (parseChunks())
            return complete();
    } else {
        qsizetype take = buffer_.size();
        if (contentLength_ >= 0)
            take = qsizetype(qMin<qint64>(take, contentLength_ - received_));  // extra bytes are not the body's
        body_ += buffer_.left(take);
        received_ += take;
        buffer_.clear();
        if (contentLength_ >= 0 && received_ >= contentLength_)
            return complete();
        if (received_ > maximum_)
            return fail(QStringLiteral("The answer is too large"));
    }
    if (state_ == State::Running && received_ != before)
        emit bodyReceived(received_);
}

void HttpGet::onClosed()
{
    if (!socket_ || state_ != State::Running)
        return;
    QTcpSocket *const closing = socket_;
    if (closing->bytesAvailable() > 0)
        onReadable();
    // Done, failed, or gone on to a redirect's address on a new connection.
    if (state_ != State::Running || socket_ != closing)
        return;
    // Only an answer that announced neither a length nor chunks ends with the connection.
    if (headDone_ && !chunked_ && contentLength_ < 0)
        return complete();
    fail(headDone_ ? QStringLiteral("The connection closed before the whole answer arrived")
                   : QStringLiteral("The connection closed without an answer"));
}

void HttpGet::complete()
{
    state_ = State::Complete;
    dropSocket();
    emit finished();
}

void HttpGet::fail(const QString &why)
{
    if (state_ != State::Running)
        return;
    state_ = State::Failed;
    error_ = why;
    dropSocket();
    emit finished();
}

void HttpGet::dropSocket()
{
    if (!socket_)
        return;
    QTcpSocket *socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace korval::net
