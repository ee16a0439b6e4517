// The web road against the fake lookup service on 127.0.0.1: request addresses, transport,
// time-out, STOP, nesting, proxy file, debug display and the download of update archives.
#include "library/webroad.h"
#include "common/files.h"
#include "common/system.h"
#include "library_fixture.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <atomic>
#include <thread>

using namespace korval::library;
using korval::library::testing::LibraryTest;
using korval::test::FakeBehaviour;
using korval::test::FakeService;

namespace {

class WebRoad : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(fake.start());
        fake.addDataKey(QStringLiteral("KEY42"));
        fake.addDataKey(QStringLiteral("IKEY42"));
        o.SetServiceURL(fake.baseUrl());
        o.SetDataKey(QStringLiteral("key42"));
        SetTransferTimeLimit(400);
    }
    void TearDown() override
    {
        SetTransferTimeLimit(30000);
        SetCtrlShiftProbe({});
        LibraryTest::TearDown();
    }
    korval::test::FakeRequest Last()
    {
        EXPECT_FALSE(fake.requests().isEmpty());
        return fake.requests().isEmpty() ? korval::test::FakeRequest{} : fake.requests().last();
    }

    FakeService fake;
    TavolyPostCode o;
};

// A server of our own for answers the fake does not give: it sends `head` and `body` and then
// either closes the connection or keeps it open without a word more.
class RawServer : public QObject {
public:
    RawServer(QByteArray answer, bool closeAfter) : m_answer(std::move(answer)), m_close(closeAfter)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                s->readAll();
                s->write(m_answer);
                s->flush();
                if (m_close)
                    s->disconnectFromHost();
            });
        });
    }
    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    bool m_close;
};

} // namespace

TEST_F(WebRoad, RequestAddressOfEachPage)
{
    QString pc = QStringLiteral("KV1 2AB&x");
    o.GetFullAddressToList(pc);
    auto r = Last();
    EXPECT_EQ(r.path, "/xmlservice/SearchForAddress.aspx");
    EXPECT_EQ(r.query, "datakey=KEY42&postcode=KV1%202AB%26x&COM=1");

    pc = QStringLiteral("KV1 2AB");
    o.GetThoroughfareAddressRecord(pc);
    EXPECT_EQ(Last().path, "/xmlservice/SearchForThoroughfareAddress.aspx");
    EXPECT_EQ(Last().query, "datakey=KEY42&postcode=KV1%202AB&COM=1");

    QString id = QStringLiteral("1001/\u00e9");
    o.GetFullAddressRecordByAddressID(id);
    EXPECT_EQ(Last().path, "/xmlservice/GetAddressRecord.aspx");
    EXPECT_EQ(Last().query, "datakey=KEY42&id=1001%2F%C3%A9&COM=1");

    o.SetHomePostCode(QStringLiteral("KV9 9ZZ"));
    o.GetPostZonAddressRecord(pc);
    EXPECT_EQ(Last().path, "/xmlservice/SearchForPostZonData.aspx");
    EXPECT_EQ(Last().query, "datakey=KEY42&postcode=KV1%202AB&COM=1&homepostcode=KV9%209ZZ");

    o.GetFullAddressToListAdv("", "", "", "Dunmere", "", "");
    EXPECT_EQ(Last().path, "/xmlservice/SearchForAddressAdv.aspx");
    EXPECT_EQ(Last().query, "datakey=KEY42&COM=1&town=Dunmere");
    o.GetFullAddressToListAdv("Acme", "12", "Hollin Rd", "Dunmere", "Westmoor", "KV1");
    EXPECT_EQ(Last().query, "datakey=KEY42&COM=1&company=Acme&house=12&street=Hollin%20Rd&town=Dunmere&county=Westmoor&postcodearea=KV1");

    // A key beginning with "i" adds the computer name after "&COM=1" (before the home postcode).
    o.SetDataKey(QStringLiteral("ikey42"));
    o.GetPostZonAddressRecord(pc);
    EXPECT_EQ(Last().query, "datakey=IKEY42&postcode=KV1%202AB&COM=1&username=" + UrlEncode(TavolyPostCode::GetComputerName())
                                + "&homepostcode=KV9%209ZZ");
    o.GetFullAddressToListAdv("", "", "", "Dunmere", "", "");
    EXPECT_EQ(Last().query, "datakey=IKEY42&COM=1&town=Dunmere&username=" + UrlEncode(TavolyPostCode::GetComputerName()));
}

