// The main program's online source of the advanced search over the real service client,
// talking to the fake lookup service on 127.0.0.1: the two requests as sent, the reply reading,
// the line iterator, the failures, and the advanced search driving it end to end.
#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "advsearch/advsearch_criteria.h"
#include "advsearch/advsearch_driver.h"
#include "lookupwindow/advsearch_online.h"
#include "lookupwindow/wiring.h"
#include "service/identity.h"
#include "service/query.h"
#include "service/talktoserver.h"
#include "service/transport.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace korval;
using namespace korval::lookupwindow;
using namespace korval::advsearch;

namespace {

class CountingWindowLink : public service::MainWindowLink {
public:
    int cannotReach = 0;
    void ShowCannotReachServer() override { ++cannotReach; }
};

class OnlineSourceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString savedFolder;
    test::FakeService fake;
    service::ServiceContext context;
    CountingWindowLink link;
    std::unique_ptr<service::HttpTransport> transport;
    std::unique_ptr<service::IdentityClass> identity;
    std::unique_ptr<service::TalkToServerClass> talk;
    std::unique_ptr<ServiceClientRoad> road;
    std::unique_ptr<TavolyPostCode> source;
    QList<QPair<int, QString>> picks;
    QList<TopBoxRequest> boxes;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedFolder = ProgramFolder();
        ProgramFolder() = dir.path();
        SetTopBoxHandler([this](const TopBoxRequest &r) -> QVariant {
            boxes << r;
            return vbOK;
        });
        ASSERT_TRUE(fake.start());
        test::FakeAccount account;
        account.COID = 1234;
        account.Password = "se&cret";
        fake.addAccount(account);
        context.DataPath = dir.path();
        context.RequestTimeLimitMs = 20000;
        context.MainWindow = &link;
        transport = std::make_unique<service::HttpTransport>(context);
        identity = std::make_unique<service::IdentityClass>(context);
        identity->COID = 1234;
        identity->CO_Password = "se&cret";
        talk = std::make_unique<service::TalkToServerClass>(context, *transport, *identity);
        talk->AdminServerURL = fake.baseUrl();
        road = std::make_unique<ServiceClientRoad>(context, *talk, *identity);
        source = std::make_unique<TavolyPostCode>(*road, [this](int index, const QString &id) { picks.append({index, id}); });
        source->Init();
    }
    void TearDown() override
    {
        SetTopBoxHandler({});
        ProgramFolder() = savedFolder;
    }
    QString User() const { return service::UrlValue(GetUserNameString()); }
};

