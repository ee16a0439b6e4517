// The HTTP engine and the program's transport against hostile servers and proxies on
// 127.0.0.1, and the https rules against local TLS servers: every failure ends inside the time
// limit with bounded memory, each request reaches the server once, the next request works,
// and definitions are taken only over https.
#include "servicetest.h"

#include "platform/net/webget.h"
#include "tests/support/slowname/slow_names.h"

#include <QDirIterator>
#include <QTcpServer>
#include <QTcpSocket>


using namespace korval;
using namespace korval::service;
using namespace korval::service::test;
using korval::test::FakeBehaviour;
using korval::test::FakeService;
using korval::test::TestCertificates;

namespace {

// The memory bound is measured in the plain build: under AddressSanitizer its shadow memory
// and the quarantine of freed blocks count towards the process's size too.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MeasuresMemory = false;
#else
constexpr bool MeasuresMemory = true;
#endif

// The most memory this process has held (VmHWM), in KiB.
qint64 PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

const TestCertificates &Certificates()
{
    static TestCertificates certs;
    static const bool made = certs.make();
    EXPECT_TRUE(made) << certs.error.toStdString();
    return certs;
}

// A server that answers every request with the same bytes and closes.
class RawServer : public QObject {
public:
    explicit RawServer(QByteArray answer) : answer_(std::move(answer))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server_.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                ++requests;
                s->write(answer_);
                s->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/a.aspx").arg(server_.serverPort())); }
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray answer_;
};

// Runs one GET to its end (at most `limitMs`); the state it ended in.
net::HttpGet::State RunGet(net::HttpGet &get, const QUrl &url, qint64 maximum = 1024 * 1024,
                        const QNetworkProxy &proxy = QNetworkProxy(QNetworkProxy::NoProxy), int limitMs = 10000)
{
    QEventLoop loop;
    QObject::connect(&get, &net::HttpGet::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    get.start(url, proxy, maximum);
    if (get.state() == net::HttpGet::State::Running)
        loop.exec();
    return get.state();
}

const QByteArray FiveAddresses =
    "<Confirm>Yes</Confirm><AddressData>"
    "<record><id>R1</id><Line>1 Acacia Road London</Line></record>"
    "<record><id>R2</id><Line>2 Acacia Road London</Line></record>"
    "<record><id>R3</id><Line>3 Acacia Road London</Line></record>"
    "<record><id>R4</id><Line>4 Acacia Road London</Line></record>"
    "<record><id>R5</id><Line>5 Acacia Road London</Line></record></AddressData>";

class HostileTransport : public ServiceTest {
protected:
    QString get(const QString &pathAndQuery) { return transport->GetURL(fake.baseUrl() + pathAndQuery); }
    void writeProxyFile(const QByteArray &bytes)
    {
        QFile f(path(ProxySettingsFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(HostileTransport, EveryHostileAnswerIsAFailureOfTheEngineWithBoundedMemory)
{
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), FiveAddresses);
    struct Case {
        const char *name;
        FakeBehaviour behaviour;
        const char *why;  // a part of the error text
    };
    const Case cases[] = {
        {"a chunk size that overflows the bound", FakeBehaviour::ChunkOverflow, "too large"},
        {"a reset in the middle of a body without a length", FakeBehaviour::ResetMidBody, "receiv"},
        {"two different Content-Length headers", FakeBehaviour::DuplicateLength, "two lengths"},
        {"a head that never ends", FakeBehaviour::EndlessHead, "head is too long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        fake.setBehaviour(QStringLiteral("/AppQueryData.aspx"), c.behaviour, 40);
        net::HttpGet get;
        EXPECT_EQ(RunGet(get, QUrl(fake.baseUrl() + QStringLiteral("/AppQueryData.aspx"))), net::HttpGet::State::Failed);
        EXPECT_TRUE(get.errorText().contains(QString::fromLatin1(c.why))) << get.errorText().toStdString();
        EXPECT_LE(get.received(), 1024 * 1024);
        EXPECT_EQ(fake.requests().size(), 1);
    }
    // The proxy's endless answer to CONNECT is bounded too.
    fake.clearBehaviours();
    fake.setBehaviour(QString(), FakeBehaviour::EndlessHead);
    fake.clearRequests();
    net::HttpGet tunnelled;
    EXPECT_EQ(RunGet(tunnelled, QUrl(QStringLiteral("https://lookup.invalid/AppQueryData.aspx")), 1024 * 1024,
                  QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), fake.port())),
              net::HttpGet::State::Failed);
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().at(0).method, QByteArray("CONNECT"));
    EXPECT_EQ(fake.requests().at(0).target, QByteArray("lookup.invalid:443"));
    if (MeasuresMemory) {
        EXPECT_LT(PeakResidentKiB(), 100 * 1024);
    }
}

TEST_F(HostileTransport, AProxysLongAnswerToConnectCountsTowardsTheHeadBound)
{
    // A finite CONNECT answer of 220 KB in short lines: over the 64 KiB bound, so refused.
    QByteArray answer = "HTTP/1.1 200 Connection established\r\n";
    for (int i = 0; answer.size() < 220 * 1024; ++i)
        answer += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(40, 'f') + "\r\n";
    answer += "\r\n";
    RawServer proxy(answer);
    net::HttpGet get;
    EXPECT_EQ(RunGet(get, QUrl(QStringLiteral("https://lookup.invalid/AppQueryData.aspx")), 1024 * 1024,
                     QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.url().port())),
              net::HttpGet::State::Failed);
    EXPECT_TRUE(get.errorText().contains(QStringLiteral("head is too long"))) << get.errorText().toStdString();
    EXPECT_EQ(proxy.requests, 1);
}

TEST_F(HostileTransport, ARedirectLoopEndsAfterSixRequestsWithTooManyRedirects)
{
    fake.setRedirect(QStringLiteral("/loop.aspx"), QStringLiteral("/loop.aspx"), 301);
    net::HttpGet get;
    // Well inside any limit: the sixth answer ends the request.
    EXPECT_EQ(RunGet(get, QUrl(fake.baseUrl() + QStringLiteral("/loop.aspx")), 1024 * 1024,
                     QNetworkProxy(QNetworkProxy::NoProxy), 5000),
              net::HttpGet::State::Failed);
    EXPECT_EQ(get.errorText(), QStringLiteral("Too many redirects"));
    // The first request and the five redirects it may follow.
    EXPECT_EQ(fake.requests().size(), 1 + net::HttpGet::MaximumRedirects);
    EXPECT_EQ(fake.requests().size(), 6);
}

// The slow name server of tests/support/slowname, linked into this program, answers for
// this host name only after 50 seconds.
class SlowNameTransport : public HostileTransport {
protected:
    void SetUp() override
    {
        HostileTransport::SetUp();
        fake.setReply(QStringLiteral("/AppQueryData.aspx"), FiveAddresses);
    }
    QString slowUrl() const { return QStringLiteral("http://slow.korval.test:%1/AppQueryData.aspx").arg(fake.port()); }

