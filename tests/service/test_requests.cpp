// The requests of the service client as they reach the service (key order, percent-encoding,
// scrambling), the common reply check, the logged form of request addresses and the pages.
#include "servicetest.h"

#include "korval_version.h"
#include "service/frmopenaccountlookup.h"
#include "service/query.h"
#include "service/querydata.h"

using namespace korval;
using namespace korval::service;
using namespace korval::service::test;

namespace {

TEST(UrlValue, PercentEncodesUtf8ExceptUnreserved)
{
    EXPECT_EQ(UrlValue(QStringLiteral("AZaz09-_.~")), QStringLiteral("AZaz09-_.~"));
    EXPECT_EQ(UrlValue(QStringLiteral("TR1 1AA&x=y?#/+%")), QStringLiteral("TR1%201AA%26x%3Dy%3F%23%2F%2B%25"));
    EXPECT_EQ(UrlValue(QStringLiteral("\u00a3\u00e9")), QStringLiteral("%C2%A3%C3%A9"));
}

TEST(ReplyCheck, OneTable)
{
    struct Case {
        const char *answer;
        bool silent;
        bool timedOut, result, errorBox;
        const char *message;
        const char *reply;
    };
    const Case cases[] = {
        {"<Confirm>Yes</Confirm>", false, false, true, false, "", "<Confirm>Yes</Confirm>"},
        {"<confirm>Yes</confirm>", false, false, true, false, "", "<confirm>Yes</confirm>"},
        {"<Confirm>yes</Confirm>", false, false, false, true, "", "<Confirm>yes</Confirm>"},
        {"<Confirm>YES</Confirm>", false, false, false, true, "", "<Confirm>YES</Confirm>"},
        {"<Confirm>No</Confirm>", false, false, false, true, "", "<Confirm>No</Confirm>"},
        {"<Confirm>No</Confirm><ErrorMessage>Bad account</ErrorMessage>", false, false, false, true, "Bad account", "<Confirm>No</Confirm><ErrorMessage>Bad account</ErrorMessage>"},
        {"<Confirm>No</Confirm><ErrorMessage>Bad account</ErrorMessage>", true, false, true, false, "Bad account", "<Confirm>No</Confirm><ErrorMessage>Bad account</ErrorMessage>"},
        {"<html><body>Proxy Error</body></html>", false, false, false, true, "", "<html><body>Proxy Error</body></html>"},
        {"<html><body>Proxy Error</body></html>", true, false, true, false, "", "<html><body>Proxy Error</body></html>"},
        {"TimeOut", false, true, false, false, "", "TimeOut"},
        {"TimeOut", true, true, false, false, "", "TimeOut"},
        {"", false, false, false, true, "", ""},
        // One pass: an "&" made from "&amp;amp;" is not joined into a new "&amp;".
        {"<Confirm>Yes</Confirm><Line>A &amp; B &amp;amp; C</Line>", false, false, true, false, "", "<Confirm>Yes</Confirm><Line>A & B &amp; C</Line>"},
        // Confirm takes precedence over the lower-case form, also when it fails.
        {"<Confirm>No</Confirm><confirm>Yes</confirm>", false, false, false, true, "", "<Confirm>No</Confirm><confirm>Yes</confirm>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.silent ? " silent" : ""));
        const ReplyCheck r = CheckServiceReply(QString::fromLatin1(c.answer), c.silent);
        EXPECT_EQ(r.timedOut, c.timedOut);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.errorBox, c.errorBox);
        EXPECT_EQ(r.message, QString::fromLatin1(c.message));
        EXPECT_EQ(r.reply, QString::fromLatin1(c.reply));
    }
}

TEST(LoggedUrl, LeavesOutAccountAndScrambledValues)
{
    EXPECT_EQ(LoggedUrl(QStringLiteral("http://h/AppQueryGetRecord.aspx?co=AB12&ps=CD34&us=EF56&ap=27&cu=UK&sv=2.0702&ho=&ex=PZ&id=1001")),
              QStringLiteral("http://h/AppQueryGetRecord.aspx?co=&ps=&us=&ap=27&cu=UK&sv=2.0702&ho=&ex=PZ&id=1001"));
    EXPECT_EQ(LoggedUrl(QStringLiteral("http://h/CreateAccount.aspx?SID=2&DID=1&em=A1&ct=B2&p=C3&cp=D4&l1=E5&l2=&l3=&t=F6&co=G7&zp=H8&la=I9&ht=1")),
              QStringLiteral("http://h/CreateAccount.aspx?SID=2&DID=1&em=&ct=&p=&cp=&l1=&l2=&l3=&t=&co=&zp=&la=&ht=1"));
    EXPECT_EQ(LoggedUrl(QStringLiteral("http://h/SendDefinition.aspx?CO=1234&DOID=1&D=AA&W=BB&Ti=CC&Wt=DD")),
              QStringLiteral("http://h/SendDefinition.aspx?CO=&DOID=1&D=&W=&Ti=&Wt="));
    EXPECT_EQ(LoggedUrl(QStringLiteral("http://h/x.aspx?COID=9&Ps=8&NW=7&UserName=6&DataKey=5&keep=4")),
              QStringLiteral("http://h/x.aspx?COID=&Ps=&NW=&UserName=&DataKey=&keep=4"));
    EXPECT_EQ(LoggedUrl(QStringLiteral("http://h/GetDefinitions.aspx??pv=2.072&co=UK")),
              QStringLiteral("http://h/GetDefinitions.aspx??pv=2.072&co="));
    EXPECT_EQ(LoggedUrl(QStringLiteral("http://h/page.aspx")), QStringLiteral("http://h/page.aspx"));
}

class RequestsTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        identity->COID = 1234;
        identity->CO_Password = QStringLiteral("s3cret&pass");
        identity->CO_Domain_ID = 1;
        identity->CO_COUNTRY = QStringLiteral("UK");
        korval::test::FakeAccount a;
        a.COID = 1234;
        a.Password = identity->CO_Password;
        fake.addAccount(a);
    }
    const QString user = GetUserNameString();
};