TEST_F(WebRoad, TheDefaultServiceAddressIsASettingWithAPlaceholderDefault)
{
    {
        TavolyPostCode fresh;
        fresh.LMSetDataPath(DataFolder());  // the local road does not contact anything
        QString pc = QStringLiteral("ZZ99");
        EXPECT_FALSE(fresh.GetFullAddressToList(pc));  // no data file here
        EXPECT_EQ(fresh.ServerURL, "https://lookup.tavolypostcode.example");
    }
    // With the setting, a caller that never sets an address reaches the service it names; an
    // address that is no http or https address is passed over.
    const QString key = QStringLiteral("SOFTWARE\\Adrello");
    for (const QString &value : {QStringLiteral("file:///etc"), fake.baseUrl() + QStringLiteral("/")}) {
        QString stored = value;
        ASSERT_TRUE(korval::SetKeyValue(korval::HKEY_LOCAL_MACHINE, key, QStringLiteral("LibraryServerURL"), stored));
        TavolyPostCode fresh;
        fresh.SetDataKey(QStringLiteral("key42"));
        QString pc = QStringLiteral("KV1 2AB");
        fresh.GetFullAddressToList(pc);
        EXPECT_EQ(fresh.ServerURL, value.startsWith("file") ? "https://lookup.tavolypostcode.example" : fake.baseUrl());
    }
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(Last().path, "/xmlservice/SearchForAddress.aspx");
}

TEST_F(WebRoad, ListAndRecordFromTheService)
{
    QString pc = QStringLiteral("KV1 2AB");
    ASSERT_TRUE(o.GetFullAddressToList(pc));
    EXPECT_EQ(o.RecordCount, 2);
    EXPECT_EQ(o.GetFullAddressLineForSelection(), "1 Hollin Road, Dunmere");
    EXPECT_EQ(o.GetFullAddressLineForSelection(), "2 Hollin Road, Dunmere");
    EXPECT_EQ(o.GetFullAddressLineForSelection(), "");
    EXPECT_TRUE(o.GetFullAddressRecord(1));
    EXPECT_EQ(Last().value("id"), "1002");
    // "zz99" in web mode is sent like any postcode.
    pc = QStringLiteral("zz99");
    o.GetFullAddressToList(pc);
    EXPECT_EQ(Last().value("postcode"), "zz99");
}

TEST_F(WebRoad, ManyRecordsAndEmptyLines)
{
    QByteArray reply = "<confirm>Yes</confirm><recordcount>150</recordcount><addressdata>";
    for (int i = 0; i < 150; ++i)
        reply += "<record><id>" + QByteArray::number(i) + "</id><line> line " + QByteArray::number(i) + " &amp; co </line></record>";
    reply += "</addressdata>";
    fake.setReply("/xmlservice/SearchForAddress.aspx", reply);
    QString pc = QStringLiteral("KV1 2AB");
    ASSERT_TRUE(o.GetFullAddressToList(pc));
    EXPECT_EQ(o.RecordCount, 150);
    int lines = 0;
    QString first;
    for (QString l = o.GetFullAddressLineForSelection(); !l.isEmpty(); l = o.GetFullAddressLineForSelection(), ++lines)
        if (first.isEmpty())
            first = l;
    EXPECT_EQ(lines, 101);
    EXPECT_EQ(first, "line 0 & co");
    fake.setReply("/xmlservice/SearchForAddress.aspx",
                  "<confirm>Yes</confirm><recordcount>x</recordcount><addressdata></addressdata>");
    EXPECT_FALSE(o.GetFullAddressToList(pc));
    fake.setReply("/xmlservice/SearchForAddress.aspx",
                  "<confirm>Yes</confirm><addressdata><record><id>1</id><line></line></record><record><id>2</id><line>b</line></record></addressdata>");
    ASSERT_TRUE(o.GetFullAddressToList(pc));
    EXPECT_EQ(o.RecordCount, 0);
    EXPECT_EQ(o.GetFullAddressLineForSelection(), "");
    // Only blanks are trimmed from a line: a tab or a line end is part of it.
    fake.setReply("/xmlservice/SearchForAddress.aspx",
                  "<confirm>Yes</confirm><addressdata><record><id>1</id><line> \tTabbed line\r\n </line></record></addressdata>");
    ASSERT_TRUE(o.GetFullAddressToList(pc));
    EXPECT_EQ(o.GetFullAddressLineForSelection(), "\tTabbed line\r\n");
}

