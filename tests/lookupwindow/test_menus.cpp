// The lookup window's menus, pages and grey-area double click, and its advanced-search panel
// over the real service client talking to the fake lookup service on 127.0.0.1.
#include "common/files.h"
#include "common/system.h"
#include "lookupwindow/advsearch_online.h"
#include "lookupwindow/smalldialogs.h"
#include "lookupwindow/startup.h"
#include "lookupwindow/wiring.h"
#include "service/identity.h"
#include "service/talktoserver.h"
#include "service/transport.h"
#include "tests/lookupwindow/window_fixture.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

// A service road that records the pages it is asked to open.
class PageRecorder : public ServiceRoad {
public:
    QStringList pages;
    QString adminUrl = "http://127.0.0.1:9";
    const service::TalkToServerClass *talk = nullptr;  // when set, its base URL is the road's

    bool Querydata(const QString &, const QString &, AddressQueryReply &) override { return false; }
    bool RequestInformationFromServer(const QString &, QString &, bool) override { return false; }
    QString AdminServerURL() const override { return talk ? talk->AdminServerURL : adminUrl; }
    int COID() const override { return 1234; }
    QString CO_Password() const override { return "secret"; }
    QString WindowsUserName() const override { return "ann"; }
    void GotoStaticPage(const QString &id, bool suppressMessage) override
    {
        pages << id + (suppressMessage ? "!" : "");
    }
};

