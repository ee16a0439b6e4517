// The HTTP transport against the fake service: replies, time-outs, STOP, nested requests and
// the proxy file.
#include "servicetest.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace korval;
using namespace korval::service;
using namespace korval::service::test;
using korval::test::FakeBehaviour;
using korval::test::FakeService;

namespace {

class TransportTest : public ServiceTest {
protected:
    QString get(const QString &pathAndQuery) { return transport->GetURL(fake.baseUrl() + pathAndQuery); }
    void writeProxyFile(const QByteArray &bytes)
    {
        QFile f(path(ProxySettingsFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(TransportTest, ReplyBodyWhateverTheStatus)
{
    fake.setReply(QStringLiteral("/a.aspx"), "<Confirm>Yes</Confirm>");
    EXPECT_EQ(get(QStringLiteral("/a.aspx?x=1")), QStringLiteral("<Confirm>Yes</Confirm>"));

    // An error page is a reply too: judging it is the caller's business.
    fake.setBehaviour(QStringLiteral("/b.aspx"), FakeBehaviour::HttpError);
    EXPECT_TRUE(get(QStringLiteral("/b.aspx")).contains(QStringLiteral("Server Error")));
    fake.setReply(QStringLiteral("/empty.aspx"), QByteArray());
    EXPECT_EQ(get(QStringLiteral("/empty.aspx")), QString());

    // A body of exactly 1024 characters and a multi-byte body arrive whole.
    const QByteArray block(1024, 'x');
    fake.setReply(QStringLiteral("/block.aspx"), block);
    EXPECT_EQ(get(QStringLiteral("/block.aspx")).toLatin1(), block);
    fake.setReply(QStringLiteral("/utf8.aspx"), QStringLiteral("<Line>Caf\u00e9 \u00a3</Line>").toUtf8());
    EXPECT_EQ(get(QStringLiteral("/utf8.aspx")), QStringLiteral("<Line>Caf\u00e9 \u00a3</Line>"));
}

TEST_F(TransportTest, EmptyUrlSendsNothingAndReadsNoProxyFile)
{
    EXPECT_EQ(transport->GetURL(QString()), QString());
    EXPECT_FALSE(transport->ProxyRead());
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(TransportTest, FailuresGiveTimeOut)
{
    struct Case {
        const char *name;
        FakeBehaviour behaviour;
    };
    for (const Case &c : {Case{"stall", FakeBehaviour::Stall}, Case{"drop", FakeBehaviour::Drop}}) {
        SCOPED_TRACE(c.name);
        fake.setBehaviour(QString(), c.behaviour);
        EXPECT_EQ(get(QStringLiteral("/AppQueryData.aspx")), QStringLiteral("TimeOut"));
    }
    fake.clearBehaviours();
    // A delay within the limit is waited for.
    fake.setReply(QStringLiteral("/slow.aspx"), "late");
    fake.setBehaviour(QStringLiteral("/slow.aspx"), FakeBehaviour::Delay, 100);
    EXPECT_EQ(get(QStringLiteral("/slow.aspx")), QStringLiteral("late"));
    // Nothing listens: a transport failure, "TimeOut" once the limit has passed.
    const quint16 port = fake.port();
    fake.stop();
    EXPECT_EQ(transport->GetURL(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), QStringLiteral("TimeOut"));
}

TEST_F(TransportTest, OnlyHttpAndHttps)
{
    for (const char *url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "javascript:alert(1)", "127.0.0.1/x", "http:///x"})
        EXPECT_EQ(transport->GetURL(QString::fromLatin1(url)), QStringLiteral("TimeOut")) << url;
    EXPECT_TRUE(fake.requests().isEmpty());
    // https is spoken and its peer checked: a plain HTTP server is no https service.
    EXPECT_EQ(transport->GetURL(QStringLiteral("https://127.0.0.1:%1/a.aspx").arg(fake.port())),
              QStringLiteral("TimeOut"));
}

TEST_F(TransportTest, StopCancelsEveryWaitingCallAndNestedCallsGetTheirOwnAnswers)
{
    context.RequestTimeLimitMs = 20000;
    fake.setBehaviour(QStringLiteral("/stall.aspx"), FakeBehaviour::Stall);
    fake.setReply(QStringLiteral("/inner.aspx"), "inner reply");

    // While the outer call waits, an event handler makes a request of its own and gets its own
    // answer; then a second nested call waits too, and STOP ends both.
    QString inner;
    QString nestedStalled;
    int waitingAtStop = 0;
    QTimer::singleShot(50, [&] {
        inner = get(QStringLiteral("/inner.aspx"));
        QTimer::singleShot(50, [&] {
            waitingAtStop = transport->WaitingCalls();
            context.AbortFlg = true;
        });
        nestedStalled = get(QStringLiteral("/stall.aspx?n=2"));
    });
    const QString outer = get(QStringLiteral("/stall.aspx?n=1"));
    EXPECT_EQ(inner, QStringLiteral("inner reply"));
    EXPECT_EQ(waitingAtStop, 2);
    EXPECT_EQ(nestedStalled, QStringLiteral("TimeOut"));
    EXPECT_EQ(outer, QStringLiteral("TimeOut"));
    EXPECT_EQ(transport->WaitingCalls(), 0);

    // A delayed outer reply finishing while a nested call waits is kept for the outer call.
    context.AbortFlg = false;
    fake.setReply(QStringLiteral("/outer.aspx"), "outer reply");
    fake.setBehaviour(QStringLiteral("/outer.aspx"), FakeBehaviour::Delay, 10);
    fake.setReply(QStringLiteral("/second.aspx"), "second reply");
    fake.setBehaviour(QStringLiteral("/second.aspx"), FakeBehaviour::Delay, 200);
    QString second;
    QTimer::singleShot(0, [&] { second = get(QStringLiteral("/second.aspx")); });
    EXPECT_EQ(get(QStringLiteral("/outer.aspx")), QStringLiteral("outer reply"));
    EXPECT_EQ(second, QStringLiteral("second reply"));
}

TEST_F(TransportTest, StopPressedWhileItsBoxIsOpenWinsOverAnAnswerThatArrivesMeanwhile)
{
    context.RequestTimeLimitMs = 20000;
    // A server that, once the request is in, plays the user: STOP is pressed and its box held
    // open (a nested event loop) while the whole answer is sent and read; the box closes once
    // the client has closed the connection, that is once it holds the complete answer.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    bool boxClosedAfterTheAnswer = false;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            context.AbortFlg = true;
            QEventLoop box;
            QObject::connect(s, &QTcpSocket::disconnected, &box, [&] {
                boxClosedAfterTheAnswer = true;
                box.quit();
            });
            QTimer::singleShot(10000, &box, &QEventLoop::quit);
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\nthree lines");
            box.exec();
        });
    });
    EXPECT_EQ(transport->GetURL(QStringLiteral("http://127.0.0.1:%1/AppQueryData.aspx").arg(server.serverPort())),
              QStringLiteral("TimeOut"));
    EXPECT_TRUE(boxClosedAfterTheAnswer);
}

TEST(ProxySetting, FileCases)
{
    QTemporaryDir dir;
    const auto write = [&](const QByteArray &bytes) {
        QFile f(QDir(dir.path()).filePath(ProxySettingsFileName));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    struct Case {
        const char *file;
        const char *value;
    };
    const Case cases[] = {
        {"<Proxy_Port_80>proxy.office:8080</Proxy_Port_80>", "proxy.office:8080"},
        {"<Settings>\r\n<Proxy_Port_80>\r\nproxy.office:3128\r\n</Proxy_Port_80>\r\n</Settings>\r\n", "proxy.office:3128"},
        {"<Proxy_Port_80> my proxy </Proxy_Port_80>", " my proxy "},
        {"<Proxy_Port_80></Proxy_Port_80>", ""},
        {"<proxy_port_80>lower.case:1</proxy_port_80>", ""},
        {"no tags at all", ""},
        // No closing tag: the rest of the file and the blank put after it.
        {"<Proxy_Port_80>open.ended:81", "open.ended:81 "},
        {"", ""},  // 0 bytes: not present
    };
    for (const Case &c : cases) {
        write(c.file);
        EXPECT_EQ(ReadProxySetting(dir.path()), QString::fromLatin1(c.value)) << c.file;
    }
    QFile::remove(QDir(dir.path()).filePath(ProxySettingsFileName));
    EXPECT_EQ(ReadProxySetting(dir.path()), QString());

    // How a value reads: host and port, or nothing for a value that cannot be read.
    struct Reading {
        const char *value;
        const char *host;  // nullptr: refused
        int port;
    };
    const Reading readings[] = {
        {"proxy.office:8080", "proxy.office", 8080},
        {"proxy.office", "proxy.office", 80},
        {"open.ended:81 ", "open.ended", 81},
        {"http://proxy.office:3128/", "proxy.office", 3128},
        {"HTTP://10.0.0.1:3128", "10.0.0.1", 3128},
        {"[::1]:8080", "::1", 8080},
        {"http://[fe80::1]", "fe80::1", 80},
        {"", "", 0},
        {"::1:8080", nullptr, 0},
        {"my proxy", nullptr, 0},
        {"proxy.office:", nullptr, 0},
        {"proxy.office:70000", nullptr, 0},
        {"proxy.office:80x", nullptr, 0},
        {"socks5://proxy.office:1080", nullptr, 0},
        {"https://proxy.office:443", nullptr, 0},
        {"[::1", nullptr, 0},
        {"[not-v6]:80", nullptr, 0},
        {"user@proxy.office:80", nullptr, 0},
    };
    for (const Reading &r : readings) {
        const std::optional<QNetworkProxy> p = ProxyFromSetting(QString::fromLatin1(r.value));
        if (!r.host) {
            EXPECT_FALSE(p.has_value()) << r.value;
            continue;
        }
        ASSERT_TRUE(p.has_value()) << r.value;
        EXPECT_EQ(p->hostName(), QString::fromLatin1(r.host)) << r.value;
        if (*r.host)
            EXPECT_EQ(p->port(), r.port) << r.value;
        else
            EXPECT_EQ(p->type(), QNetworkProxy::NoProxy) << r.value;
    }
}

TEST_F(TransportTest, EveryWayOfWritingAProxyReachesItAndAnUnreadableValueIsRefusedAtOnce)
{
    // Logging proxies on 127.0.0.1 and ::1 (the fake service plays them: it records each
    // request's target and whether it came in proxy form).
    FakeService v6;
    v6.setListenAddress(QHostAddress::LocalHostIPv6);
    ASSERT_TRUE(v6.start()) << "no ::1 on this machine";
    v6.setReply(QStringLiteral("/AppQueryData.aspx"), "via proxy");
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), "via proxy");
    struct Case {
        QString value;
        FakeService *proxy;  // nullptr: refused
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.1:%1").arg(fake.port()), &fake},
        {QStringLiteral("http://127.0.0.1:%1").arg(fake.port()), &fake},
        {QStringLiteral("http://127.0.0.1:%1/").arg(fake.port()), &fake},
        {QStringLiteral("[::1]:%1").arg(v6.port()), &v6},
        {QStringLiteral("http://[::1]:%1").arg(v6.port()), &v6},
        {QStringLiteral("::1:%1").arg(v6.port()), nullptr},
        {QStringLiteral("proxy here:%1").arg(fake.port()), nullptr},
        {QStringLiteral("socks5://127.0.0.1:%1").arg(fake.port()), nullptr},
    };
    context.RequestTimeLimitMs = 30000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        fake.clearRequests();
        v6.clearRequests();
        writeProxyFile(("<Proxy_Port_80>" + c.value + "</Proxy_Port_80>").toLatin1());
        HttpTransport fresh(context);
        QElapsedTimer clock;
        clock.start();
        const QString reply = fresh.GetURL(QStringLiteral("http://lookup.invalid/AppQueryData.aspx?co=1"));
        if (c.proxy) {
            EXPECT_EQ(reply, QStringLiteral("via proxy"));
            ASSERT_EQ(c.proxy->requests().size(), 1);
            EXPECT_TRUE(c.proxy->requests().at(0).viaProxy);
            EXPECT_EQ(c.proxy->requests().at(0).target, QByteArray("http://lookup.invalid/AppQueryData.aspx?co=1"));
        } else {
            // At once, nothing sent, and the log names the value.
            EXPECT_EQ(reply, QStringLiteral("TimeOut"));
            EXPECT_LT(clock.elapsed(), 5000);
            EXPECT_TRUE(fake.requests().isEmpty());
            EXPECT_TRUE(v6.requests().isEmpty());
            EXPECT_TRUE(logged(c.value));
        }
    }
}