TEST_F(WebRoad, AdvancedListHeadingsAndLines)
{
    fake.setReply("/xmlservice/SearchForAddressAdv.aspx",
                  "<confirm>Yes</confirm><recordcount></recordcount><records><h>Hollin Road</h><l>  1 Hollin Road </l><id>A1</id>"
                  "<l>2 Hollin Road</l><id>A2</id><l>\t3 Hollin Road </l><id>A3</id></records>");
    o.LMSetDataPath(DataFolder());  // local mode: the advanced search still asks the service
    ASSERT_TRUE(o.GetFullAddressToListAdv("", "", "Hollin", "", "", ""));
    EXPECT_EQ(o.RecordCount, 0);
    QString id = QStringLiteral("x"), type;
    EXPECT_EQ(o.GetFullAddressLineForSelectionAdv(id, type), "Hollin Road");
    EXPECT_EQ(type, "h");
    EXPECT_EQ(id, "");
    EXPECT_EQ(o.GetFullAddressLineForSelectionAdv(id, type), " 1 Hollin Road");
    EXPECT_EQ(type, "l");
    EXPECT_EQ(id, "A1");
    EXPECT_EQ(o.GetFullAddressLineForSelectionAdv(id, type), " 2 Hollin Road");
    EXPECT_EQ(o.GetFullAddressLineForSelectionAdv(id, type), " \t3 Hollin Road");  // only blanks are trimmed
    EXPECT_EQ(o.GetFullAddressLineForSelectionAdv(id, type), "");
    EXPECT_EQ(type, "");
}

TEST_F(WebRoad, TimeOutStopAndUnreachable)
{
    const QString timeOut = QStringLiteral("Sorry your internet connection timed out.   Is the internet working? or a firewall blocking service?");
    fake.setBehaviour("", FakeBehaviour::Stall);
    QString pc = QStringLiteral("KV1 2AB");
    o.Address_Line1 = QStringLiteral("kept");
    EXPECT_FALSE(o.GetThoroughfareAddressRecord(pc));
    EXPECT_EQ(o.General_errormessage, timeOut);
    EXPECT_EQ(o.Address_Line1, "kept");

    // STOP during the wait answers at once.
    SetTransferTimeLimit(60000);
    QTimer::singleShot(100, [] { InternetAccessForm()->STOP_Internet_Download_Flg = true; });
    EXPECT_EQ(o.GetDataFromHTTPRequest(fake.baseUrl() + "/xmlservice/x.aspx"), timeOut);
    SetTransferTimeLimit(400);

    fake.clearBehaviours();
    fake.setBehaviour("", FakeBehaviour::Drop);
    EXPECT_EQ(o.GetDataFromHTTPRequest(fake.baseUrl() + "/xmlservice/x.aspx"), timeOut);
    // An error page of the server is the reply itself.
    fake.setBehaviour("", FakeBehaviour::HttpError);
    const QString page = o.GetDataFromHTTPRequest(fake.baseUrl() + "/xmlservice/x.aspx");
    EXPECT_TRUE(page.contains("<html", Qt::CaseInsensitive));
    fake.clearBehaviours();
    // Only http and https; an empty address gives "" without a request.
    const int before = int(fake.requests().size());
    EXPECT_EQ(o.GetDataFromHTTPRequest("file:///etc/passwd"), timeOut);
    EXPECT_EQ(o.GetDataFromHTTPRequest(""), "");
    EXPECT_EQ(int(fake.requests().size()), before);
}