TEST_F(RequestsTest, AddressQueryGoldenUrls)
{
    Querydata q(context, *talk, *identity);
    q.Query_PostCode = QStringLiteral("TR1 1AA!\"\u00a3$%^&()*");
    q.Query_Country = QStringLiteral("UK");
    QString password = identity->CO_Password;
    int coid = identity->COID;
    ASSERT_TRUE(q.Run(user, password, coid, nullptr, false));
    EXPECT_EQ(q.Query_PostCode, QStringLiteral("TR1 1AA123456790*"));
    EXPECT_EQ(lastTarget(), QStringLiteral("/AppQueryData.aspx?co=1234&ps=") + E(identity->CO_Password)
                                + QStringLiteral("&us=") + E(user) + QStringLiteral("&pv=2.0702&cu=UK&ho=&Postcode=TR1%201AA123456790%2A&ap=27"));

    // Every optional field, the street-level and geography options, a home postcode.
    window.street = true;
    window.geo = true;
    window.home = QStringLiteral("TR2 2BB");
    Querydata all(context, *talk, *identity);
    all.Query_PostCode = QStringLiteral("TR1");
    all.Query_County = QStringLiteral("Westmoor");
    all.Query_Town = QStringLiteral("Dunmere");
    all.Query_Street = QStringLiteral("Hollin Road");
    all.Query_Building = QStringLiteral("12a");
    all.Query_Organisation = QStringLiteral("A&B Ltd");
    all.Query_Country = QStringLiteral("UK");
    EXPECT_EQ(all.BuildUrl(1234, user, QStringLiteral("pw")),
              fake.baseUrl() + QStringLiteral("/AppQueryData.aspx?co=1234&ps=") + E(QStringLiteral("pw")) + QStringLiteral("&us=") + E(user)
                  + QStringLiteral("&pv=2.0702&cu=UKTFZ&ho=TR2%202BB&Postcode=TR1&County=Westmoor&Town=Dunmere&Street=Hollin%20Road&Building=12a&Organisation=A%26B%20Ltd&ap=27"));
}