TEST_F(TransportTest, NamedProxyFromProgramFolderReadOncePerRun)
{
    // The fake service plays the proxy: the request reaches it in absolute form for a host
    // that does not exist.
    writeProxyFile(QStringLiteral("<Proxy_Port_80>127.0.0.1:%1</Proxy_Port_80>").arg(fake.port()).toLatin1());
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), "via proxy");
    EXPECT_EQ(transport->GetURL(QStringLiteral("http://lookup.invalid/AppQueryData.aspx?co=1")),
              QStringLiteral("via proxy"));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_TRUE(fake.requests().at(0).viaProxy);
    EXPECT_EQ(fake.requests().at(0).target, QByteArray("http://lookup.invalid/AppQueryData.aspx?co=1"));
    EXPECT_EQ(transport->ProxyValue(), QStringLiteral("127.0.0.1:%1").arg(fake.port()));

    // A changed file is not read again in this run.
    writeProxyFile("<Proxy_Port_80></Proxy_Port_80>");
    EXPECT_EQ(transport->GetURL(QStringLiteral("http://lookup.invalid/AppQueryData.aspx?co=2")),
              QStringLiteral("via proxy"));

    // An empty value leaves the default access in force; so does a file in another folder.
    HttpTransport fresh(context);
    EXPECT_EQ(fresh.GetURL(fake.baseUrl() + QStringLiteral("/AppQueryData.aspx")), QStringLiteral("via proxy"));
    EXPECT_TRUE(fresh.ProxyRead());
    EXPECT_EQ(fresh.ProxyValue(), QString());
    EXPECT_FALSE(fake.requests().last().viaProxy);
}