// Waits for the condition while events run (QTRY_* would leave the test silently).
bool Eventually(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

QString Option(const QString &name)
{
    return GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Adrello", name);
}

// A program that writes a marker file into its folder when it is started.
QString MarkerProgram(const QString &folder, const QString &name)
{
    const QString path = JoinPath(folder, name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\necho started > \"$(dirname \"$0\")/" + name.toUtf8() + ".ran\"\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    return path + ".ran";
}

class Menus : public fixture::WindowFixture {
protected:
    PageRecorder service;
    int ended = 0;
    void SetUp() override
    {
        PrepareProgram();
        OpenWindow(&service);
        w->EndProgram = [this] { ++ended; };
    }
    QAction *Find(const QString &caption) const
    {
        for (QAction *a : w->findChildren<QAction *>())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
};

TEST_F(Menus, MenusCarryTheirItemsAndTheHiddenOnesStartHidden)
{
    QStringList top;
    for (QAction *a : w->menuBar()->actions())
        top << a->text();
    EXPECT_EQ(top, QStringList({"&Options", "&Help", "*** Upgrade Avalialable ***",
                                "*** Download Updated Lookup List ***", "&Kelvane"}));
    EXPECT_FALSE(w->mnuUpgrade->isVisible());
    EXPECT_FALSE(w->mnuKelvane->isVisible());
    EXPECT_FALSE(w->mnuVideo->isVisible());
    EXPECT_FALSE(w->mnuSnedKeys->isChecked());
    EXPECT_EQ(w->mnuaccessSettings->text(), "&Access settings");
    EXPECT_EQ(w->mnuClose->text(), "&Close");
    EXPECT_EQ(w->mnuUninstall2->text(), "&Un-Install this program");
}

TEST_F(Menus, EveryPageItemOpensItsPageWithTheQuestion)
{
    const QList<QPair<QString, QString>> items = {
        {"&Goto Home Page", "HomePage"},
        {"Online Manual", "OnLineManual"},
        {"Search Options", "mnuSearch"},
        {"Demo video on how to use this software", "DesktopVideo"},
        {"How to make work with application", "mnuApplication"},
        {"&Frequently Asked Questions ", "FAQ"},
        {"Suggest an application to work with", "mnuSugestApp"},
        {"Ask a support &question", "mnuSupportQ"},
        {"&Remote support", "Support"},
        {"*** Upgrade Avalialable ***", "CheckForUpgrades"},
    };
    for (const auto &[caption, page] : items) {
        SCOPED_TRACE(caption.toStdString());
        QAction *item = Find(caption);
        ASSERT_NE(item, nullptr);
        service.pages.clear();
        item->trigger();
        EXPECT_EQ(service.pages, QStringList{page});
    }
    // The panel's "Help?" and the set-up help line.
    service.pages.clear();
    QTest::mouseClick(w->Frame2->Label14, Qt::LeftButton);
    QTest::mouseClick(w->Label8, Qt::LeftButton);
    EXPECT_EQ(service.pages, QStringList({"AdvSearchhelp", "mnuApplication"}));
}

TEST_F(Menus, OptionTogglesAreStoredAsTextAndStreetOptionHidesAdvancedSearch)
{
    w->mnuSnedKeys->trigger();
    EXPECT_TRUE(w->mnuSnedKeys->isChecked());
    EXPECT_EQ(Option("newSendKeys"), "True");
    w->mnuSnedKeys->trigger();
    EXPECT_EQ(Option("newSendKeys"), "False");

    w->mnuThorughfareLicense->trigger();
    EXPECT_TRUE(w->mnuThorughfareLicense->isChecked());
    EXPECT_EQ(Option("Throughfare"), "True");
    EXPECT_TRUE(w->Command9->isHidden());
    w->mnuThorughfareLicense->trigger();
    EXPECT_EQ(Option("Throughfare"), "False");
    EXPECT_FALSE(w->Command9->isHidden());

    // Local mode: the button stays as it is.
    UseLocalDataFlg = true;
    w->Command9->hide();
    w->mnuThorughfareLicense->trigger();
    w->mnuThorughfareLicense->trigger();
    EXPECT_TRUE(w->Command9->isHidden());
    EXPECT_EQ(Option("Throughfare"), "False");
}

TEST_F(Menus, GreyAreaDoubleClickRevealsDefsAndVideoAndFillsTheFields)
{
    w->ShowMeNow(QString(), false);
    w->Command7->hide();
    QTest::mouseDClick(w->Label7, Qt::LeftButton);
    EXPECT_FALSE(w->Command7->isHidden());
    EXPECT_TRUE(w->mnuVideo->isVisible());
    EXPECT_FALSE(w->mnuKelvane->isVisible());  // Shift and Ctrl are not held
    EXPECT_EQ(w->txtTown->text(), "txtTown");
    EXPECT_EQ(w->txtPostcode->text(), "txtPostcode");
    // The next call-up hides the video item again.
    w->ShowMeNow(QString(), false);
    EXPECT_FALSE(w->mnuVideo->isVisible());
}

TEST_F(Menus, SetForVideoSwapsTheLookupWordAndSetsTheCaption)
{
    ASSERT_EQ(wording.LookupWord, "Postcode");
    w->mnuVideo->setVisible(true);
    w->mnuVideo->trigger();
    EXPECT_EQ(wording.LookupWord, "Zip Code");
    EXPECT_EQ(wording.MainFormCaption, "Postcode/Zip code Lookup for ");
    EXPECT_EQ(w->windowTitle(), "Postcode/Zip code Lookup for  for Video!!!");
    w->mnuVideo->trigger();
    EXPECT_EQ(wording.LookupWord, "Postcode");
    EXPECT_EQ(w->windowTitle(), "Postcode/Zip code Lookup for  for Video!!!");
    EXPECT_FALSE(QFile::exists(JoinPath(DataPath, ProgramIdentityFileName)));
}

TEST_F(Menus, CloseAnsweredNoBringsTheWindowBackCleared)
{
    w->ShowMeNow(QString(), false);
    w->txtFind->setText("LS1");
    w->lstItems->addItem("line");
    answer = [](const TopBoxRequest &) { return QVariant(vbNo); };
    w->mnuClose->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Are you sure you want to close?");
    EXPECT_EQ(boxes[0].buttons, vbYesNo + vbQuestion);
    EXPECT_EQ(boxes[0].title, ProgramTitle());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->txtFind->text().isEmpty());
    EXPECT_EQ(w->lstItems->count(), 0);
    EXPECT_EQ(ended, 0);

    answer = [](const TopBoxRequest &) { return QVariant(vbYes); };
    w->mnuClose->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ended, 1);
}

TEST_F(Menus, UninstallStartsTheUninstallerOnlyWhenConfirmed)
{
    const QString ran = MarkerProgram(DataPath, "UnInstallClient.exe");
    w->ShowMeNow(QString(), false);
    answer = [](const TopBoxRequest &) { return QVariant(vbNo); };
    w->mnuUninstall2->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Are you sure you want to un-install this program from your computer?");

    boxes.clear();
    answer = [](const TopBoxRequest &r) { return QVariant(r.buttons == vbYesNo + vbQuestion ? vbYes : vbOK); };
    w->mnuUninstall2->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Eventually([&] { return QFile::exists(ran); }));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].prompt, "If you want to delete the system completely, then delete folder '" + DataPath + "'");
    EXPECT_EQ(boxes[1].buttons, vbInformation);
    EXPECT_EQ(ended, 1);
}

TEST_F(Menus, UninstallerMissingStillTellsAboutTheFolder)
{
    w->ShowMeNow(QString(), false);
    answer = [](const TopBoxRequest &r) { return QVariant(r.buttons == vbYesNo + vbQuestion ? vbYes : vbOK); };
    w->mnuUninstall2->trigger();
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].prompt.startsWith("If you want to delete the system completely"));
    EXPECT_EQ(ended, 1);
}