TEST_F(RequestsTest, AccountAndDefinitionRequestsGoldenUrls)
{
    // Existing account: both values scrambled.
    ASSERT_TRUE(talk->GetExitistingAccount(1234, identity->CO_Password));
    EXPECT_EQ(lastTarget(), QStringLiteral("/GetExistingAccount.aspx?COID=") + E(QStringLiteral("1234")) + QStringLiteral("&Ps=") + E(QStringLiteral("s3cret&pass")));

    // Definitions download (two question marks), update, and the two upload requests.
    const QString download = TalkToServerClass::DownloadVersionText();
    if (KORVAL_VERSION_MAJOR == 2 && KORVAL_VERSION_MINOR == 7 && KORVAL_VERSION_REVISION == 2) {
        EXPECT_EQ(download, QStringLiteral("2.072"));
    }
    // The definitions come from the secure address.
    startSecureFake();
    talk->DownloadNewDefinions();
    ASSERT_EQ(secure.requests().size(), 1);
    EXPECT_EQ(QString::fromLatin1(secure.requests().last().target), QStringLiteral("/GetDefinitions.aspx??pv=") + download + QStringLiteral("&co=UK"));
    talk->UpdateDefintions();
    ASSERT_EQ(secure.requests().size(), 2);
    EXPECT_EQ(QString::fromLatin1(secure.requests().last().target), QStringLiteral("/GetDefinitions.aspx?ver=") + GetVersionText() + QStringLiteral("&CO=UK"));
    fake.clearRequests();
    talk->SendDefTOServer(QStringLiteral("My editor"), QStringLiteral("Untitled,"), QStringLiteral("1,2,"),
                          QStringLiteral("Untitled - Editor"), QStringLiteral("Text"));
    ASSERT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(QString::fromLatin1(fake.requests().at(0).target),
              QStringLiteral("/SendDefinition.aspx?CO=1234&DOID=1&D=") + E(QStringLiteral("My editor")) + QStringLiteral("&W=") + E(QStringLiteral("Untitled,"))
                  + QStringLiteral("&Ti=") + E(QStringLiteral("Untitled - Editor")) + QStringLiteral("&Wt=") + E(QStringLiteral("Text")));
    EXPECT_EQ(QString::fromLatin1(fake.requests().at(1).target),
              QStringLiteral("/SendDefinition.aspx?CO=1234&D=") + E(QStringLiteral("My editor")) + QStringLiteral("&De=") + E(QStringLiteral("1,2,")));
}

TEST_F(RequestsTest, CreationAndGuestRecordGoldenUrls)
{
    identity->COID = 0;
    identity->CO_Source_ID = 2;
    identity->CO_e_mail_address = QStringLiteral("ann@example.co.uk");
    identity->CO_Contact_Name = QStringLiteral("Ann Smith");
    identity->CO_Password = QStringLiteral("abc12");
    identity->CO_COMPANY = QStringLiteral("Smith & Co");
    identity->CO_LINE1 = QStringLiteral("1 Hollin Road");
    identity->CO_LINE2 = QString();
    identity->CO_TOWN = QStringLiteral("Dunmere");
    identity->CO_COUNTY = QStringLiteral("Westmoor");
    identity->CO_POSTCODE = QStringLiteral("TR1 1AA");
    ASSERT_TRUE(identity->CreateNewAccount(*talk, 1));
    EXPECT_EQ(lastTarget(), QStringLiteral("/CreateAccount.aspx?SID=2&DID=1&em=") + E(QStringLiteral("ann@example.co.uk"))
                                + QStringLiteral("&ct=") + E(QStringLiteral("Ann Smith")) + QStringLiteral("&p=") + E(QStringLiteral("abc12"))
                                + QStringLiteral("&cp=") + E(QStringLiteral("Smith & Co")) + QStringLiteral("&l1=") + E(QStringLiteral("1 Hollin Road"))
                                + QStringLiteral("&l2=&l3=&t=") + E(QStringLiteral("Dunmere")) + QStringLiteral("&co=") + E(QStringLiteral("Westmoor"))
                                + QStringLiteral("&zp=") + E(QStringLiteral("TR1 1AA")) + QStringLiteral("&la=") + E(QStringLiteral("UK")) + QStringLiteral("&ht=1"));
    // The service decodes every value with the same rule.
    const korval::test::FakeAccount *created = fake.account(identity->COID);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->CO_COMPANY, QStringLiteral("Smith & Co"));
    EXPECT_EQ(created->Password, QStringLiteral("abc12"));

    // Firewall-style test request: the common request with no account values.
    QString reply;
    EXPECT_TRUE(talk->RequestInformationFromServer(fake.baseUrl() + QStringLiteral("/AppUpdateDailyTotals.aspx?co=0&vr=25"), reply, false));
    EXPECT_EQ(lastTarget(), QStringLiteral("/AppUpdateDailyTotals.aspx?co=0&vr=25"));
}

