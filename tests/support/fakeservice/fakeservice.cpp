#include "tests/support/fakeservice/fakeservice.h"

#include "common/scrambler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

#ifndef KORVAL_FAKESERVICE_FIXTURES
#define KORVAL_FAKESERVICE_FIXTURES ""
#endif

namespace korval::test {

namespace {
constexpr qsizetype MaximumRequestBytes = 64 * 1024;
constexpr qint64 MaximumStreamBytes = qint64(1) << 30;

// Runs openssl with `arguments` in `folder`; false with the reason in `error` on a failure.
bool Openssl(const QString &folder, const QStringList &arguments, QString &error)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(": ")
                + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

QString Key(const QString &path)
{
    return path.toLower();
}

QByteArray ServiceError(const QString &message)
{
    return "<Confirm>No</Confirm><ErrorMessage>" + message.toUtf8() + "</ErrorMessage>";
}

QByteArray LibraryError(const QString &message)
{
    return "<confirm>NO</confirm><errormessage>" + message.toUtf8() + "</errormessage>";
}

QString Decoded(const QString &scrambled, bool &ok)
{
    bool decoded = false;
    const QString value = DecodeText(scrambled, &decoded);
    ok = ok && decoded;
    return value;
}

QByteArray StatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
} // namespace

QString FakeRequest::value(const QString &key) const
{
    for (const QString &pair : query.split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString k = eq < 0 ? pair : pair.left(eq);
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1).toLatin1());
    }
    return QString();
}

bool FakeRequest::has(const QString &key) const
{
    for (const QString &pair : query.split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        if ((eq < 0 ? pair : pair.left(eq)).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TestCertificates::make()
{
    dir_ = std::make_shared<QTemporaryDir>();
    if (!dir_->isValid()) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    folder = dir_->path();
    const QDir d(folder);
    caFile = d.filePath(QStringLiteral("ca.pem"));
    serverCert = d.filePath(QStringLiteral("server.pem"));
    serverKey = d.filePath(QStringLiteral("server.key"));
    selfSignedCert = d.filePath(QStringLiteral("self.pem"));
    selfSignedKey = d.filePath(QStringLiteral("self.key"));
    QFile ext(d.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
    ext.close();
    otherNameCert = d.filePath(QStringLiteral("other.pem"));
    QFile otherExt(d.filePath(QStringLiteral("other.ext")));
    if (!otherExt.open(QIODevice::WriteOnly))
        return false;
    otherExt.write("basicConstraints=CA:FALSE\nsubjectAltName=DNS:other.invalid\nextendedKeyUsage=serverAuth\n");
    otherExt.close();
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    return Openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                               + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                             QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                             QStringLiteral("-subj"), QStringLiteral("/CN=Korval Test CA"),
                                             QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                             QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   error)
           && Openssl(folder, QStringList{QStringLiteral("req")} + ec
                                  + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                                QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                      error)
           && Openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                               QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                               QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                               QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                      error)
           && Openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                               QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                               QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("other.pem"),
                               QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("other.ext")},
                      error)
           && Openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                                  + QStringList{QStringLiteral("-keyout"), QStringLiteral("self.key"), QStringLiteral("-out"),
                                                QStringLiteral("self.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                                QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                                QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")},
                      error);
}

FakeService::FakeService(QObject *parent)
    : QObject(parent), server_(new QTcpServer(this)),
      fixtures_(QString::fromUtf8(KORVAL_FAKESERVICE_FIXTURES))
{
    connect(server_, &QTcpServer::newConnection, this, &FakeService::onConnection);
}

FakeService::~FakeService()
{
    stop();
}

bool FakeService::setTls(const QString &certificateFile, const QString &keyFile)
{
    QFile cert(certificateFile), key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    tlsCertificate_ = cert.readAll();
    tlsKey_ = key.readAll();
    return !QSslCertificate(tlsCertificate_).isNull() && !QSslKey(tlsKey_, QSsl::Ec).isNull();
}

