// The real start procedure (Main) on an installation laid down as the client installer and a
// user leave it: the installer's registry values and files, the service base URLs as registry
// settings, the account file the account opening writes. Service mode runs against the fake
// lookup service, local mode on the sample data. Nothing of the program's state is set by the
// test: whatever the window does afterwards it does with what Main gave it.
#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "library/include/TavolyPostCodeLookup.h"
#include "lookupwindow/frmmain.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/startup.h"
#include "platform/com/com.h"
#include "platform/store/registry.h"
#include "service/identity.h"
#include "service/servicecontext.h"
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/targets/service_installation.h"
#include "tests/support/slowname/slow_names.h"
#include "tests/support/targets/laid_installation.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

const QString kAdrello = QStringLiteral("SOFTWARE\\Adrello");

using korval::testing::SetMachineValue;

bool Eventually(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

QStringList Paths(const QList<test::FakeRequest> &requests)
{
    QStringList paths;
    for (const test::FakeRequest &r : requests)
        paths << r.path.toLower();
    return paths;
}

class StartedProgram : public korval::testing::LaidInstallationTest {
protected:
    QList<TopBoxRequest> boxes;
    std::function<QVariant(const TopBoxRequest &)> answer;
    bool started = false;

    void SetUp() override
    {
        LaidInstallationTest::SetUp();
        if (HasFatalFailure())
            return;
        SetTopBoxHandler([this](const TopBoxRequest &r) {
            boxes << r;
            return answer ? answer(r) : DefaultAnswer(r);
        });
    }
    void TearDown() override
    {
        if (started)
            ReleaseProgramObjects(false);
        SetTopBoxHandler({});
    }

    // A service installation: the client installer's folder without the address data files,
    // the base URLs of the service as registry settings, the account file of an opened
    // account, and the internet-access notice passed once for this version.
    void MakeServiceInstallation(const QString &baseUrl, const QString &testBaseUrl)
    {
        ASSERT_TRUE(korval::testing::MakeServiceInstallation(install, baseUrl, testBaseUrl));
    }

    void Start()
    {
        ASSERT_TRUE(Main(QStringLiteral("NOSPLASH")));
        started = true;
        ASSERT_NE(MainWindow, nullptr);
        ASSERT_EQ(DataPath, QDir::cleanPath(install));
    }

    frmMain &Window() { return *MainWindow; }

    // A plain call-up, the find text typed and Enter pressed, as the user does it.
    void CallUpAndFind(const QString &text)
    {
        Window().ShowMeNow(QString(), false);
        ASSERT_TRUE(Eventually([&] { return !Window().Timer1->isActive(); }));
        QTest::keyClicks(Window().txtFind, text);
        QTest::keyClick(Window().txtFind, Qt::Key_Return);
    }

    bool Shown(const QString &text) const
    {
        for (const TopBoxRequest &b : boxes)
            if (b.prompt.contains(text))
                return true;
        return false;
    }
};

class ServiceModeStart : public StartedProgram {
protected:
    test::FakeService fake;
    test::FakeService testService;

    void SetUp() override
    {
        StartedProgram::SetUp();
        ASSERT_TRUE(fake.start());
        ASSERT_TRUE(testService.start());
        for (test::FakeService *service : {&fake, &testService}) {
            test::FakeAccount account;
            account.COID = 1234;
            account.Password = QStringLiteral("secret");
            service->addAccount(account);
        }
        MakeServiceInstallation(fake.baseUrl(), TestServiceBaseUrl());
        Start();
        ASSERT_FALSE(UseLocalDataFlg);
    }
    // The address of the test service the installation names.
    virtual QString TestServiceBaseUrl() const { return testService.baseUrl(); }

    // Opens the advanced panel with its button and waits until the place lists are filled.
    void OpenAdvancedSearch()
    {
        QTest::mouseClick(Window().Command9, Qt::LeftButton);
        ASSERT_TRUE(Window().Frame2->isVisible());
        ASSERT_TRUE(Eventually([&] { return Window().Frame2->InpTownComb->count() >= 2; }))
            << Paths(fake.requests()).join(u' ').toStdString();
    }
    // Town and street typed into emptied boxes, then Find clicked.
    void AdvancedFind(const QString &town, const QString &street)
    {
        Window().Frame2->InpTownComb->lineEdit()->clear();
        Window().Frame2->Lines[2]->clear();
        QTest::keyClicks(Window().Frame2->InpTownComb->lineEdit(), town);
        QTest::keyClicks(Window().Frame2->Lines[2], street);
        ASSERT_TRUE(Window().ADVSearchFindButton->isEnabled());
        QTest::mouseClick(Window().ADVSearchFindButton, Qt::LeftButton);
    }
};

TEST_F(ServiceModeStart, APlainSearchListsTheServiceLines)
{
    CallUpAndFind(QStringLiteral("TR1 1AA"));
    ASSERT_TRUE(Eventually([&] { return Window().lstItems->count() == 2; }));
    EXPECT_EQ(Window().lstItems->item(0)->text(), "1 Hollin Road, Dunmere, Westmoor");
    const QList<test::FakeRequest> sent = fake.requests();
    ASSERT_TRUE(Paths(sent).contains("/appquerydata.aspx"));
    EXPECT_EQ(testService.requests().size(), 0);
}

TEST_F(ServiceModeStart, TheAdvancedSearchLoadsItsListsAndSearchesAtTheService)
{
    Window().ShowMeNow(QString(), false);
    OpenAdvancedSearch();
    EXPECT_TRUE(Paths(fake.requests()).contains("/xmlservice/getlookups.aspx"));
    EXPECT_TRUE(QFile::exists(QDir(install).filePath(QStringLiteral("lookup.xml"))));

    AdvancedFind(QStringLiteral("Dunmere"), QStringLiteral("Hollin"));
    ASSERT_TRUE(Eventually([&] { return Window().AdvResultsTree->topLevelItemCount() == 1; }));
    EXPECT_EQ(Window().AdvResultsTree->topLevelItem(0)->text(0), "Hollin Road, Dunmere");
    EXPECT_EQ(Window().AdvResultsTree->topLevelItem(0)->childCount(), 3);
    const test::FakeRequest search = fake.requests().last();
    EXPECT_EQ(search.path.toLower(), "/xmlservice/searchforaddressadv.aspx");
    EXPECT_EQ(search.value("town"), "Dunmere");
    EXPECT_EQ(search.value("street"), "Hollin");
    EXPECT_EQ(search.value("coid"), "1234");
    // Nothing went astray: no question about a firewall, no request to the test service.
    EXPECT_FALSE(Shown(QStringLiteral("Sorry cannot lookup Postcode information!")));
    EXPECT_EQ(testService.requests().size(), 0);
}

TEST_F(ServiceModeStart, TheLookupListDownloadOfTheMenuEndsUpdated)
{
    answer = [](const TopBoxRequest &r) -> QVariant { return (r.buttons & 7) == vbYesNo ? vbYes : vbOK; };
    // The search reply names a list version this installation does not have yet: the menu
    // offers the download.
    CallUpAndFind(QStringLiteral("TR1 1AA"));
    ASSERT_TRUE(Eventually([&] { return Window().lstItems->count() == 2; }));
    ASSERT_TRUE(Window().mnuUpdateList->isVisible());
    fake.clearRequests();
    Window().mnuUpdateList->trigger();
    EXPECT_TRUE(Shown(QStringLiteral("The Lookup List has been updated...")));
    EXPECT_FALSE(Shown(QStringLiteral("The Lookup List was not updated properly")));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(QString::fromUtf8(fake.requests()[0].target), "/XMLService/GetLookups.aspx?datatype=1");
    EXPECT_EQ(ReadTextFile(QDir(install).filePath(QStringLiteral("lookupVersion.xml")), QString(), QString()),
              "<?xml version=\"1.0\" ?><data><LookupListVersion>7</LookupListVersion></data>");
    EXPECT_FALSE(Window().mnuUpdateList->isVisible());
}

TEST_F(ServiceModeStart, TheTestServiceSwitchReachesTheAdvancedSearchAndBack)
{
    Window().ShowMeNow(QString(), false);
    Window().mnuTestServer->trigger();
    ASSERT_TRUE(Window().mnuTestServer->isChecked());
    OpenAdvancedSearch();
    AdvancedFind(QStringLiteral("Dunmere"), QStringLiteral("Hollin"));
    ASSERT_TRUE(Eventually([&] { return Window().AdvResultsTree->topLevelItemCount() == 1; }));
    EXPECT_TRUE(Paths(testService.requests()).contains("/xmlservice/getlookups.aspx"));
    EXPECT_TRUE(Paths(testService.requests()).contains("/xmlservice/searchforaddressadv.aspx"));
    EXPECT_FALSE(Paths(fake.requests()).contains("/xmlservice/searchforaddressadv.aspx"));

    // Switched back: the next search goes to the service the start named.
    Window().mnuTestServer->trigger();
    ASSERT_FALSE(Window().mnuTestServer->isChecked());
    Window().ShowMeNow(QString(), false);
    QTest::mouseClick(Window().Command9, Qt::LeftButton);
    AdvancedFind(QStringLiteral("Dunmere"), QStringLiteral("Hollin"));
    ASSERT_TRUE(Eventually([&] { return Paths(fake.requests()).contains("/xmlservice/searchforaddressadv.aspx"); }));
}

// The test service's host name takes 50 s to look up (the slow name server of tests/support,
// linked into this program). Switched to it from the menu, a search never freezes the window
// and ends at the limit, which counts the lookup.
class SlowNamedTestServiceStart : public ServiceModeStart {
protected:
    QString TestServiceBaseUrl() const override
    {
        return QStringLiteral("http://slow.korval.test:%1").arg(testService.port());
    }
};

TEST_F(SlowNamedTestServiceStart, ASearchNeverFreezesTheWindowAndEndsAtTheLimit)
{
    const korval::test::SlowName slowName;
    // A shorter limit than the shipped 30 seconds keeps the wait short; the rule is the same.
    Service.RequestTimeLimitMs = 3000;
    Window().ShowMeNow(QString(), false);
    Window().mnuTestServer->trigger();
    ASSERT_TRUE(Window().mnuTestServer->isChecked());
    QElapsedTimer clock;
    bool told = false;
    const qint64 freeze = korval::test::LongestFreeze([&] {
        clock.start();
        CallUpAndFind(QStringLiteral("TR1 1AA"));
        told = Eventually([&] { return Shown(QStringLiteral("Sorry cannot lookup Postcode information!")); }, 20000);
    });
    EXPECT_TRUE(told);
    EXPECT_LT(clock.elapsed(), 3000 + 5000);
    EXPECT_LT(freeze, 200);
    EXPECT_EQ(Window().lstItems->count(), 0);
    EXPECT_TRUE(testService.requests().isEmpty()) << "nothing can have reached it while its name was looked up";
}

class LocalModeStart : public StartedProgram {};

// The passwords an administrator wrote in clear by hand are hashes once a program that may
// write the machine store has started, in either mode (in service mode nothing else would
// ever read the local-mode password).
class ClearPasswordsAtTheStart : public StartedProgram {
protected:
    test::FakeService fake;

    void LayClearPasswordsAndStart(bool serviceMode)
    {
        if (serviceMode) {
            ASSERT_TRUE(fake.start());
            test::FakeAccount account;
            account.COID = 1234;
            account.Password = QStringLiteral("secret");
            fake.addAccount(account);
            MakeServiceInstallation(fake.baseUrl(), fake.baseUrl());
        }
        const QString folder = store::MachineRegistryDir() + QStringLiteral("/software/adrello/");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char *name : {"SettingsMasterPassword", "LocalModePassword"}) {
            QFile f(folder + QLatin1Char('@') + QString::fromLatin1(name).toLower());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("REG_SZ\t") + name + "\nclerkpass");
        }
        Start();
        ASSERT_EQ(UseLocalDataFlg, !serviceMode);
        for (const char *name : {"SettingsMasterPassword", "LocalModePassword"}) {
            SCOPED_TRACE(name);
            const store::Secret secret = store::ReadSecret(QStringLiteral("SOFTWARE\\Adrello"), QString::fromLatin1(name));
            ASSERT_EQ(secret.state, store::Secret::Set) << secret.why.toStdString();
            EXPECT_TRUE(secret.stored.startsWith(QStringLiteral("$pbkdf2-sha256$600000$"))) << secret.stored.toStdString();
            EXPECT_TRUE(store::SecretMatches(secret.stored, QStringLiteral("clerkpass")));
        }
    }
};