TEST_F(WebRoad, EachRequestIsSentOnceAndABodyCutShortIsNoReply)
{
    const QString timeOut = QStringLiteral("Sorry your internet connection timed out.   Is the internet working? or a firewall blocking service?");
    // A service that closes the connection without answering sees each request once.
    fake.setBehaviour("", FakeBehaviour::Drop);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(o.GetDataFromHTTPRequest(fake.baseUrl() + QStringLiteral("/xmlservice/x.aspx?n=%1").arg(i)), timeOut);
        EXPECT_EQ(int(fake.requests().size()), i);
    }
    // A body shorter than announced is a failed transfer, not a short reply.
    fake.clearBehaviours();
    fake.setReply("/xmlservice/cut.aspx", "<confirm>YES</confirm><line>1 Hollin Road</line><line>2 Hollin Road</line>");
    fake.setBehaviour("/xmlservice/cut.aspx", FakeBehaviour::CutShort, 40);
    EXPECT_EQ(o.GetDataFromHTTPRequest(fake.baseUrl() + "/xmlservice/cut.aspx"), timeOut);
    EXPECT_EQ(int(fake.requests().size()), 4);

    // A download whose connection drops is asked for once too, and leaves no file.
    fake.setBehaviour("", FakeBehaviour::Drop);
    auto form = InternetAccessForm();
    QString why;
    EXPECT_FALSE(form->GetHTTPFile("t", fake.baseUrl() + "/UPDATE_Z_20261201.zip", DataFolder(), "", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(QFile::exists(DataFile("UPDATE_Z_20261201.zip")));
    EXPECT_EQ(int(fake.requests().size()), 5);
    UnloadInternetAccessForm();
}

TEST_F(WebRoad, NestedRequestOnTheSameThreadGetsNothing)
{
    fake.setBehaviour("/xmlservice/slow.aspx", FakeBehaviour::Delay, 300);
    fake.setReply("/xmlservice/slow.aspx", "<confirm>Yes</confirm>");
    SetTransferTimeLimit(5000);
    QString nested = QStringLiteral("unset");
    bool nestedDownload = true;
    QTimer::singleShot(50, [&] {
        nested = o.GetDataFromHTTPRequest(fake.baseUrl() + "/xmlservice/other.aspx");
        QString why;
        nestedDownload = InternetAccessForm()->GetHTTPFile("t", fake.baseUrl() + "/UPDATE_F_20261201.zip", DataFolder(), "", &why);
    });
    EXPECT_EQ(o.GetDataFromHTTPRequest(fake.baseUrl() + "/xmlservice/slow.aspx"), "<confirm>Yes</confirm>");
    EXPECT_EQ(nested, "");
    EXPECT_FALSE(nestedDownload);
    EXPECT_EQ(fake.requests().size(), 1);
}

TEST_F(WebRoad, ProxyFileIsReadFromTheDataFolder)
{
    // The fake serves as proxy: a request sent through it carries the absolute address.
    ASSERT_TRUE(korval::WriteTextFile(DataFile(korval::ProxySettingsFileName),
                                      QStringLiteral("<Proxy_Port_80>127.0.0.1:%1</Proxy_Port_80>").arg(fake.port())));
    fake.setReply("/xmlservice/SearchForAddressAdv.aspx", "<confirm>Yes</confirm><records></records>");
    o.LMSetDataPath(DataFolder());
    ASSERT_TRUE(o.GetFullAddressToListAdv("Acme", "", "", "", "", ""));
    EXPECT_TRUE(Last().viaProxy);
    // An empty proxy value leaves the system's settings: the request goes direct.
    ASSERT_TRUE(korval::WriteTextFile(DataFile(korval::ProxySettingsFileName), QStringLiteral("<Proxy_Port_80></Proxy_Port_80>")));
    ASSERT_TRUE(o.GetFullAddressToListAdv("Acme", "", "", "", "", ""));
    EXPECT_FALSE(Last().viaProxy);
    // Written as an http address the proxy is the same one; a value that cannot be read sends
    // nothing, fails at once (well inside the limit) and is logged by name.
    ASSERT_TRUE(korval::WriteTextFile(DataFile(korval::ProxySettingsFileName),
                                      QStringLiteral("<Proxy_Port_80>http://127.0.0.1:%1/</Proxy_Port_80>").arg(fake.port())));
    ASSERT_TRUE(o.GetFullAddressToListAdv("Acme", "", "", "", "", ""));
    EXPECT_TRUE(Last().viaProxy);
    ASSERT_TRUE(korval::WriteTextFile(DataFile(korval::ProxySettingsFileName),
                                      QStringLiteral("<Proxy_Port_80>my proxy:%1</Proxy_Port_80>").arg(fake.port())));
    SetTransferTimeLimit(60000);
    const qsizetype sent = fake.requests().size();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(o.GetFullAddressToListAdv("Acme", "", "", "", "", ""));
    EXPECT_LT(clock.elapsed(), 5000);
    SetTransferTimeLimit(400);
    EXPECT_EQ(fake.requests().size(), sent);
    bool logged = false;
    for (const QString &name : QDir(DataFolder()).entryList({QStringLiteral("*.log")}, QDir::Files))
        logged = logged || korval::library::testing::ReadBytes(DataFile(name)).contains(QStringLiteral("my proxy:%1").arg(fake.port()).toUtf8());
    EXPECT_TRUE(logged);
    // A proxy file in the current folder is not read.
    o.LMSetDataPath(QString());
    ASSERT_TRUE(QFile::remove(DataFile(korval::ProxySettingsFileName)));
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(DataFolder()));
    ASSERT_TRUE(korval::WriteTextFile(QStringLiteral("RegServerProxySettings.xml"),
                                      QStringLiteral("<Proxy_Port_80>127.0.0.1:%1</Proxy_Port_80>").arg(fake.port())));
    o.GetFullAddressToListAdv("Acme", "", "", "", "", "");
    QDir::setCurrent(cwd);
    EXPECT_FALSE(Last().viaProxy);
}