TEST_F(TransportTest, ABodyCutShortIsAFailureNeverAShortReply)
{
    const QByteArray body = "<Confirm>Yes</Confirm><AddressData><record><id>R1001</id><Line>1 Hollin Road</Line></record>"
                            "<record><id>R1002</id><Line>2 Hollin Road</Line></record></AddressData>";
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), body);
    struct Case {
        const char *name;
        int bytesSent;
    };
    for (const Case &c : {Case{"nothing of the body", 1}, Case{"half of it", 0}, Case{"all but one byte", int(body.size()) - 1}}) {
        SCOPED_TRACE(c.name);
        fake.setBehaviour(QStringLiteral("/AppQueryData.aspx"), FakeBehaviour::CutShort, c.bytesSent);
        EXPECT_EQ(get(QStringLiteral("/AppQueryData.aspx")), QStringLiteral("TimeOut"));
    }
    // The whole body announced and sent is the reply.
    fake.clearBehaviours();
    EXPECT_EQ(get(QStringLiteral("/AppQueryData.aspx")).toUtf8(), body);
}

TEST_F(TransportTest, EachRequestIsSentOnceEvenWhenTheConnectionDrops)
{
    // A service that closes the connection without answering sees every request once: the
    // failure is the caller's to handle, nothing is sent again behind its back.
    fake.setBehaviour(QString(), FakeBehaviour::Drop);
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
    EXPECT_TRUE(fake.accounts().isEmpty());
}