TEST_F(ClearPasswordsAtTheStart, BecomeHashesInServiceMode) { LayClearPasswordsAndStart(true); }
TEST_F(ClearPasswordsAtTheStart, BecomeHashesInLocalMode) { LayClearPasswordsAndStart(false); }

TEST_F(ServiceModeStart, AReplyResetMidwayIsNoAnswerAndTheNextSearchWorks)
{
    // The reply announces no length and the connection is reset halfway through it: the
    // search waits out its limit and fails, it never lists the lines that came before the
    // reset, and the request is not sent again.
    // (A shorter limit than the shipped 30 seconds keeps the wait short; the rule is the same.)
    Service.RequestTimeLimitMs = 2000;
    fake.setBehaviour(QStringLiteral("/AppQueryData.aspx"), test::FakeBehaviour::ResetMidBody);
    CallUpAndFind(QStringLiteral("TR1 1AA"));
    ASSERT_TRUE(Eventually([&] { return Shown(QStringLiteral("Sorry cannot lookup Postcode information!")); }, 10000));
    for (int i = 0; i < Window().lstItems->count(); ++i)
        EXPECT_FALSE(Window().lstItems->item(i)->text().contains(QStringLiteral("Hollin"))) << i;
    EXPECT_EQ(Paths(fake.requests()).count(QStringLiteral("/appquerydata.aspx")), 1);

    fake.clearBehaviours();
    Window().txtFind->clear();
    QTest::keyClicks(Window().txtFind, QStringLiteral("TR1 1AA"));
    QTest::keyClick(Window().txtFind, Qt::Key_Return);
    ASSERT_TRUE(Eventually([&] { return Window().lstItems->count() == 2; }));
    EXPECT_EQ(Window().lstItems->item(0)->text(), "1 Hollin Road, Dunmere, Westmoor");
}