bool FakeService::start(quint16 port)
{
    if (!tlsCertificate_.isEmpty() && !qobject_cast<QSslServer *>(server_)) {
        delete server_;
        auto *ssl = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(tlsCertificate_));
        config.setPrivateKey(QSslKey(tlsKey_, QSsl::Ec));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(config);
        server_ = ssl;
        connect(ssl, &QTcpServer::pendingConnectionAvailable, this, &FakeService::onConnection);
    }
    return server_->listen(listenAddress_, port);
}

void FakeService::stop()
{
    server_->close();
    for (QTcpSocket *socket : server_->findChildren<QTcpSocket *>())
        socket->abort();
}

quint16 FakeService::port() const
{
    return server_->serverPort();
}

QString FakeService::baseUrl() const
{
    return (qobject_cast<QSslServer *>(server_) ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1"))
        .arg(port());
}

void FakeService::setFixtureFolder(const QString &folder)
{
    fixtures_ = folder;
}

void FakeService::setReply(const QString &path, const QByteArray &body, int status,
                           const QByteArray &contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    replies_.insert(Key(path), reply);
}

void FakeService::setRedirect(const QString &path, const QString &location, int status)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html";
    reply.body = "<html><body>Moved</body></html>";
    reply.location = location.toUtf8();
    replies_.insert(Key(path), reply);
}

void FakeService::clearReply(const QString &path)
{
    replies_.remove(Key(path));
}

void FakeService::setBehaviour(const QString &path, FakeBehaviour behaviour, int value)
{
    rules_.insert(Key(path), Rule{behaviour, value});
}

void FakeService::clearBehaviours()
{
    rules_.clear();
}

void FakeService::addAccount(const FakeAccount &account)
{
    for (FakeAccount &a : accounts_)
        if (a.COID == account.COID) {
            a = account;
            return;
        }
    accounts_.append(account);
}

const FakeAccount *FakeService::account(int coid) const
{
    for (const FakeAccount &a : accounts_)
        if (a.COID == coid)
            return &a;
    return nullptr;
}

const FakeAccount *FakeService::check(int coid, const QString &password) const
{
    const FakeAccount *a = account(coid);
    if (!a || password.isEmpty())
        return nullptr;
    return (a->Password == password || a->ExtraPasswords.contains(password)) ? a : nullptr;
}

bool FakeService::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (requests_.size() < count && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return requests_.size() >= count;
}

void FakeService::onConnection()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeService::onReadable(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (socket->property("handled").toBool())
        return;
    if (buffer.size() > MaximumRequestBytes) {
        socket->abort();
        return;
    }
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("handled", true);
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    FakeRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host")
            request.host = line.mid(colon + 1).trimmed();
    }
    QByteArray local = request.target;
    if (local.startsWith("http://") || local.startsWith("https://")) {
        request.viaProxy = true;
        const qsizetype slash = local.indexOf('/', local.indexOf("//") + 2);
        local = slash < 0 ? QByteArray("/") : local.mid(slash);
    }
    const qsizetype q = local.indexOf('?');
    request.path = QUrl::fromPercentEncoding(q < 0 ? local : local.left(q));
    request.query = q < 0 ? QString() : QString::fromLatin1(local.mid(q + 1));
    if (request.method == "CONNECT") {  // a proxy's tunnel: the target is "host:port"
        request.viaProxy = true;
        request.path = QString::fromLatin1(request.target);
        request.query.clear();
    }
    requests_.append(request);
    emit requestReceived(request);
    handle(socket, request);
}