    korval::test::SlowName slowName;
};

TEST_F(SlowNameTransport, TheLimitCountsTheNameLookupAndTheWaitNeverFreezes)
{
    context.RequestTimeLimitMs = 2000;
    QElapsedTimer clock;
    QString reply;
    const qint64 freeze = korval::test::LongestFreeze([&] {
        clock.start();
        reply = transport->GetURL(slowUrl());
    });
    EXPECT_EQ(reply, QStringLiteral("TimeOut"));
    EXPECT_LT(clock.elapsed(), 2000 + 1000);
    EXPECT_LT(freeze, 200);
    EXPECT_TRUE(fake.requests().isEmpty());
    // The next request (a name that resolves at once) is answered.
    EXPECT_EQ(get(QStringLiteral("/AppQueryData.aspx")).toUtf8(), FiveAddresses);
}

TEST_F(SlowNameTransport, StopDuringTheNameLookupEndsTheWaitAtOnce)
{
    context.RequestTimeLimitMs = 30000;
    QElapsedTimer clock;
    QString reply;
    QTimer::singleShot(500, [&] { context.AbortFlg = true; });
    const qint64 freeze = korval::test::LongestFreeze([&] {
        clock.start();
        reply = transport->GetURL(slowUrl());
    });
    EXPECT_EQ(reply, QStringLiteral("TimeOut"));
    EXPECT_LT(clock.elapsed(), 500 + 1000);
    EXPECT_LT(freeze, 200);
}

TEST_F(HostileTransport, MalformedAnswersAreRefusedAndBareLineFeedsAreRead)
{
    struct Case {
        const char *name;
        QByteArray answer;
        bool complete;
        QByteArray body;
    };
    const Case cases[] = {
        {"chunk size 0x5", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n", false, ""},
        {"chunk size +5", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n", false, ""},
        {"a NUL in the status line", QByteArray("HTTP/1.1 200\0 OK\r\nContent-Length: 5\r\n\r\nhello", 44), false, ""},
        {"not HTTP at all", "SSH-2.0-OpenSSH\r\n\r\n", false, ""},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", true, "hello"},
        {"chunks done right", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", true, "hello"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(c.answer);
        net::HttpGet get;
        const auto state = RunGet(get, server.url());
        EXPECT_EQ(state, c.complete ? net::HttpGet::State::Complete : net::HttpGet::State::Failed) << get.errorText().toStdString();
        if (c.complete) {
            EXPECT_EQ(get.body(), c.body);
        }
        EXPECT_EQ(server.requests, 1);
    }
}

TEST_F(HostileTransport, TheProgramsTransportFailsCleanlyInsideTheLimitAndTheNextRequestWorks)
{
    context.RequestTimeLimitMs = 1000;
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), FiveAddresses);
    for (FakeBehaviour b : {FakeBehaviour::ChunkOverflow, FakeBehaviour::ResetMidBody, FakeBehaviour::DuplicateLength,
                            FakeBehaviour::EndlessHead}) {
        SCOPED_TRACE(int(b));
        fake.clearRequests();
        fake.setBehaviour(QStringLiteral("/AppQueryData.aspx"), b, 40);
        QElapsedTimer clock;
        clock.start();
        // A cut-off list ("1 Acacia Road L") is never a reply.
        EXPECT_EQ(get(QStringLiteral("/AppQueryData.aspx?n=1")), QStringLiteral("TimeOut"));
        EXPECT_LT(clock.elapsed(), context.RequestTimeLimitMs + 5000);
        EXPECT_EQ(fake.requests().size(), 1);  // sent once, never again
        fake.clearBehaviours();
        EXPECT_EQ(get(QStringLiteral("/AppQueryData.aspx?n=2")).toUtf8(), FiveAddresses);
    }
    // Through a proxy whose answer to CONNECT never ends.
    writeProxyFile(QStringLiteral("<Proxy_Port_80>127.0.0.1:%1</Proxy_Port_80>").arg(fake.port()).toLatin1());
    fake.setBehaviour(QString(), FakeBehaviour::EndlessHead);
    EXPECT_EQ(transport->GetURL(QStringLiteral("https://lookup.invalid/AppQueryData.aspx")), QStringLiteral("TimeOut"));
    if (MeasuresMemory) {
        EXPECT_LT(PeakResidentKiB(), 100 * 1024);
    }
}

TEST_F(HostileTransport, EachRequestReachesTheServerOnceWhenTheConnectionIsResetBeforeTheAnswer)
{
    fake.setBehaviour(QString(), FakeBehaviour::Reset);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(get(QStringLiteral("/AppQueryData.aspx?n=%1").arg(i)), QStringLiteral("TimeOut"));
        EXPECT_EQ(fake.requests().size(), i);
    }
    // An account creation is not repeated either.
    identity->CO_e_mail_address = QStringLiteral("ann@example.co.uk");
    identity->CO_Password = QStringLiteral("abc12");
    EXPECT_FALSE(identity->CreateNewAccount(*talk, 1));
    EXPECT_EQ(window.cannotReach, 1);
    ASSERT_EQ(fake.requests().size(), 4);
    EXPECT_EQ(fake.requests().last().path, QStringLiteral("/CreateAccount.aspx"));
}

TEST_F(HostileTransport, HttpsRulesAgainstLocalTlsServers)
{
    const TestCertificates &certs = Certificates();
    FakeService trusted, selfSigned;
    ASSERT_TRUE(trusted.setTls(certs.serverCert, certs.serverKey));
    ASSERT_TRUE(selfSigned.setTls(certs.selfSignedCert, certs.selfSignedKey));
    ASSERT_TRUE(trusted.start());
    ASSERT_TRUE(selfSigned.start());
    trusted.setReply(QStringLiteral("/a.aspx"), "secure reply");
    selfSigned.setReply(QStringLiteral("/a.aspx"), "self-signed reply");
    fake.setReply(QStringLiteral("/a.aspx"), "plain reply");

    // The system's store knows neither certificate.
    EXPECT_EQ(transport->GetURL(trusted.baseUrl() + QStringLiteral("/a.aspx")), QStringLiteral("TimeOut"));
    // SSL_CERT_FILE names the private authority: its server is taken, a self-signed one is not.
    qputenv("SSL_CERT_FILE", certs.caFile.toUtf8());
    EXPECT_EQ(transport->GetURL(trusted.baseUrl() + QStringLiteral("/a.aspx")), QStringLiteral("secure reply"));
    EXPECT_EQ(transport->GetURL(selfSigned.baseUrl() + QStringLiteral("/a.aspx")), QStringLiteral("TimeOut"));
    EXPECT_TRUE(selfSigned.requests().isEmpty());
    // A certificate of the trusted authority for another host name is refused too.
    FakeService otherName;
    ASSERT_TRUE(otherName.setTls(certs.otherNameCert, certs.serverKey));
    ASSERT_TRUE(otherName.start());
    otherName.setReply(QStringLiteral("/a.aspx"), "other name");
    EXPECT_EQ(transport->GetURL(otherName.baseUrl() + QStringLiteral("/a.aspx")), QStringLiteral("TimeOut"));
    EXPECT_TRUE(otherName.requests().isEmpty());
    // An https address redirected to http is refused: the http server sees no request.
    trusted.clearRequests();
    trusted.setRedirect(QStringLiteral("/down.aspx"), fake.baseUrl() + QStringLiteral("/a.aspx"));
    EXPECT_EQ(transport->GetURL(trusted.baseUrl() + QStringLiteral("/down.aspx")), QStringLiteral("TimeOut"));
    EXPECT_EQ(trusted.requests().size(), 1);
    EXPECT_TRUE(fake.requests().isEmpty());
    // An https redirect to https is followed; http to https too.
    trusted.setRedirect(QStringLiteral("/moved.aspx"), QStringLiteral("{{base}}/a.aspx"));
    EXPECT_EQ(transport->GetURL(trusted.baseUrl() + QStringLiteral("/moved.aspx")), QStringLiteral("secure reply"));
    fake.setRedirect(QStringLiteral("/up.aspx"), trusted.baseUrl() + QStringLiteral("/a.aspx"));
    EXPECT_EQ(get(QStringLiteral("/up.aspx")), QStringLiteral("secure reply"));
    // A named file that cannot be read trusts nothing, the system's authorities included.
    trusted.clearRequests();
    qputenv("SSL_CERT_FILE", QDir(certs.folder).filePath(QStringLiteral("missing.pem")).toUtf8());
    EXPECT_EQ(transport->GetURL(trusted.baseUrl() + QStringLiteral("/a.aspx")), QStringLiteral("TimeOut"));
    EXPECT_TRUE(trusted.requests().isEmpty());
}

TEST_F(HostileTransport, DefinitionsAreTakenOnlyOverHttps)
{
    // A definitions address over plain http: refused and logged, nothing sent, the
    // definitions in use kept.
    talk->AdminServerURLSecure = fake.baseUrl();
    EXPECT_FALSE(talk->DownloadNewDefinions());
    talk->UpdateDefintions();
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_EQ(defs.saves, 0);
    EXPECT_EQ(defs.inits, 0);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Definitions.XML"))));
    EXPECT_TRUE(logged(QStringLiteral("Definitions refused")));

    // Over https with a verified certificate they are taken.
    startSecureFake();
    EXPECT_TRUE(talk->DownloadNewDefinions());
    EXPECT_EQ(defs.saves, 1);
    EXPECT_TRUE(defs.savedText.contains(QStringLiteral("<DefinitionsVersion>12.5</DefinitionsVersion>")));
    EXPECT_EQ(window.caption, QStringLiteral("Upgraded your Definitions to V12.5000"));

    // A secure address that sends them on to http gets no definitions from the http server.
    secure.setRedirect(QStringLiteral("/GetDefinitions.aspx"), fake.baseUrl() + QStringLiteral("/GetDefinitions.aspx"));
    EXPECT_FALSE(talk->DownloadNewDefinions());
    EXPECT_EQ(defs.saves, 1);
    EXPECT_TRUE(fake.requests().isEmpty());
}

} // namespace