TEST_F(LocalModeStart, ASearchOnTheSampleDataIsTimedFromItsOwnStart)
{
    ASSERT_TRUE(WriteTextFile(QDir(install).filePath(QStringLiteral("StopwatchON.flg")), QStringLiteral("1")));
    Start();
    ASSERT_TRUE(UseLocalDataFlg);
    ASSERT_TRUE(StopWatchFlg);
    EXPECT_FALSE(Window().Command9->isVisible());
    CallUpAndFind(QStringLiteral("KV1 2AB"));
    ASSERT_TRUE(Eventually([&] { return Window().lstItems->count() >= 1; }));
    EXPECT_TRUE(Window().lstItems->item(0)->text().startsWith(QStringLiteral("1 Hollin Road")))
        << Window().lstItems->item(0)->text().toStdString();

    Window().lstItems->setCurrentRow(0);
    Window().lstItems->setFocus();
    QTest::keyClick(Window().lstItems, Qt::Key_Return);
    const QString log = QDir(install).filePath(QStringLiteral("StopWatch1.log"));
    ASSERT_TRUE(Eventually([&] { return FileExists(log); }));
    const QStringList lines = ReadTextFile(log, QString(), QStringLiteral("\n")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        const QStringList fields = line.split(u'\t');
        ASSERT_GE(fields.size(), 6) << line.toStdString();
        bool number = false;
        const double seconds = fields[4].toDouble(&number);
        EXPECT_TRUE(number) << line.toStdString();
        // Seconds since this pick's fetch began, not since the clock's epoch.
        EXPECT_GE(seconds, 0.0) << line.toStdString();
        EXPECT_LT(seconds, 60.0) << line.toStdString();
    }
}