TEST_F(WebRoad, DebugDisplays)
{
    fake.setReply("/xmlservice/SearchForThoroughfareAddress.aspx", "<confirm>Yes</confirm><line1>A &amp; B</line1><postcode>P</postcode>");
    QString pc = QStringLiteral("KV1 2AB");
    QGuiApplication::clipboard()->setText("untouched");
    ASSERT_TRUE(o.GetThoroughfareAddressRecord(pc));
    EXPECT_EQ(o.Address_Line1, "A & B");
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");

    o.ShowHTTPcallsInDetailFlg = 1;
    ASSERT_TRUE(o.GetThoroughfareAddressRecord(pc));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].title, "Detailed Debug Info (Also on clipboard!)");
    EXPECT_EQ(boxes[0].buttons, 64);
    EXPECT_TRUE(boxes[0].prompt.startsWith("Calling:\r\n" + fake.baseUrl()));
    EXPECT_TRUE(boxes[0].prompt.contains("datakey=*****&"));
    EXPECT_FALSE(boxes[0].prompt.contains("KEY42"));
    EXPECT_TRUE(boxes[1].prompt.startsWith("Reply:\r\n<confirm>Yes</confirm>"));
    o.ShowHTTPcallsInDetailFlg = 0;

    boxes.clear();
    SetCtrlShiftProbe([] { return true; });
    ASSERT_TRUE(o.GetThoroughfareAddressRecord(pc));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].title, "Postcode Call (on clipboard)");
    EXPECT_TRUE(boxes[0].prompt.startsWith("Call:\r\n"));
    EXPECT_FALSE(boxes[0].prompt.contains("KEY42"));
    EXPECT_EQ(boxes[1].title, "Postcode Return (on clipboard)");
    EXPECT_EQ(boxes[1].prompt, "Return:\r\n<confirm>Yes</confirm><line1>A &amp; B</line1><postcode>P</postcode>");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "<confirm>Yes</confirm><line1>A &amp; B</line1><postcode>P</postcode>");
}

TEST_F(WebRoad, DownloadWritesTheWholeFile)
{
    QByteArray body;
    for (int i = 0; i < 300000; ++i)
        body += char('a' + i % 26);
    fake.setReply("/updates/UPDATE_F_20261201.zip", body);
    auto form = InternetAccessForm();
    QStringList progress;
    QObject::connect(form.get(), &frmInternetAccessForm::progressChanged, [&](const QString &line) { progress << line; });
    QString why;
    ASSERT_TRUE(form->GetHTTPFile("Full data", fake.baseUrl() + "/updates/UPDATE_F_20261201.zip", DataFolder(), "", &why))
        << qPrintable(why);
    QFile f(DataFile("UPDATE_F_20261201.zip"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), body);
    EXPECT_EQ(form->Caption, "Full data");
    EXPECT_EQ(form->file_name, "");
    EXPECT_EQ(progress.first(), "Get file:UPDATE_F_20261201.zip");
    EXPECT_EQ(progress.last(), "Get file:UPDATE_F_20261201.zip 300/300Kb 100%");
    UnloadInternetAccessForm();
}