TEST_F(OnlineSourceTest, TheSearchRequestCarriesOnlyTheGivenCriteriaInTheirOrder)
{
    struct Case {
        const char *name;
        QStringList criteria;  // company, house, street, town, county, postcodearea
        QString keys;          // between the account keys and "&username="
    };
    const QList<Case> cases = {
        {"only a town", {"", "", "", "Dunmere", "", ""}, "&town=Dunmere"},
        {"street with a blank and an ampersand", {"", "", "High St & Co", "", "", "KV1"},
         "&street=High%20St%20%26%20Co&postcodearea=KV1"},
        {"every criterion", {"Acme*", "12", "Hollin", "Ynys Môn", "Westmoor", "KV1"},
         "&company=Acme%2A&house=12&street=Hollin&town=Ynys%20M%C3%B4n&county=Westmoor&postcodearea=KV1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        const QStringList &v = c.criteria;
        EXPECT_TRUE(source->GetFullAddressToListAdv(v[0], v[1], v[2], v[3], v[4], v[5]));
        ASSERT_EQ(fake.requests().size(), 1);
        EXPECT_EQ(QString::fromUtf8(fake.requests()[0].target),
                  "/xmlservice/SearchForAddressAdv.aspx?coid=1234&ps=se%26cret" + c.keys + "&username=" + User());
        EXPECT_EQ(fake.requests()[0].value("street"), v[2]);
    }
    // The account values never reach the log.
    QFile log(JoinPath(LogFolder(), "Activity1.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_TRUE(logged.contains("SearchForAddressAdv.aspx"));
    EXPECT_FALSE(logged.contains("se%26cret"));
    EXPECT_FALSE(logged.contains("1234"));
}

TEST_F(OnlineSourceTest, TheReplyIsReadAndHandedOutElementByElement)
{
    // The fixture reply: one heading and three lines.
    ASSERT_TRUE(source->GetFullAddressToListAdv("", "", "Hollin", "Dunmere", "", ""));
    EXPECT_EQ(source->RecordCount(), 3);
    EXPECT_TRUE(source->General_confirm());
    struct Step {
        QString text, type, id;
    };
    const QList<Step> expected = {
        {"Hollin Road, Dunmere", "h", ""},
        {" 1 Hollin Road", "l", "1001"},
        {" 2 Hollin Road", "l", "1002"},
        {" Hollin Trading Ltd, 3 Hollin Road", "l", "1004"},
        {"", "", ""},
    };
    for (const Step &s : expected) {
        QString id = "stale", type;
        EXPECT_EQ(source->GetFullAddressLineForSelectionAdv(id, type), s.text);
        EXPECT_EQ(type, s.type);
        if (!s.type.isEmpty()) {
            EXPECT_EQ(id, s.id);
        }
    }
}

TEST_F(OnlineSourceTest, TheIteratorEndsAtAnEmptyLineOrAnUnknownElement)
{
    struct Case {
        const char *name;
        QString records;
        QStringList texts;  // until the first ""
    };
    const QList<Case> cases = {
        {"heading and line", "<h>Road</h><l> 1 Road </l><id>R1</id>", {"Road", " 1 Road"}},
        {"empty line text", "<h>Road</h><l>  </l><id>R1</id><l>2 Road</l><id>R2</id>", {"Road"}},
        {"unknown element", "<h>Road</h><x>odd</x><l>2 Road</l><id>R2</id>", {"Road"}},
        {"no records", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.setReply("/xmlservice/SearchForAddressAdv.aspx",
                      ("<confirm>YES</confirm><recordcount>2</recordcount><records>" + c.records + "</records>").toUtf8());
        ASSERT_TRUE(source->GetFullAddressToListAdv("", "", "", "Dunmere", "", ""));
        QStringList texts;
        QString id, type;
        for (QString t = source->GetFullAddressLineForSelectionAdv(id, type); !t.isEmpty();
             t = source->GetFullAddressLineForSelectionAdv(id, type))
            texts << t;
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(OnlineSourceTest, FailedSearchesGiveFalseWithTheirReason)
{
    fake.setReply("/xmlservice/SearchForAddressAdv.aspx",
                  "<confirm>Yes</confirm><pop_message>Try fewer words</pop_message>"
                  "<lookuplistversion>7</lookuplistversion><recordcount>0</recordcount>");
    ASSERT_TRUE(source->GetFullAddressToListAdv("", "", "", "Dunmere", "", ""));
    EXPECT_EQ(source->General_Pop_Message(), "Try fewer words");
    EXPECT_EQ(source->General_LookupListVersion(), "7");

    // Only a reply with "<confirm>" changes the pop-up text and the list version.
    struct Case {
        const char *name;
        QByteArray reply;
        QString error;
        QString pop;
        QString version;
    };
    const QList<Case> cases = {
        {"error page", "<html><body>Server Error</body></html>", "<html><body>Server Error</body></html>",
         "Try fewer words", "7"},
        {"refused", "<confirm>No</confirm><errormessage>Account suspended</errormessage>", "Account suspended", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.setReply("/xmlservice/SearchForAddressAdv.aspx", c.reply);
        EXPECT_FALSE(source->GetFullAddressToListAdv("", "", "", "Dunmere", "", ""));
        EXPECT_EQ(source->General_errormessage(), c.error);
        EXPECT_EQ(source->RecordCount(), 0);
        EXPECT_FALSE(source->General_confirm());
        EXPECT_EQ(source->General_Pop_Message(), c.pop);
        EXPECT_EQ(source->General_LookupListVersion(), c.version);
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(OnlineSourceTest, ARecordCountThatIsNotANumberIsAnError)
{
    for (const QByteArray &count : {QByteArray("three"), QByteArray("-1"), QByteArray("99999999999")}) {
        SCOPED_TRACE(count.toStdString());
        boxes.clear();
        fake.setReply("/xmlservice/SearchForAddressAdv.aspx",
                      "<confirm>Yes</confirm><recordcount>" + count + "</recordcount><records><h>Road</h></records>");
        EXPECT_FALSE(source->GetFullAddressToListAdv("", "", "", "Dunmere", "", ""));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].prompt, "Error:GetFullAddressToList:13 Type mismatch");
        EXPECT_EQ(boxes[0].title, "Tavoly Postcode Lookup");
        EXPECT_EQ(boxes[0].buttons, vbCritical);
        EXPECT_EQ(source->RecordCount(), 0);
        EXPECT_TRUE(source->AddressLinesXML().isEmpty());
    }
}

TEST_F(OnlineSourceTest, NoReplyGivesAnEmptyReasonAfterTheServiceClientsQuestion)
{
    context.RequestTimeLimitMs = 300;
    fake.setBehaviour("/xmlservice/SearchForAddressAdv.aspx", test::FakeBehaviour::Drop);
    EXPECT_FALSE(source->GetFullAddressToListAdv("", "", "", "Dunmere", "", ""));
    EXPECT_EQ(link.cannotReach, 1);
    EXPECT_EQ(source->General_errormessage(), "");
    EXPECT_EQ(source->RecordCount(), 0);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(OnlineSourceTest, APickedIdBecomesThePickOfTheMainWindow)
{
    EXPECT_TRUE(source->GetFullAddressRecordByAddressID("1002"));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].first, 1);
    EXPECT_EQ(picks[0].second, "1002");
}

TEST_F(OnlineSourceTest, TheAdvancedSearchRunsEndToEndOverTheService)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *panel = new AdvSearchPanel(&form);
    auto *tree = new QTreeWidget(&form);
    auto *under = new QLabel(&form);
    layout->addWidget(panel);
    layout->addWidget(tree);
    layout->addWidget(under);
    QTimer clearError, loadCombos;
    AdvSearch search;
    search.FormLoad(dir.path(), &form, source.get(), panel->Controls(tree, &clearError, &loadCombos, under));
    search.ParentFormIsDesktop = true;
    form.show();

    // No stored list: opening the panel downloads it.
    fake.setReply("/XMLService/GetLookups.aspx",
                  "<Confirm>Yes</Confirm><LookupListVersion>7</LookupListVersion><A>KV1,</A><T>Dunmere,</T><O>Westmoor,</O>");
    search.loadcombodata();
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(QString::fromUtf8(fake.requests()[0].target), "/XMLService/GetLookups.aspx?datatype=1");
    EXPECT_EQ(search.GetLookupListVersion(), "7");
    for (int i = 0; i < 4; ++i)
        search.LoadTimer_Tick();
    EXPECT_EQ(panel->InpTownComb->itemText(0), "Dunmere");

    panel->Lines[2]->setText("Hollin");
    panel->InpTownComb->setEditText("Dunmere");
    search.Find(false);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 3);
    EXPECT_TRUE(panel->ADVSearchLoadNewLists->isHidden());  // the fixture names no list version
    tree->setCurrentItem(tree->topLevelItem(0)->child(2));
    search.SelectFromTree(true);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].second, "1004");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(OnlineSourceTest, TheAddressQuerysListCheckShowsTheMenuItem)
{
    QWidget form;
    AdvSearchPanel panel;
    QTreeWidget tree;
    QLabel under;
    QTimer clearError, loadCombos;
    AdvSearch search;
    search.FormLoad(dir.path(), &form, source.get(), panel.Controls(&tree, &clearError, &loadCombos, &under));
    QAction menuItem("*** Download Updated Lookup List ***");
    menuItem.setVisible(false);
    AdvSearchListCheck check(search, &menuItem);
    service::LookupListCheck &asQueryUsesIt = check;
    asQueryUsesIt.CheckForAddressUpdates("8");
    EXPECT_TRUE(menuItem.isVisible());
    EXPECT_TRUE(FileExists(search.LookupUpdatePath()));
}

} // namespace
