// The lookup window over the real service client (talking to the fake lookup service on
// 127.0.0.1) and over the real address lookup library with the sample data: the service road
// with its street-level and long lists, STOP re-entering through the transport's waiting
// loop, and the local road created by its ProgID.
#include "common/files.h"
#include "common/topbox.h"
#include "library/include/TavolyPostCodeLookup.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/programidentity.h"
#include "lookupwindow/wiring.h"
#include "platform/com/com.h"
#include "service/identity.h"
#include "service/talktoserver.h"
#include "service/transport.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/slowname/slow_names.h"
#include "window_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

const QString kReplyHead = QStringLiteral(
    "<Confirm>Yes</Confirm><COID>1234</COID><CurrentProgVersionNo>2.0702</CurrentProgVersionNo>"
    "<CO_COUNTRY>UK</CO_COUNTRY><CO_Domain_ID>1</CO_Domain_ID>");

class WiredWindow : public fixture::WindowFixture {
protected:
    test::FakeService fake;
    std::unique_ptr<service::HttpTransport> transport;
    std::unique_ptr<service::IdentityClass> identity;
    std::unique_ptr<service::TalkToServerClass> talk;
    std::unique_ptr<ServiceClientRoad> road;
    MainWindowServiceLink link;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        PrepareProgram();
        ASSERT_TRUE(fake.start());
        test::FakeAccount account;
        account.COID = 1234;
        account.Password = "secret";
        fake.addAccount(account);
        Service.RequestTimeLimitMs = 20000;
        Service.MainWindow = &link;
        transport = std::make_unique<service::HttpTransport>(Service);
        identity = std::make_unique<service::IdentityClass>(Service);
        identity->COID = 1234;
        identity->CO_Password = "secret";
        identity->CO_Domain_ID = 1;
        identity->CO_COUNTRY = "UK";
        talk = std::make_unique<service::TalkToServerClass>(Service, *transport, *identity);
        talk->AdminServerURL = fake.baseUrl();
        Service.OpenPage = [](const QString &) {};
        road = std::make_unique<ServiceClientRoad>(Service, *talk, *identity);
        delivery.definitionId = 901;
        OpenWindow(road.get());
        MainWindow = w.get();
    }
    void TearDown() override
    {
        MainWindow = nullptr;
        WindowFixture::TearDown();
        Service.MainWindow = nullptr;
        Service.OpenPage = nullptr;
    }
    bool Asked(const QString &start) const
    {
        for (const TopBoxRequest &r : boxes)
            if (r.prompt.startsWith(start))
                return true;
        return false;
    }
};

TEST_F(WiredWindow, ServiceStreetLevelFirstRecordOpensTheStreetPanel)
{
    fake.setReply("/AppQueryData.aspx",
                  (kReplyHead + "<AddressData><record><id>S1</id><Line>Hollin Road|Ferry Bank||Dunmere|Westmoor|"
                                "KV1 2AB|England</Line></record><record><id>S2</id><Line>2 Hollin Road</Line>"
                                "<PZ_mailsort>50893</PZ_mailsort></record></AddressData>")
                      .toUtf8());
    CallUpAndFind("KV1 2AB");
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().at(0).path.toLower(), "/appquerydata.aspx");
    EXPECT_FALSE(w->Frame3->isHidden());
    EXPECT_TRUE(w->lstItems->isHidden());
    EXPECT_EQ(w->lstItems->count(), 0);
    EXPECT_EQ(w->windowTitle(), "Please enter Building Name/Number");
    EXPECT_EQ(w->txtLine1->text(), "Hollin Road");
    EXPECT_EQ(w->txtTown->text(), "Dunmere");
    EXPECT_EQ(w->txtCountry->text(), "England");  // Country_US "YES": the record's own country
    EXPECT_TRUE(w->PendingRecord.contains("<id>S2</id>"));
    EXPECT_TRUE(PasteButtonsEnabled());
}