TEST_F(LocalModeStart, TheDeveloperFlagIsReadFromTheDataFolder)
{
    Start();
    EXPECT_FALSE(DevMachineFlg);
    ReleaseProgramObjects(false);
    started = false;

    ASSERT_TRUE(WriteTextFile(QDir(install).filePath(QStringLiteral("ThisIsAdevMachine.flg")), QStringLiteral("1")));
    Start();
    EXPECT_TRUE(DevMachineFlg);
}

TEST_F(LocalModeStart, ALibraryThatCannotBeCreatedIsNamedInTheBox)
{
    const QString setting =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\ITavolyPostCodeCOMClass.TavolyPostCode\\Library");
    const QString library = QDir(install).filePath(QStringLiteral("libTavolyPostCodeLookup.so"));
    struct Case {
        const char *name;
        std::function<bool()> damage;
        QStringList named;  // what the box must name
    };
    const QList<Case> cases = {
        {"the class map names no library", [] { return com::RegisterClass(QStringLiteral(TPC_PROGID), QString()); },
         {setting + QStringLiteral(", which names the address lookup library, is missing.")}},
        {"the library file is gone",
         [&] { return com::RegisterClass(QStringLiteral(TPC_PROGID), library) && QFile::remove(library); },
         {QStringLiteral("The address lookup library ") + library + QStringLiteral(" is missing"), setting}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.damage());
        boxes.clear();
        EXPECT_FALSE(Main(QStringLiteral("NOSPLASH")));
        ReleaseProgramObjects(false);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "Tavoly postcode");
        EXPECT_EQ(boxes[0].buttons, vbCritical);
        for (const QString &text : c.named)
            EXPECT_TRUE(boxes[0].prompt.contains(text)) << boxes[0].prompt.toStdString();
        EXPECT_TRUE(boxes[0].prompt.contains(QDir(install).filePath(QStringLiteral("ClientInstall.EXE"))));
        EXPECT_FALSE(boxes[0].prompt.contains(QStringLiteral("MDAC")));
    }
}

} // namespace
