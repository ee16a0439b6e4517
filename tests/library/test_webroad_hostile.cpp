// The web road against hostile servers and proxies and the https rules against local TLS
// servers: through C callers of the public header (the fake service runs in this test's
// process) and through the library's own objects. Each failure ends inside the time limit with
// bounded memory and no file left, and the next request on the same object works.
#include "library/webroad.h"
#include "library_fixture.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <vector>

using namespace korval::library;
using korval::library::testing::LibraryTest;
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

const QString TimeOutMessage = QStringLiteral("Sorry your internet connection timed out.   Is the internet working? or a firewall blocking service?");
// A reply in Windows-1252, as its Content-Type says.
const QByteArray Cp1252Reply = "<confirm>YES</confirm><line>Caf\xe9 \xa3" "5</line>";
const QString Cp1252Text = QStringLiteral("<confirm>YES</confirm><line>Caf\u00e9 \u00a35</line>");

const TestCertificates &Certificates()
{
    static TestCertificates certs;
    static const bool made = certs.make();
    EXPECT_TRUE(made) << certs.error.toStdString();
    return certs;
}

// One C caller process: the addresses it asks for, and what it printed.
struct Caller {
    QString name;
    QStringList addresses;
    QStringList expected;  // the reply expected for each address
    bool trustTestAuthority = false;
    std::unique_ptr<QProcess> process;
    bool slowName = false;  // the name slow.korval.test takes 45 s to look up
};

class WebRoadHostile : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(fake.start());
        fake.setReply(QStringLiteral("/xmlservice/ok.aspx"), Cp1252Reply, 200, "text/plain; charset=windows-1252");
        fake.setReply(QStringLiteral("/xmlservice/list.aspx"),
                      "<confirm>YES</confirm><line>1 Acacia Road London</line><line>2 Acacia Road London</line>"
                      "<line>3 Acacia Road London</line><line>4 Acacia Road London</line><line>5 Acacia Road London</line>");
        for (const auto &[path, behaviour] : {std::pair{"/xmlservice/overflow.aspx", FakeBehaviour::ChunkOverflow},
                                             std::pair{"/xmlservice/reset.aspx", FakeBehaviour::ResetMidBody},
                                             std::pair{"/xmlservice/lengths.aspx", FakeBehaviour::DuplicateLength},
                                             std::pair{"/xmlservice/endless.aspx", FakeBehaviour::EndlessHead}}) {
            fake.setReply(QString::fromLatin1(path), "<confirm>YES</confirm><line>1 Acacia Road London</line><line>2 Acacia Road London</line>");
            fake.setBehaviour(QString::fromLatin1(path), behaviour, 40);
        }
        o.SetServiceURL(fake.baseUrl());
    }
    void TearDown() override
    {
        SetTransferTimeLimit(30000);
        qunsetenv("SSL_CERT_FILE");
        LibraryTest::TearDown();
    }
    QString url(const char *path) const { return fake.baseUrl() + QString::fromLatin1(path); }

    FakeService fake;
    TavolyPostCode o;
};