TEST_F(WiredWindow, ServiceListOf2502RecordsFetchesTheLastOneById)
{
    fake.setReply("/AppQueryData.aspx",
                  (kReplyHead + "<AddressData>" + fixture::Records(2502) + "</AddressData>").toUtf8());
    CallUpAndFind("LS1");
    ASSERT_EQ(w->lstItems->count(), 2502);
    EXPECT_EQ(w->RecordIds.size(), 2502);
    EXPECT_EQ(w->windowTitle(), "Please select address...");
    PickWithEnter(2501);
    ASSERT_EQ(fake.requests().size(), 2);
    const test::FakeRequest &fetch = fake.requests().at(1);
    EXPECT_EQ(fetch.path.toLower(), "/appquerygetrecord.aspx");
    EXPECT_EQ(fetch.value("id"), "R2501");
    EXPECT_EQ(fetch.value("ap"), "901");
    EXPECT_EQ(fetch.value("cu"), "UK");
    ASSERT_EQ(delivery.played.size(), 1);
    EXPECT_EQ(delivery.played.at(0),
              (AddressRecord{"Hollin Trading Ltd", "1 Hollin Road", "Ferry Bank", "", "Dunmere", "Westmoor",
                             "TR1 1AA", "UK"}));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WiredWindow, StopDuringAServiceSearchCancelsTheWaitingRequest)
{
    fake.setBehaviour("/AppQueryData.aspx", test::FakeBehaviour::Stall);
    answer = [](const TopBoxRequest &) { return QVariant(int(vbNo)); };
    w->ShowMeNow(QString(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer1->isActive(); }));
    QTest::keyClicks(w->txtFind, "LS1 1AA");
    bool sawStop = false;
    // STOP is pressed while the transport waits for the reply that never comes.
    QTimer::singleShot(0, w.get(), [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() == 1; }));
        sawStop = w->Command6->text() == "STOP";
        QTest::mouseClick(w->Command6, Qt::LeftButton);
    });
    QTest::mouseClick(w->Command6, Qt::LeftButton);  // Find: returns once the search has ended
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(Asked("You have stopped the lookup process!"));
    EXPECT_FALSE(Asked("Sorry cannot lookup Postcode information!"));
    EXPECT_EQ(w->Command6->text(), "Find");
    EXPECT_TRUE(w->Command6->isDefault());
    EXPECT_EQ(w->lstItems->count(), 0);
    EXPECT_FALSE(PasteButtonsEnabled());
    EXPECT_FALSE(AbortFlg);
    EXPECT_EQ(w->windowTitle(), "Stopped... You may be having problems with internet connection");
}

TEST_F(WiredWindow, StopWhoseBoxIsOpenWhenTheAnswerArrivesListsNothing)
{
    // A service that answers only when told: the answer (three addresses) is sent while the
    // STOP box is open, and the box closes once the client holds the whole answer (it closes
    // the connection then).
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> peer;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] { peer = server.nextPendingConnection(); });
    talk->AdminServerURL = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    const QByteArray body = (kReplyHead + "<AddressData>" + fixture::Records(3) + "</AddressData>").toUtf8();
    bool answeredInTheBox = false;
    answer = [&](const TopBoxRequest &r) {
        if (r.prompt.startsWith(QStringLiteral("You have stopped the lookup process!")) && peer) {
            bool closed = false;
            QObject::connect(peer, &QTcpSocket::disconnected, peer, [&] { closed = true; });
            peer->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            answeredInTheBox = QTest::qWaitFor([&] { return closed; }, 10000);
        }
        return QVariant(int(vbNo));
    };
    w->ShowMeNow(QString(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer1->isActive(); }));
    QTest::keyClicks(w->txtFind, "LS1 1AA");
    QTimer::singleShot(0, w.get(), [&] {
        // STOP once the request has reached the service.
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer && peer->bytesAvailable() > 0; }));
        QTest::mouseClick(w->Command6, Qt::LeftButton);
    });
    QTest::mouseClick(w->Command6, Qt::LeftButton);  // Find: returns once the search has ended
    EXPECT_TRUE(answeredInTheBox);
    EXPECT_EQ(w->lstItems->count(), 0);
    EXPECT_EQ(w->windowTitle(), "Stopped... You may be having problems with internet connection");
    EXPECT_FALSE(AbortFlg);
}