TEST_F(WebRoad, DownloadFailuresLeaveNoFile)
{
    const QString target = DataFile("UPDATE_Z_20261201.zip");
    auto form = InternetAccessForm();
    QString why;
    // A name that is no update archive, or a scheme other than http(s): nothing is fetched.
    EXPECT_FALSE(form->GetHTTPFile("t", fake.baseUrl() + "/../../etc/passwd", DataFolder(), "", &why));
    EXPECT_FALSE(form->GetHTTPFile("t", fake.baseUrl() + "/UPDATE_Z_2026120.zip", DataFolder(), "", &why));
    EXPECT_FALSE(form->GetHTTPFile("t", "ftp://127.0.0.1/UPDATE_Z_20261201.zip", DataFolder(), "", &why));
    EXPECT_TRUE(fake.requests().isEmpty());

    // A non-2xx answer.
    fake.setBehaviour("/UPDATE_Z_20261201.zip", FakeBehaviour::HttpError);
    EXPECT_FALSE(form->GetHTTPFile("t", fake.baseUrl() + "/UPDATE_Z_20261201.zip", DataFolder(), "", &why));
    EXPECT_FALSE(QFile::exists(target));
    fake.clearBehaviours();

    // Cut short: the connection closes before the announced length.
    {
        RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + QByteArray(1000, 'x'), true);
        EXPECT_FALSE(form->GetHTTPFile("t", cut.Url("/UPDATE_Z_20261201.zip"), DataFolder(), "", &why));
        EXPECT_EQ(why, "The download was cut short");
        EXPECT_FALSE(QFile::exists(target));
    }
    // Stalled: part of the body, then silence.
    {
        RawServer stall("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + QByteArray(1000, 'x'), false);
        EXPECT_FALSE(form->GetHTTPFile("t", stall.Url("/UPDATE_Z_20261201.zip"), DataFolder(), "", &why));
        EXPECT_EQ(why, "The download stalled");
        EXPECT_FALSE(QFile::exists(target));
    }
    // No length announced.
    {
        RawServer noLength("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", true);
        EXPECT_FALSE(form->GetHTTPFile("t", noLength.Url("/UPDATE_Z_20261201.zip"), DataFolder(), "", &why));
        EXPECT_FALSE(QFile::exists(target));
    }
    // Cancelled.
    {
        RawServer slow("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + QByteArray(10, 'x'), false);
        SetTransferTimeLimit(60000);
        QTimer::singleShot(150, [form] { form->Command1_Click(); });
        EXPECT_FALSE(form->GetHTTPFile("t", slow.Url("/UPDATE_Z_20261201.zip"), DataFolder(), "", &why));
        EXPECT_EQ(why, "The download was cancelled");
        EXPECT_FALSE(QFile::exists(target));
    }
    UnloadInternetAccessForm();
}

TEST_F(WebRoad, EachCallingThreadHasItsOwnTransfer)
{
    // A lookup on a thread of the caller's own (not a Qt thread) while this thread serves the
    // fake: the worker's request runs on its own transfer object and event loop.
    fake.setBehaviour("/xmlservice/SearchForAddress.aspx", FakeBehaviour::Delay, 200);
    SetTransferTimeLimit(10000);
    std::atomic<bool> done{false};
    bool confirmed = false;
    QString firstLine, workerFolder;
    std::thread worker([&] {
        TavolyPostCode w;
        w.SetServiceURL(fake.baseUrl());
        w.SetDataKey(QStringLiteral("key42"));
        QString pc = QStringLiteral("KV1 2AB");
        confirmed = w.GetFullAddressToList(pc);
        firstLine = w.GetFullAddressLineForSelection();
        done = true;
    });
    // Meanwhile a request of this thread is not refused as a nested one.
    QTimer::singleShot(50, [&] { EXPECT_FALSE(o.GetDataFromHTTPRequest(fake.baseUrl() + "/xmlservice/x.aspx").isEmpty()); });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(firstLine, "1 Hollin Road, Dunmere");
}

TEST(DownloadHelpers, ProgressLineAndArchiveNames)
{
    EXPECT_EQ(DownloadProgressLine("U.zip", 1500000, 3000000), "Get file:U.zip 2/3Mb 50%");
    EXPECT_EQ(DownloadProgressLine("U.zip", 1234000000, 2468000000), "Get file:U.zip 1,234/2,468Mb 50%");
    EXPECT_EQ(DownloadProgressLine("U.zip", 0, 999), "Get file:U.zip 0/1Kb 0%");
    EXPECT_TRUE(IsUpdateArchiveName("UPDATE_T_20260101.zip"));
    EXPECT_FALSE(IsUpdateArchiveName("UPDATE_X_20260101.zip"));
    EXPECT_FALSE(IsUpdateArchiveName("update_T_20260101.zip"));
    EXPECT_FALSE(IsUpdateArchiveName("UPDATE_T_20260101.zip?x=1"));
    EXPECT_EQ(MaskDataKey("a?datakey=SECRET&b=1 DATAKEY=x"), "a?datakey=******&b=1 DATAKEY=*");
}