TEST_F(WebRoadHostile, CCallersFailCleanlyInsideTheLimitWithBoundedMemoryAndTheNextRequestWorks)
{
    const TestCertificates &certs = Certificates();
    FakeService trusted, selfSigned;
    ASSERT_TRUE(trusted.setTls(certs.serverCert, certs.serverKey));
    ASSERT_TRUE(selfSigned.setTls(certs.selfSignedCert, certs.selfSignedKey));
    ASSERT_TRUE(trusted.start());
    ASSERT_TRUE(selfSigned.start());
    trusted.setReply(QStringLiteral("/xmlservice/ok.aspx"), Cp1252Reply, 200, "text/plain; charset=windows-1252");
    selfSigned.setReply(QStringLiteral("/xmlservice/ok.aspx"), "self-signed");
    trusted.setRedirect(QStringLiteral("/xmlservice/down.aspx"), url("/xmlservice/plain.aspx"));
    fake.setReply(QStringLiteral("/xmlservice/plain.aspx"), "plain");

    // Each caller meets one hostile answer and then asks again on the same object; they run
    // side by side, each waiting out the library's own 30-second limit.
    std::vector<Caller> callers;
    const auto add = [&](const char *name, QStringList addresses, QStringList expected, bool trust = false,
                         bool slowName = false) {
        callers.push_back(Caller{QString::fromLatin1(name), std::move(addresses), std::move(expected), trust, nullptr, slowName});
    };
    const QString ok = url("/xmlservice/ok.aspx");
    add("chunk overflow", {url("/xmlservice/overflow.aspx"), ok}, {TimeOutMessage, Cp1252Text});
    add("reset mid-body", {url("/xmlservice/reset.aspx"), ok}, {TimeOutMessage, Cp1252Text});
    add("two lengths", {url("/xmlservice/lengths.aspx"), ok}, {TimeOutMessage, Cp1252Text});
    add("endless head", {url("/xmlservice/endless.aspx"), url("/xmlservice/list.aspx")},
        {TimeOutMessage, QStringLiteral("<confirm>YES</confirm><line>1 Acacia Road London</line><line>2 Acacia Road London</line>"
                                        "<line>3 Acacia Road London</line><line>4 Acacia Road London</line><line>5 Acacia Road London</line>")});
    add("self-signed, then the private authority's server",
        {selfSigned.baseUrl() + QStringLiteral("/xmlservice/ok.aspx"), trusted.baseUrl() + QStringLiteral("/xmlservice/ok.aspx")},
        {TimeOutMessage, Cp1252Text}, true);
    add("https sent on to http", {trusted.baseUrl() + QStringLiteral("/xmlservice/down.aspx"), ok}, {TimeOutMessage, Cp1252Text}, true);
    add("the system's store knows no private authority", {trusted.baseUrl() + QStringLiteral("/xmlservice/ok.aspx")}, {TimeOutMessage});
    // A name server that answers after 45 s (the preloaded slow name server of tests/support):
    // the limit counts the lookup.
    add("a 45-second name lookup", {QStringLiteral("http://slow.korval.test:%1/xmlservice/ok.aspx").arg(fake.port()), ok},
        {TimeOutMessage, Cp1252Text}, false, true);

    QEventLoop loop;
    int running = 0;
    for (Caller &c : callers) {
        c.process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), TempPath(QStringLiteral("state")));
        if (c.trustTestAuthority)
            env.insert(QStringLiteral("SSL_CERT_FILE"), certs.caFile);
        else
            env.remove(QStringLiteral("SSL_CERT_FILE"));
        if (c.slowName) {
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KORVAL_SLOWNAME_PRELOAD));
            env.insert(QStringLiteral("KORVAL_SLOW_NAME"), QStringLiteral("slow.korval.test"));
            env.insert(QStringLiteral("KORVAL_SLOW_NAME_SECONDS"), QStringLiteral("45"));
            // Under AddressSanitizer its runtime need not come first for a preloaded library.
            const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
            env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + u':') +
                                                           QStringLiteral("verify_asan_link_order=0"));
        }
        c.process->setProcessEnvironment(env);
        QObject::connect(c.process.get(), &QProcess::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        c.process->start(QStringLiteral(KORVAL_C_WEBROAD_CALLER), c.addresses);
        ASSERT_TRUE(c.process->waitForStarted(10000)) << c.name.toStdString();
        ++running;
    }
    QTimer::singleShot(100000, &loop, &QEventLoop::quit);
    loop.exec();

    for (Caller &c : callers) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_EQ(c.process->state(), QProcess::NotRunning);
        EXPECT_EQ(c.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(c.process->exitCode(), 0) << c.process->readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(c.process->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), c.addresses.size() + 1);
        for (qsizetype i = 0; i < c.addresses.size(); ++i) {
            const qsizetype tab = lines[i].indexOf(u'\t');
            EXPECT_EQ(lines[i].mid(tab + 1), c.expected[i]) << i;
            EXPECT_LT(lines[i].left(tab).toLongLong(), 35000) << i;  // 30 s and 5 s at most
        }
        ASSERT_TRUE(lines.last().startsWith(QStringLiteral("peak_kib\t")));
        if (MeasuresMemory) {
            EXPECT_LT(lines.last().mid(9).toLongLong(), 100 * 1024);
        }
    }
    // Each request reached its server once; the self-signed server and the http server that
    // an https address was sent on to saw none.
    EXPECT_TRUE(selfSigned.requests().isEmpty());
    int plain = 0;
    for (const auto &r : fake.requests())
        if (r.path == u"/xmlservice/plain.aspx")
            ++plain;
    EXPECT_EQ(plain, 0);
    int hostile = 0;
    for (const auto &r : fake.requests())
        if (r.path != u"/xmlservice/ok.aspx" && r.path != u"/xmlservice/list.aspx")
            ++hostile;
    EXPECT_EQ(hostile, 4);
}