// A name server that takes 50 s to answer for the service's host name (the slow name server
// of tests/support, linked into this program): the window never freezes, the search ends at
// the limit, which counts the lookup, with the cannot-reach question, and STOP ends it at once.
TEST_F(WiredWindow, ASlowNameLookupNeverFreezesTheWindowAndEndsWithinTheLimit)
{
    const korval::test::SlowName slowName;
    talk->AdminServerURL = QStringLiteral("http://slow.korval.test:%1").arg(fake.port());
    answer = [](const TopBoxRequest &) { return QVariant(int(vbNo)); };
    w->ShowMeNow(QString(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer1->isActive(); }));

    Service.RequestTimeLimitMs = 30000;  // the program's own limit
    QTest::keyClicks(w->txtFind, "LS1 1AA");
    QElapsedTimer clock;
    qint64 freeze = korval::test::LongestFreeze([&] {
        clock.start();
        QTest::mouseClick(w->Command6, Qt::LeftButton);  // Find: returns once the search has ended
    });
    EXPECT_GT(clock.elapsed(), 30000);
    EXPECT_LT(clock.elapsed(), 30000 + 5000);
    EXPECT_LT(freeze, 200);
    EXPECT_TRUE(Asked("Sorry cannot lookup Postcode information!"));
    EXPECT_TRUE(fake.requests().isEmpty());

    // STOP half a second into the lookup.
    boxes.clear();
    w->txtFind->clear();
    QTest::keyClicks(w->txtFind, "LS1 1AB");
    QTimer::singleShot(500, w.get(), [&] { QTest::mouseClick(w->Command6, Qt::LeftButton); });
    freeze = korval::test::LongestFreeze([&] {
        clock.start();
        QTest::mouseClick(w->Command6, Qt::LeftButton);
    });
    EXPECT_LT(clock.elapsed(), 500 + 1000);
    EXPECT_LT(freeze, 200);
    EXPECT_TRUE(Asked("You have stopped the lookup process!"));
    EXPECT_EQ(w->windowTitle(), "Stopped... You may be having problems with internet connection");
}

TEST_F(WiredWindow, TimedOutSearchAsksAboutTheFirewallPage)
{
    Service.RequestTimeLimitMs = 300;
    fake.setBehaviour("/AppQueryData.aspx", test::FakeBehaviour::Stall);
    answer = [](const TopBoxRequest &) { return QVariant(int(vbNo)); };
    CallUpAndFind("LS1 1AA");
    EXPECT_TRUE(Asked("Sorry cannot lookup Postcode information!"));
    EXPECT_EQ(w->lstItems->count(), 0);
    EXPECT_FALSE(PasteButtonsEnabled());
}

TEST_F(WiredWindow, AReplyCutShortListsNothingAndAsksAboutTheConnection)
{
    // The head and the first record arrive, the second record's line is cut in the middle of
    // its id: a failure, never a list with a broken line.
    Service.RequestTimeLimitMs = 300;
    const QByteArray body = (kReplyHead + "<AddressData><record><id>R1001</id><Line>1 Hollin Road</Line></record>"
                                          "<record><id>R1002</id><Line>2 Hollin Road</Line></record></AddressData>")
                                .toUtf8();
    fake.setReply("/AppQueryData.aspx", body);
    fake.setBehaviour("/AppQueryData.aspx", test::FakeBehaviour::CutShort, int(body.indexOf("R1002") + 3));
    answer = [](const TopBoxRequest &) { return QVariant(int(vbNo)); };
    CallUpAndFind("TR1 1AA");
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_TRUE(Asked("Sorry cannot lookup Postcode information!"));
    EXPECT_EQ(w->lstItems->count(), 0);
    EXPECT_TRUE(w->RecordIds.isEmpty());
    EXPECT_FALSE(PasteButtonsEnabled());
}