TEST_F(TransportTest, RepliesAreDecodedByTheirDeclaredCharset)
{
    const QString text = QStringLiteral("<Line>\u00a312 Caf\u00e9, C\u00f4te Road</Line>");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray cp1252 = "<Line>\xa3" "12 Caf\xe9, C\xf4te Road</Line>";
    struct Case {
        const char *contentType;
        QByteArray body;
    };
    const Case cases[] = {
        {"text/plain; charset=utf-8", utf8},
        {"text/xml; charset=\"UTF-8\"", utf8},
        {"text/plain; charset=windows-1252", cp1252},
        {"text/html; charset=ISO-8859-1", cp1252},
        {"text/plain", utf8},    // none declared: UTF-8 ...
        {"text/plain", cp1252},  // ... or Windows-1252 for bytes that are not UTF-8
        {"", cp1252},            // no Content-Type at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contentType);
        fake.setReply(QStringLiteral("/a.aspx"), c.body, 200, c.contentType);
        EXPECT_EQ(get(QStringLiteral("/a.aspx")), text);
    }
    // Windows-1252's own characters in 0x80-0x9F are read as such, declared or not.
    for (const char *type : {"text/plain; charset=iso-8859-1", "text/plain"}) {
        fake.setReply(QStringLiteral("/b.aspx"), "\x80 5 \x93ok\x94", 200, type);
        EXPECT_EQ(get(QStringLiteral("/b.aspx")), QStringLiteral("\u20ac 5 \u201cok\u201d")) << type;
    }
}

TEST_F(TransportTest, ChunkedAndCloseEndedBodiesAndRedirectsArriveWhole)
{
    const QByteArray body = "<Confirm>Yes</Confirm><AddressData><record><id>R1001</id><Line>1 Hollin Road</Line></record></AddressData>";
    fake.setReply(QStringLiteral("/AppQueryData.aspx"), body);
    struct Case {
        const char *name;
        FakeBehaviour behaviour;
        int value;
    };
    for (const Case &c : {Case{"chunks of 1 byte", FakeBehaviour::Chunked, 1}, Case{"chunks of 7", FakeBehaviour::Chunked, 0},
                          Case{"one chunk", FakeBehaviour::Chunked, 4096}, Case{"ended by the close", FakeBehaviour::UntilClose, 0}}) {
        SCOPED_TRACE(c.name);
        fake.setBehaviour(QStringLiteral("/AppQueryData.aspx"), c.behaviour, c.value);
        EXPECT_EQ(get(QStringLiteral("/AppQueryData.aspx")).toUtf8(), body);
    }
    fake.clearBehaviours();

    // A redirect is followed to the reply; a chain of them ends in a failure.
    fake.clearRequests();
    fake.setRedirect(QStringLiteral("/old.aspx"), QStringLiteral("{{base}}/AppQueryData.aspx?from=old"));
    EXPECT_EQ(get(QStringLiteral("/old.aspx")).toUtf8(), body);
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(fake.requests().at(1).value(QStringLiteral("from")), QStringLiteral("old"));
    fake.setRedirect(QStringLiteral("/loop.aspx"), QStringLiteral("/loop.aspx"), 301);
    EXPECT_EQ(get(QStringLiteral("/loop.aspx")), QStringLiteral("TimeOut"));
}

} // namespace