TEST_F(WebRoadHostile, BusyIsClearedAfterEveryFailureAndRepliesAreReadInTheirCharset)
{
    SetTransferTimeLimit(1000);
    for (const char *path : {"/xmlservice/overflow.aspx", "/xmlservice/reset.aspx", "/xmlservice/lengths.aspx", "/xmlservice/endless.aspx"}) {
        SCOPED_TRACE(path);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(o.GetDataFromHTTPRequest(url(path)), TimeOutMessage);
        EXPECT_LT(clock.elapsed(), 1000 + 5000);
        EXPECT_FALSE(TransferRunning());
        // The next request gets its answer, not "" as from a form still busy.
        EXPECT_EQ(o.GetDataFromHTTPRequest(url("/xmlservice/ok.aspx")), Cp1252Text);
    }
    // The form's own GET clears Busy whichever way it ends.
    auto form = InternetAccessForm();
    EXPECT_EQ(form->GetURL(url("/xmlservice/reset.aspx"), QString()), QStringLiteral("TimeOut"));
    EXPECT_FALSE(form->Busy);
    EXPECT_EQ(form->GetURL(url("/xmlservice/ok.aspx"), QString()), Cp1252Text);
    EXPECT_FALSE(form->Busy);
    UnloadInternetAccessForm();
}

TEST_F(WebRoadHostile, AHostileDownloadLeavesNoFile)
{
    SetTransferTimeLimit(1000);
    QByteArray archive(300 * 1024, 'z');
    const QString name = QStringLiteral("UPDATE_Z_20261201.zip");
    fake.setReply(QStringLiteral("/") + name, archive, 200, "application/zip");
    for (FakeBehaviour b : {FakeBehaviour::ResetMidBody, FakeBehaviour::DuplicateLength, FakeBehaviour::EndlessHead,
                            FakeBehaviour::ChunkOverflow}) {
        SCOPED_TRACE(int(b));
        fake.setBehaviour(QStringLiteral("/") + name, b, 100 * 1024);
        auto form = InternetAccessForm();
        QString why;
        EXPECT_FALSE(form->GetHTTPFile(QStringLiteral("t"), fake.baseUrl() + QStringLiteral("/") + name, DataFolder(), QString(), &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(QFile::exists(DataFile(name)));
        UnloadInternetAccessForm();
    }
    // The same archive served straight arrives whole.
    fake.clearBehaviours();
    auto form = InternetAccessForm();
    QString why;
    EXPECT_TRUE(form->GetHTTPFile(QStringLiteral("t"), fake.baseUrl() + QStringLiteral("/") + name, DataFolder(), QString(), &why))
        << why.toStdString();
    EXPECT_EQ(korval::library::testing::ReadBytes(DataFile(name)), archive);
    UnloadInternetAccessForm();
}

} // namespace