TEST_F(WiredWindow, AddressLinesShowTheirCharactersWhateverCharsetTheReplyDeclares)
{
    const QString line1 = QStringLiteral("\u00a31 Caf\u00e9 Row, C\u00f4te Mews");
    const QString line2 = QStringLiteral("2 Caf\u00e9 Row, C\u00f4te Mews");
    const QString data = "<AddressData><record><id>R1</id><Line>" + line1 + "</Line></record><record><id>R2</id><Line>"
                         + line2 + "</Line></record></AddressData>";
    const QByteArray utf8 = (kReplyHead + data).toUtf8();
    QByteArray cp1252;
    for (QChar c : kReplyHead + data)
        cp1252 += char(c == u'\u00a3' ? 0xa3 : c == u'\u00e9' ? 0xe9 : c == u'\u00f4' ? 0xf4 : c.toLatin1());
    struct Case {
        const char *contentType;
        QByteArray body;
    };
    for (const Case &c : {Case{"text/plain; charset=windows-1252", cp1252}, Case{"text/html; charset=iso-8859-1", cp1252},
                          Case{"text/plain; charset=utf-8", utf8}, Case{"text/plain", cp1252}, Case{"text/plain", utf8}}) {
        SCOPED_TRACE(c.contentType);
        fake.setReply("/AppQueryData.aspx", c.body, 200, c.contentType);
        CallUpAndFind("TR1 1AA");
        ASSERT_EQ(w->lstItems->count(), 2);
        EXPECT_EQ(w->lstItems->item(0)->text(), line1);
        EXPECT_EQ(w->lstItems->item(1)->text(), line2);
        w->HideMeNow(false);
        w->txtFind->clear();
    }
}

TEST_F(WiredWindow, ASearchThatCannotBeSentSaysWhyAndSendsNothing)
{
    // A stored password the request cannot carry: the user is told, nothing waits.
    identity->CO_Password = QStringLiteral("se\u017cret");
    CallUpAndFind("TR1 1AA");
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(Asked("Your search could not be sent to the lookup service:"));
    EXPECT_EQ(w->windowTitle(), "The search could not be sent");
    EXPECT_EQ(w->lstItems->count(), 0);
}

// The local road: the library's class created by its ProgID over a copy of the sample data.
class LocalWindow : public WiredWindow {
protected:
    std::unique_ptr<LibraryLookupRoad> library;
    void SetUp() override
    {
        WiredWindow::SetUp();
        for (const char *name : {"PAF_FULL.dat", "PAF_THOURGHFARE.dat", "PAF_POSTZON.dat"})
            ASSERT_TRUE(QFile::copy(QDir(KORVAL_SAMPLE_DATA_DIR).filePath(name), dir.filePath(name)));
        ASSERT_TRUE(com::RegisterClass(TPC_PROGID, KORVAL_LIBRARY_PATH));
        QString error;
        library = LibraryLookupRoad::Create(dir.path(), &error);
        ASSERT_TRUE(library) << error.toStdString();
        LocalLookupObject = library.get();
        UseLocalDataFlg = FullDataFlg = ThoroughfareDataFlg = true;
    }
};

TEST_F(LocalWindow, FullAddressSearchAndPickThroughTheLibrary)
{
    CallUpAndFind("KV1 2AB");
    ASSERT_GT(w->lstItems->count(), 1);
    EXPECT_EQ(w->windowTitle(), "Please select address...");
    EXPECT_TRUE(w->lstItems->item(0)->text().contains("Hollin Road")) << w->lstItems->item(0)->text().toStdString();
    EXPECT_TRUE(fake.requests().isEmpty());
    PickWithEnter(1);
    ASSERT_EQ(delivery.played.size(), 1);
    const AddressRecord &a = delivery.played.at(0);
    EXPECT_EQ(a.Line1, "2 Hollin Road");
    EXPECT_EQ(a.Line2, "Ferry Bank");
    EXPECT_EQ(a.Town, "Dunmere");
    EXPECT_EQ(a.County, "Westmoor");
    EXPECT_EQ(a.Postcode, "KV1 2AB");
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(LocalWindow, StreetSearchFillsTheStreetPanel)
{
    w->mnuThorughfareLicense->setChecked(true);
    CallUpAndFind("KV1 2AB");
    EXPECT_FALSE(w->Frame3->isHidden());
    EXPECT_EQ(w->Text1_8->text(), "Hollin Road");
    EXPECT_EQ(w->txtPostcode->text(), "KV1 2AB");
    EXPECT_EQ(w->windowTitle(), "Searching for data...");
    EXPECT_TRUE(PasteButtonsEnabled());
}

TEST_F(LocalWindow, UnknownPostcodeListsNothing)
{
    CallUpAndFind("KV99 9ZZ");
    EXPECT_EQ(w->lstItems->count(), 0);
    EXPECT_FALSE(PasteButtonsEnabled());
}

} // namespace