TEST_F(RequestsTest, ActivityLineLeavesOutAccountValues)
{
    QString reply;
    const QString url = fake.baseUrl() + QStringLiteral("/AppQueryGetRecord.aspx?co=") + E(QStringLiteral("1234")) + QStringLiteral("&ps=")
                        + E(identity->CO_Password) + QStringLiteral("&us=") + E(user) + QStringLiteral("&ap=27&cu=UK&sv=2.0702&ho=&ex=&id=1001");
    context.StopWatchFlg = true;
    ASSERT_TRUE(talk->RequestInformationFromServer(url, reply, true));
    EXPECT_TRUE(reply.contains(QStringLiteral("<id>1001</id>")));
    const QString activity = readFile(QStringLiteral("Activity1.log"));
    EXPECT_TRUE(activity.contains(QStringLiteral("RequestInformationFromServer") + fake.baseUrl()
                                  + QStringLiteral("/AppQueryGetRecord.aspx?co=&ps=&us=&ap=27&cu=UK&sv=2.0702&ho=&ex=&id=1001")));
    const QString logs = activity + readFile(QStringLiteral("StopWatch1.log"));
    EXPECT_TRUE(readFile(QStringLiteral("StopWatch1.log")).contains(QStringLiteral("RequestInformationFromServer")));
    for (const QString &secret : {E(QStringLiteral("1234")), E(identity->CO_Password), E(user), identity->CO_Password})
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
}

