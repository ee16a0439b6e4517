// The start-up notices: the internet-access test and its answers, the splash that only hides,
// and the notice strip whose Cancel leaves it open.
#include "common/files.h"
#include "common/topbox.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/lookuproads.h"
#include "lookupwindow/startupnotices.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

class TestService : public ServiceRoad {
public:
    int coid = 0;
    std::optional<QString> reply;  // none: no reply came
    QStringList urls;
    bool Querydata(const QString &, const QString &, AddressQueryReply &) override { return false; }
    bool RequestInformationFromServer(const QString &url, QString &answer, bool) override
    {
        urls << url;
        answer = reply.value_or(QString());
        return reply.has_value();
    }
    QString AdminServerURL() const override { return "http://127.0.0.1:9"; }
    int COID() const override { return coid; }
    QString CO_Password() const override { return {}; }
    QString WindowsUserName() const override { return {}; }
    void GotoStaticPage(const QString &, bool) override {}
};

class Notices : public ::testing::Test {
protected:
    TestService service;
    QList<TopBoxRequest> boxes;
    int answer = vbNo;

    void SetUp() override
    {
        ProgramTitle() = "Desktop Tavoly Postcode Lookup";
        ServiceLookup = &service;
        SetTopBoxHandler([this](const TopBoxRequest &r) {
            boxes << r;
            return QVariant(r.buttons & vbYesNo ? answer : vbOK);
        });
    }
    void TearDown() override
    {
        SetTopBoxHandler({});
        ServiceLookup = nullptr;
    }
};

TEST_F(Notices, FirewallTestTextsAtLoad)
{
    FrmFirewall test;
    EXPECT_EQ(test.windowTitle(), "Desktop Tavoly Postcode Lookup test internet access");
    EXPECT_EQ(test.Label1->text(), "Desktop Tavoly Postcode Lookup has been installed or upgraded.  ");
    EXPECT_EQ(test.Label5->text(), "By-pass test for demo");
    EXPECT_EQ(test.Command1->text(), "Test Internet Connection");
    EXPECT_EQ(test.ret, 0);
}

struct FirewallCase {
    const char *name;
    int coid;
    std::optional<QString> reply;
    const char *vr;
    bool passes;
};

TEST_F(Notices, FirewallTestRequestAndAnswer)
{
    const FirewallCase cases[] = {
        {"confirmed inside other text", 5, QString("<data><Confirm>Yes</Confirm></data>"), "25", true},
        {"no account", 0, QString("<Confirm>Yes</Confirm>"), "17", true},
        {"negative account number", -3, QString("<Confirm>Yes</Confirm>"), "25", true},
        {"lower-case tags fail here", 5, QString("<confirm>Yes</confirm>"), "25", false},
        {"no reply", 0, std::nullopt, "17", false},
    };
    for (const FirewallCase &c : cases) {
        SCOPED_TRACE(c.name);
        service.coid = c.coid;
        service.reply = c.reply;
        service.urls.clear();
        boxes.clear();
        QGuiApplication::clipboard()->setText("before");
        FrmFirewall test;
        test.Command1_Click();
        EXPECT_EQ(service.urls, QStringList{QString("http://127.0.0.1:9/AppUpdateDailyTotals.aspx?co=0&vr=") + c.vr});
        ASSERT_EQ(boxes.size(), 1);
        if (c.passes) {
            EXPECT_EQ(test.ret, 1);
            EXPECT_EQ(test.windowTitle(), "Passed!!!");
            EXPECT_EQ(boxes.at(0).prompt, "Internet access has been tested!");
            EXPECT_EQ(boxes.at(0).title, ProgramTitle());
            EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
        } else {
            EXPECT_EQ(test.ret, 0);
            EXPECT_EQ(test.windowTitle(), "Failed Test: Please allow access to internet!");
            EXPECT_EQ(boxes.at(0).title, "Failed...");
            EXPECT_EQ(boxes.at(0).prompt,
                      "Failed Test: Please allow access to internet!\r\n\r\nResponse is on the clipboard...");
            EXPECT_EQ(QGuiApplication::clipboard()->text(), c.reply.value_or(QString()));
        }
    }
}

TEST_F(Notices, FirewallTestSkippedOrCancelled)
{
    {
        FrmFirewall test;
        test.Label5_Click();
        EXPECT_EQ(test.ret, 1);
    }
    {
        FrmFirewall test;
        test.Label1_DblClick();
        EXPECT_EQ(test.ret, 1);
    }
    EXPECT_TRUE(service.urls.isEmpty());

    FrmFirewall test;
    test.ret = 1;
    test.show();
    answer = vbNo;
    test.Command2_Click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).prompt, "If you cancel this test you will may not be able to use Desktop Tavoly Postcode "
                                  "Lookup since you personal firewall has not granted access.  Cancel?");
    EXPECT_TRUE(test.isVisible());
    EXPECT_EQ(test.ret, 1);
    answer = vbYes;
    test.Command2_Click();
    EXPECT_FALSE(test.isVisible());
    EXPECT_EQ(test.ret, 0);
}

TEST_F(Notices, SplashOnlyHidesAndTheStripStaysAfterCancel)
{
    frmSplash splash;
    EXPECT_TRUE(splash.Timer1->isActive());
    EXPECT_EQ(splash.Timer1->interval(), 4000);
    splash.show();
    splash.close();
    EXPECT_FALSE(splash.isVisible());
    splash.show();
    splash.Timer1->start(1);  // its 4 seconds are over
    ASSERT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }));
    EXPECT_FALSE(splash.Timer1->isActive());

    auto *strip = new FrmSpalshFirst;
    QPointer<FrmSpalshFirst> alive(strip);
    EXPECT_FALSE(strip->Timer1->isActive());
    EXPECT_EQ(strip->Timer1->interval(), 5000);
    strip->show();
    strip->Command1->click();
    EXPECT_TRUE(strip->CancelFlg);
    EXPECT_TRUE(strip->isVisible());
    delete strip;
    EXPECT_TRUE(alive.isNull());
}

} // namespace