TEST_F(Menus, LocalDataManagerHidesTheWindowAndStartsTheManager)
{
    const QString ran = MarkerProgram(ProgramFolder(), ManagerProgramName);
    w->ShowMeNow(QString(), false);
    w->MnuLocal->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Eventually([&] { return QFile::exists(ran); }));
    // A missing manager is passed over.
    QFile::remove(JoinPath(ProgramFolder(), ManagerProgramName));
    w->MnuLocal->trigger();
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Menus, TestServerSwitchesBothBaseUrlsAndBack)
{
    service::HttpTransport transport(Service);
    service::IdentityClass identity(Service);
    service::TalkToServerClass talk(Service, transport, identity);
    talk.AdminServerURL = "http://127.0.0.1:8";
    talk.AdminServerURLSecure = "https://127.0.0.1:8";
    const service::ServiceSettings saved = Service.Settings;
    Service.Settings.TestServerURL = "http://lookup-test.127.0.0.1.invalid";
    Service.Settings.TestServerURLSecure = "https://lookup-test.127.0.0.1.invalid";
    TalkToServer = &talk;
    service.talk = &talk;

    w->mnuTestServer->trigger();
    EXPECT_TRUE(w->mnuTestServer->isChecked());
    EXPECT_EQ(talk.AdminServerURL, Service.Settings.TestServerURL);
    EXPECT_EQ(talk.AdminServerURLSecure, Service.Settings.TestServerURLSecure);
    EXPECT_TRUE(w->mnuKelvane->isVisible());
    EXPECT_TRUE(w->mnuKelvane->text().startsWith("TEST SERVER "));
    EXPECT_TRUE(w->mnuKelvane->text().contains("1234"));

    w->mnuTestServer->trigger();
    EXPECT_FALSE(w->mnuTestServer->isChecked());
    EXPECT_EQ(talk.AdminServerURL, "http://127.0.0.1:8");
    EXPECT_EQ(talk.AdminServerURLSecure, "https://127.0.0.1:8");
    EXPECT_TRUE(w->mnuKelvane->isVisible());
    EXPECT_FALSE(w->mnuKelvane->text().contains("TEST SERVER"));

    TalkToServer = nullptr;
    Service.Settings = saved;
}

TEST_F(Menus, BackToNormalReloadsTheSavedAccount)
{
    service::IdentityClass identity(Service);
    identity.COID = 77;
    Service.DataPath = DataPath;
    ASSERT_TRUE(identity.Save());
    identity.COID = 5;
    Identity = &identity;
    w->UpdateTestLine("x");
    w->ShowMeNow(QString(), false);
    w->mnubacktonormal->trigger();
    EXPECT_EQ(identity.COID, 77);
    EXPECT_FALSE(w->mnuKelvane->isVisible());
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].buttons, vbInformation);
    Identity = nullptr;
}

TEST_F(Menus, AboutBoxLinesInServiceAndLocalMode)
{
    EXPECT_EQ(AboutVersionText("3.4.5", 1.25), "Prog Version:3.0405 Def Version:1.2500");
    EXPECT_EQ(AboutVersionText("2.7.12", 0), "Prog Version:2.0712 Def Version:0.0000");

    service::IdentityClass identity(Service);
    identity.COID = 1234;
    identity.CO_COMPANY = "Acme";
    {
        frmAbout about(&identity, nullptr);
        EXPECT_EQ(about.Label5->text().split("\r\n").size(), 3);
        EXPECT_TRUE(about.Label5->text().startsWith("1234 Acme "));
        EXPECT_TRUE(about.Command2->isHidden());
        EXPECT_EQ(about.Label1->text(), ProgramTitle());
    }
    UseLocalDataFlg = true;
    frmAbout about(&identity, nullptr);
    EXPECT_EQ(about.Label5->text(), "Local Mode:\r\nDir:" + DataPath);
    EXPECT_FALSE(about.Command2->isHidden());
    about.Command2->click();
    EXPECT_EQ(about.ret, 99);
}

// ---- the advanced-search panel over the service ----

class Panel : public fixture::WindowFixture {
protected:
    test::FakeService fake;
    std::unique_ptr<service::HttpTransport> transport;
    std::unique_ptr<service::IdentityClass> identity;
    std::unique_ptr<service::TalkToServerClass> talk;
    std::unique_ptr<ServiceClientRoad> road;