TEST_F(RequestsTest, CentralRequestBoxesAndTimeOut)
{
    fake.setReply(QStringLiteral("/x.aspx"), "<Confirm>No</Confirm>");
    QString reply = QStringLiteral("kept");
    EXPECT_FALSE(talk->RequestInformationFromServer(fake.baseUrl() + QStringLiteral("/x.aspx"), reply, false));
    EXPECT_EQ(boxes.prompts(), QStringList{QStringLiteral("Error : ")});
    EXPECT_EQ(boxes.boxes.at(0).buttons, vbCritical);
    EXPECT_EQ(reply, QStringLiteral("<Confirm>No</Confirm>"));

    // A time-out keeps the caller's text and asks the server-unreachable question, silent or not.
    fake.setBehaviour(QStringLiteral("/x.aspx"), korval::test::FakeBehaviour::Stall);
    reply = QStringLiteral("kept");
    EXPECT_FALSE(talk->RequestInformationFromServer(fake.baseUrl() + QStringLiteral("/x.aspx"), reply, true));
    EXPECT_EQ(reply, QStringLiteral("kept"));
    EXPECT_EQ(window.cannotReach, 1);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(RequestsTest, PageTable)
{
    struct Case {
        const char *key;
        QString address;
        const char *title;
    };
    const QString base = fake.baseUrl();
    const Case cases[] = {
        {"dirRights", QStringLiteral("http://help2.example/postcode-desktop-software/directory-rights-error.htm"), "Help on directory rights"},
        {"DesktopVideo", QStringLiteral("http://help.example/videoWizard/Slide_11.html"), "Demo video"},
        {"AdvSearchhelp", QStringLiteral("http://help.example/postcode_address_search_options.htm#Wildcard"), "Advanced Search Help"},
        {"Terms", QStringLiteral("http://help.example/FAQ_terms_and_conditions.htm"), "Terms"},
        {"RemoteSupport", QStringLiteral("http://remote.example/"), "Remote Support web site"},
        {"ManageAccount", QStringLiteral("https://secure.example/WebAccountLogin.aspx?do=1&id=") + E(QStringLiteral("1234")), "Manage my account on-line"},
        {"mnuStatement", base + QStringLiteral("/ReportStatement.aspx?ID=1234&DO=1&rep=1"), "Statement report"},
        {"HomePage", QStringLiteral("http://home.example/"), "Home Page"},
        {"Firewall", QStringLiteral("http://help.example/software/TroubleShooting.htm#Firewall"), "Trouble shooting firewall"},
        {"Support", QStringLiteral("http://remote.example"), "Tavoly Postcode Remote Support"},
        {"mnuSugestApp", base + QStringLiteral("/SugestApp.aspx?ID=1234&DO=1"), "Suggest an Application to interface with"},
        {"UseageReports", base + QStringLiteral("/ReportUseAge.aspx?ID=1234&DO=1&rep=1"), "Useage report"},
        {"mnuSupportQ", base + QStringLiteral("/SupportQ.aspx?ID=1234&DO=1"), "Support Question"},
        {"CheckForUpgrades", QStringLiteral("http://help.example/software/upgrade.htm"), "Check for upgrades"},
        {"terms", QStringLiteral("terms"), ""},
    };
    for (const Case &c : cases) {
        const StaticPageEntry e = talk->StaticPage(QString::fromLatin1(c.key));
        EXPECT_EQ(e.address, c.address) << c.key;
        EXPECT_EQ(e.title, QString::fromLatin1(c.title)) << c.key;
    }
}

TEST_F(RequestsTest, GotoStaticPageQuestionAndLinks)
{
    boxes.answers = {vbYes};
    talk->GotoStaticPage(QStringLiteral("Terms"), false);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].prompt, QStringLiteral("This option will take you to our web site and display a page on 'Terms'\r\n\r\nContinue?\r\n"));
    EXPECT_EQ(boxes.boxes[0].buttons, vbYesNo + vbQuestion);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://help.example/FAQ_terms_and_conditions.htm")});

    // No: the main window comes back; "CheckForUpgrades" still resets the program version.
    boxes.answers = {vbNo};
    context.UseLocalDataFlg = true;
    talk->GotoStaticPage(QStringLiteral("CheckForUpgrades"), false);
    EXPECT_TRUE(boxes.boxes.back().prompt.endsWith(QStringLiteral("\r\n\r\nYou may not have internet access?   Continue?\r\n")));
    EXPECT_EQ(defs.prog, 0);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(opened.size(), 1);

    // A web address from a tip: nothing between the quotes; opened without a question when
    // suppressed, which also clears the bespoke answer.
    boxes.answers = {vbYes};
    talk->GotoStaticPage(QStringLiteral("http://tips.example/a"), false);
    EXPECT_TRUE(boxes.boxes.back().prompt.contains(QStringLiteral("a page on ''")));
    talk->GotoStaticPage(QStringLiteral("https://tips.example/b"), true);
    EXPECT_EQ(opened.last(), QStringLiteral("https://tips.example/b"));
    EXPECT_EQ(window.saved, 1);

    // Links from replies open only when they are web addresses.
    const qsizetype before = opened.size();
    const size_t shown = boxes.boxes.size();
    for (const char *bad : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "smb://server/share"})
        talk->GotoStaticPage(QString::fromLatin1(bad), true);
    EXPECT_EQ(opened.size(), before);
    EXPECT_EQ(boxes.boxes.size(), shown);
}

TEST(GuestPassword, SettingsRule)
{
    const ServiceSettings s = DefaultServiceSettings();
    EXPECT_EQ(GuestPassword(s, true, QDate(2024, 3, 5)), QStringLiteral("20240305"));
    EXPECT_EQ(GuestPassword(s, false, QDate(2024, 3, 5)), QStringLiteral("050324"));
    ServiceSettings other = s;
    other.GuestQueryPasswordFormat = QStringLiteral("ddMMyyyy");
    EXPECT_EQ(GuestPassword(other, true, QDate(2024, 3, 5)), QStringLiteral("05032024"));
}

} // namespace