void FakeService::handle(QTcpSocket *socket, const FakeRequest &request)
{
    Rule rule = rules_.value(Key(request.path), rules_.value(QString()));
    switch (rule.behaviour) {
    case FakeBehaviour::Stall:
        return;
    case FakeBehaviour::Drop:
        socket->abort();
        return;
    case FakeBehaviour::HttpError: {
        Reply reply;
        reply.status = 500;
        reply.contentType = "text/html";
        reply.body = "<html><head><title>500 Internal Server Error</title></head><body><h1>Server Error</h1><p>The page cannot be displayed.</p></body></html>";
        send(socket, reply);
        return;
    }
    case FakeBehaviour::Malformed: {
        Reply reply;
        reply.contentType = "text/html";
        reply.body = "<html><head><title>502 Proxy Error</title></head><body><h1>Proxy Error</h1><p>The proxy server could not handle the request <em>GET "
                     + request.target + "</em>.</p><p>Reason: Error reading from remote server</p></body></html>";
        send(socket, reply);
        return;
    }
    case FakeBehaviour::Delay:
        QTimer::singleShot(rule.value, socket, [this, socket, request] { send(socket, answer(request)); });
        return;
    case FakeBehaviour::Chunked: {
        const Reply reply = answer(request);
        const qsizetype size = rule.value > 0 ? rule.value : 7;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + StatusText(reply.status)
                          + "\r\nContent-Type: " + reply.contentType
                          + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        socket->write(head);
        for (qsizetype at = 0; at < reply.body.size(); at += size) {
            const QByteArray piece = reply.body.mid(at, size);
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            socket->flush();
        }
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    case FakeBehaviour::UntilClose: {
        const Reply reply = answer(request);
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + StatusText(reply.status)
                      + "\r\nContent-Type: " + reply.contentType + "\r\nConnection: close\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
        return;
    }
    case FakeBehaviour::CutShort: {
        const Reply reply = answer(request);
        send(socket, reply, rule.value > 0 ? qMin<qsizetype>(rule.value, reply.body.size()) : reply.body.size() / 2);
        return;
    }
    case FakeBehaviour::ChunkOverflow: {
        const Reply reply = answer(request);
        const QByteArray block(64 * 1024, 'x');
        stream(socket,
               "HTTP/1.1 200 OK\r\nContent-Type: " + reply.contentType
                   + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n1\r\nA\r\n7FFFFFFFFFFFFFFF\r\n",
               [block] { return block; });
        return;
    }
    case FakeBehaviour::EndlessHead: {
        auto line = std::make_shared<qint64>(0);
        stream(socket, "HTTP/1.1 200 OK\r\n", [line] {
            QByteArray lines;
            for (int i = 0; i < 256; ++i)
                lines += "X-Padding-" + QByteArray::number(++*line) + ": " + QByteArray(200, 'p') + "\r\n";
            return lines;
        });
        return;
    }
    case FakeBehaviour::DuplicateLength: {
        const Reply reply = answer(request);
        socket->write(Head(reply, "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nContent-Length: "
                                      + QByteArray::number(reply.body.size() + 5) + "\r\n")
                      + reply.body);
        socket->disconnectFromHost();
        return;
    }
    case FakeBehaviour::Reset: {
        const linger reset{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        socket->abort();
        return;
    }
    case FakeBehaviour::ResetMidBody: {
        const Reply reply = answer(request);
        const qsizetype part = rule.value > 0 ? qMin<qsizetype>(rule.value, reply.body.size()) : reply.body.size() / 2;
        socket->write(Head(reply, QByteArray()) + reply.body.left(part));
        socket->flush();
        // Reset, not close: the peer learns that the answer was cut, not that it ended.
        QTimer::singleShot(50, socket, [socket] {
            socket->flush();
            const linger reset{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            socket->abort();
        });
        return;
    }
    case FakeBehaviour::Normal:
        break;
    }
    send(socket, answer(request));
}

QByteArray FakeService::Head(const Reply &reply, const QByteArray &lengthLines)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + StatusText(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    return head + lengthLines + "Connection: close\r\n\r\n";
}

void FakeService::stream(QTcpSocket *socket, const QByteArray &first, std::function<QByteArray()> next)
{
    auto sent = std::make_shared<qint64>(first.size());
    socket->write(first);
    auto more = [socket, sent, next = std::move(next)] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024
               && *sent < MaximumStreamBytes) {
            const QByteArray piece = next();
            *sent += piece.size();
            socket->write(piece);
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

FakeService::Reply FakeService::answer(const FakeRequest &request)
{
    Reply reply;
    if (request.method != "GET") {
        reply.status = 405;
        reply.body = "<html><body>Method not allowed</body></html>";
        return reply;
    }
    const QString key = Key(request.path);
    if (replies_.contains(key)) {
        Reply fixed = replies_.value(key);
        fixed.body = fill(fixed.body, request, nullptr);
        fixed.location = fill(fixed.location, request, nullptr);
        return fixed;
    }
    bool handled = false;
    reply = accountAnswer(request, handled);
    if (handled)
        return reply;

    // The account check of the requests that carry one.
    const FakeAccount *checked = nullptr;
    bool ok = true;
    if (key == u"/appquerydata.aspx") {
        checked = check(request.value(QStringLiteral("co")).toInt(), Decoded(request.value(QStringLiteral("ps")), ok));
        if (!checked || !ok)
            return Reply{200, ServiceError(QStringLiteral("INCORRECT PASSWORD for this account")), "text/plain", {}};
    } else if (key == u"/appquerygetrecord.aspx") {
        const int coid = Decoded(request.value(QStringLiteral("co")), ok).toInt();
        checked = check(coid, Decoded(request.value(QStringLiteral("ps")), ok));
        if (!checked || !ok)
            return Reply{200, ServiceError(QStringLiteral("INCORRECT PASSWORD for this account")), "text/plain", {}};
    } else if (key == u"/senddefinition.aspx") {
        checked = account(request.value(QStringLiteral("CO")).toInt());
        bool texts = true;
        for (const QString &k : {QStringLiteral("D"), QStringLiteral("W"), QStringLiteral("Ti"), QStringLiteral("Wt"), QStringLiteral("De")})
            if (request.has(k))
                Decoded(request.value(k), texts);
        if (!checked || !texts)
            return Reply{200, ServiceError(QStringLiteral("Unknown account")), "text/plain", {}};
    } else if (key == u"/xmlservice/searchforaddressadv.aspx" && request.has(QStringLiteral("coid"))) {
        checked = check(request.value(QStringLiteral("coid")).toInt(), request.value(QStringLiteral("ps")));
        if (!checked)
            return Reply{200, LibraryError(QStringLiteral("INCORRECT PASSWORD for this account")), "text/plain", {}};
    } else if (key.startsWith(u"/xmlservice/") && key != u"/xmlservice/geturlforprefuredmap.aspx"
               && key != u"/xmlservice/updatedatalist.aspx" && key != u"/xmlservice/getlookups.aspx") {
        if (!dataKeys_.contains(request.value(QStringLiteral("datakey"))))
            return Reply{200, LibraryError(QStringLiteral("Invalid data key")), "text/plain", {}};
    }

    if (key.contains(QStringLiteral("..")) || fixtures_.isEmpty())
        return Reply{404, "<html><body>Not found</body></html>", "text/html", {}};
    QFile file(QDir(fixtures_).filePath(key.mid(1)));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return Reply{404, "<html><body>Not found</body></html>", "text/html", {}};
    reply.body = file.readAll();
    if (key.endsWith(QStringLiteral(".zip"))) {
        reply.contentType = "application/zip";
    } else {
        reply.body = fill(reply.body, request, checked);
    }
    return reply;
}

FakeService::Reply FakeService::accountAnswer(const FakeRequest &request, bool &handled)
{
    const QString key = Key(request.path);
    handled = true;
    Reply reply;
    bool ok = true;
    if (key == u"/createaccount.aspx") {
        FakeAccount a;
        a.CO_e_mail_address = Decoded(request.value(QStringLiteral("em")), ok);
        a.CO_Contact_Name = Decoded(request.value(QStringLiteral("ct")), ok);
        a.Password = Decoded(request.value(QStringLiteral("p")), ok);
        a.CO_COMPANY = Decoded(request.value(QStringLiteral("cp")), ok);
        a.CO_LINE1 = Decoded(request.value(QStringLiteral("l1")), ok);
        a.CO_LINE2 = Decoded(request.value(QStringLiteral("l2")), ok);
        a.CO_LINE3 = Decoded(request.value(QStringLiteral("l3")), ok);
        a.CO_TOWN = Decoded(request.value(QStringLiteral("t")), ok);
        a.CO_COUNTY = Decoded(request.value(QStringLiteral("co")), ok);
        a.CO_POSTCODE = Decoded(request.value(QStringLiteral("zp")), ok);
        a.CO_COUNTRY = Decoded(request.value(QStringLiteral("la")), ok);
        a.CO_Source_ID = request.value(QStringLiteral("SID")).toInt();
        a.CO_Domain_ID = request.value(QStringLiteral("DID")).toInt();
        if (!ok)
            reply.body = ServiceError(QStringLiteral("The request could not be read"));
        else if (a.CO_e_mail_address.isEmpty() || a.Password.isEmpty())
            reply.body = ServiceError(QStringLiteral("Please give an e-mail address and a password"));
        else {
            a.COID = nextCOID_++;
            accounts_.append(a);
            reply.body = "<Confirm>Yes</Confirm><COID>" + QByteArray::number(a.COID) + "</COID>";
        }
        return reply;
    }
    if (key == u"/getexistingaccount.aspx") {
        const int coid = Decoded(request.value(QStringLiteral("COID")), ok).toInt();
        const FakeAccount *a = check(coid, Decoded(request.value(QStringLiteral("Ps")), ok));
        if (!ok || !a) {
            reply.body = ServiceError(QStringLiteral("Account not found or password incorrect"));
            return reply;
        }
        const auto tag = [](const char *name, const QString &value) {
            return QByteArray("<") + name + ">" + value.toUtf8() + "</" + name + ">";
        };
        reply.body = "<Confirm>Yes</Confirm>" + tag("CO_COMPANY", EncodeText(a->CO_COMPANY))
                     + tag("CO_COUNTY", a->CO_COUNTY) + tag("CO_COUNTRY", a->CO_COUNTRY)
                     + tag("CO_Domain_ID", QString::number(a->CO_Domain_ID))
                     + tag("CO_e_mail_address", a->CO_e_mail_address) + tag("CO_LINE1", a->CO_LINE1)
                     + tag("CO_LINE2", a->CO_LINE2) + tag("CO_LINE3", a->CO_LINE3)
                     + tag("CO_TOWN", a->CO_TOWN) + tag("CO_Contact_Name", a->CO_Contact_Name)
                     + tag("CO_POSTCODE", a->CO_POSTCODE)
                     + tag("CO_Source_ID", QString::number(a->CO_Source_ID));
        return reply;
    }
    handled = false;
    return reply;
}

QByteArray FakeService::fill(const QByteArray &body, const FakeRequest &request,
                             const FakeAccount *account) const
{
    if (!body.contains("{{"))
        return body;
    QString text = QString::fromUtf8(body);
    text.replace(QStringLiteral("{{base}}"), baseUrl());
    static const QRegularExpression query(QStringLiteral("\\{\\{q:([^}]*)\\}\\}"));
    QString filled;
    qsizetype last = 0;
    for (auto it = query.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        filled += text.mid(last, m.capturedStart() - last) + request.value(m.captured(1));
        last = m.capturedEnd();
    }
    text = filled + text.mid(last);
    if (account) {
        text.replace(QStringLiteral("{{account:COID}}"), QString::number(account->COID));
        text.replace(QStringLiteral("{{account:CO_COUNTRY}}"), account->CO_COUNTRY);
        text.replace(QStringLiteral("{{account:CO_Domain_ID}}"), QString::number(account->CO_Domain_ID));
    }
    return text.toUtf8();
}

void FakeService::send(QTcpSocket *socket, const Reply &reply, qsizetype bodyBytes)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + StatusText(reply.status);
    if (!reply.contentType.isEmpty())
        head += "\r\nContent-Type: " + reply.contentType;
    if (!reply.location.isEmpty())
        head += "\r\nLocation: " + reply.location;
    head += "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + (bodyBytes < 0 ? reply.body : reply.body.left(bodyBytes)));
    socket->disconnectFromHost();
}

} // namespace korval::test