    void SetUp() override
    {
        PrepareProgram();
        ASSERT_TRUE(fake.start());
        test::FakeAccount account;
        account.COID = 1234;
        account.Password = "secret";
        fake.addAccount(account);
        Service.DataPath = DataPath;
        transport = std::make_unique<service::HttpTransport>(Service);
        identity = std::make_unique<service::IdentityClass>(Service);
        identity->COID = 1234;
        identity->CO_Password = "secret";
        talk = std::make_unique<service::TalkToServerClass>(Service, *transport, *identity);
        talk->AdminServerURL = fake.baseUrl();
        talk->AdminServerURLSecure = fake.baseUrl();  // http: definitions are refused at once
        road = std::make_unique<ServiceClientRoad>(Service, *talk, *identity);
        fake.setReply("/XMLService/GetLookups.aspx", "<Confirm>Yes</Confirm><LookupListVersion>7</LookupListVersion>"
                                                     "<A>TR1,</A><T>Dunmere,Westmoor Bridge,</T><O>Westmoor,</O>");
        OpenWindow(road.get());
        MainWindow = w.get();
    }
    void TearDown() override
    {
        MainWindow = nullptr;
        WindowFixture::TearDown();
    }
};

TEST_F(Panel, AdvancedSearchOpensFindsAndDeliversAPick)
{
    w->ShowMeNow(QString(), false);
    QTest::mouseClick(w->Command9, Qt::LeftButton);
    EXPECT_TRUE(w->Frame2->isVisible());
    EXPECT_EQ(w->Frame2->pos(), QPoint(0, 0));
    EXPECT_TRUE(w->AdvResultsTree->isHidden());
    // The place lists come from the service the first time.
    EXPECT_TRUE(Eventually([&] { return w->Frame2->InpTownComb->count() == 2; }));

    QTest::keyClicks(w->Frame2->InpTownComb->lineEdit(), "Dunmere");
    QTest::keyClicks(w->Frame2->Lines[2], "Hollin");
    ASSERT_EQ(w->Frame2->InpTownComb->currentText(), "Dunmere");
    ASSERT_TRUE(w->ADVSearchFindButton->isEnabled());
    QTest::keyClick(w->Frame2->Lines[2], Qt::Key_Return);  // the window's default button
    EXPECT_TRUE(w->Frame2->isHidden());
    ASSERT_FALSE(w->AdvResultsTree->isHidden());
    ASSERT_EQ(w->AdvResultsTree->topLevelItemCount(), 1);
    ASSERT_EQ(w->AdvResultsTree->topLevelItem(0)->childCount(), 3);
    bool sent = false;
    for (const test::FakeRequest &r : fake.requests())
        if (r.path.compare("/xmlservice/SearchForAddressAdv.aspx", Qt::CaseInsensitive) == 0)
            sent = r.value("street") == "Hollin" || r.query.contains("Hollin");
    EXPECT_TRUE(sent);

    w->AdvResultsTree->setCurrentItem(w->AdvResultsTree->topLevelItem(0)->child(1));
    w->AdvResultsTree_DblClick();
    ASSERT_TRUE(Eventually([&] { return delivery.played.size() == 1; }));
    EXPECT_EQ(delivery.played[0].Town, "Dunmere");
    EXPECT_TRUE(w->AdvResultsTree->isHidden());
    // The delivery empties the criteria.
    EXPECT_TRUE(w->Frame2->Lines[2]->text().isEmpty());
    EXPECT_TRUE(w->Frame2->InpTownComb->currentText().isEmpty());
}

TEST_F(Panel, ClearAndCancelAndTheDefaultButtonWhileTheFindIsDisabled)
{
    w->ShowMeNow(QString(), false);
    w->Command9_Click();
    w->Frame2->Lines[0]->setText("Acme");
    w->Frame2->InpCountiesComb->setEditText("Westmoor");
    QTest::mouseClick(w->Frame2->Command10, Qt::LeftButton);
    EXPECT_TRUE(w->Frame2->Lines[0]->text().isEmpty());
    EXPECT_TRUE(w->Frame2->InpCountiesComb->currentText().isEmpty());
    EXPECT_TRUE(w->Frame2->isVisible());

    // Nothing entered: Find is disabled and Enter searches nothing.
    const int before = fake.requests().size();
    w->Command6_Click();
    EXPECT_EQ(fake.requests().size(), before);

    // "Cancel" of the window closes the open panel.
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    EXPECT_TRUE(w->Frame2->isHidden());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Panel, AddressQueryNamingAnotherListVersionShowsTheDownloadItem)
{
    EXPECT_FALSE(w->mnuUpdateList->isVisible());
    w->ShowMeNow(QString(), false);
    ASSERT_TRUE(Eventually([&] { return !w->Timer1->isActive(); }));
    QTest::keyClicks(w->txtFind, "TR1 1AA");
    QTest::keyClick(w->txtFind, Qt::Key_Return);
    ASSERT_TRUE(Eventually([&] { return w->lstItems->count() > 0; }));
    EXPECT_TRUE(w->mnuUpdateList->isVisible());

    // The item: the window hides, the question comes, the window returns and the item hides.
    answer = [](const TopBoxRequest &) { return QVariant(vbNo); };
    w->mnuUpdateList->trigger();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().prompt.contains("Lookup List"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->mnuUpdateList->isVisible());
}

} // namespace
